// A shop copied into another and read back: the first seller's 200 items
// (SKUs, category properties with custom values, description pictures, WebP
// main pictures) published into a second seller's empty shop, then that
// shop listed and copied as the first one is; the two packages' rows agree
// but for what a new shop gives an item of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "platform/oauth_sign_in.h"
#include "sandbox/marketplace.h"
#include "settings/ini_file.h"
#include "support/python_csv.h"
#include "support/run_command.h"
#include "support/sandbox_sign_in.h"
#include "support/temp_folder.h"
#include "util/file_io.h"
#include "util/gbk_text.h"
#include "web/fetch_page.h"

namespace corvena {
namespace {

constexpr int items = 200;

test::CommandResult run_cli(const std::string& arguments) {
    return test::run_command(std::string(CORVENA_CLI) + " " + arguments);
}

class RoundTrip : public ::testing::Test {
  protected:
    void SetUp() override {
        sandbox::SandboxOptions options;
        options.catalog.items = items;
        options.catalog.shops = 1;
        options.catalog.main_pictures = 3;
        options.catalog.property_pictures = 2;
        options.catalog.spread_modified = true;
        options.picture_formats = sandbox::PictureFormats::webp;
        options.target_sellers = 1;
        market = std::make_unique<sandbox::Marketplace>(options);
        ASSERT_TRUE(market->write_hosts(home.path()));
        ASSERT_TRUE(
            write_ini_value(home.file("options/options.ini"), "CHECK", "auto_fix", gbk("真")));
        test::add_sellers_by_command_line(*market, home.path(), 2);
        if (HasFatalFailure()) return;
        source = gbk_to_utf8(market->own_shops().nick(0));
        target = gbk_to_utf8(market->own_shops().nick(1));
    }
    // The shop listed into NAME.txt and copied into NAME.csv as its own
    // seller reads it.
    void list_and_copy(const std::string& nick, const std::string& name) {
        const test::CommandResult listed =
            run_cli("collect --own-shop " + nick + " --status all --out " +
                    home.file(name + ".txt") + " --home " + home.path());
        ASSERT_EQ(listed.status, 0) << listed.output;
        const test::CommandResult copied =
            run_cli("copy " + home.file(name + ".txt") + " --from-shop " + nick + " --out " +
                    home.file(name + ".csv") + " --home " + home.path());
        ASSERT_EQ(copied.status, 0) << copied.output;
    }

    test::TempFolder home;
    std::unique_ptr<sandbox::Marketplace> market;
    std::string source, target;
};

// A package's item rows keyed by outer id, with what a shop gives an item
// of its own blanked: its numbers, its pictures' addresses and local names,
// its times.
// `numbers`: the item number of each key.
std::map<std::string, std::vector<std::string>> comparable_rows(
    const std::string& file, std::vector<std::string>& names,
    std::map<std::string, std::string>& numbers) {
    std::vector<std::vector<std::string>> rows = test::read_with_python_csv(file);
    std::map<std::string, std::vector<std::string>> by_outer_id;
    if (rows.size() < 3) return by_outer_id;
    names = rows[1];
    auto column = [&](const char* name) {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == name) return i;
        ADD_FAILURE() << "no column " << name;
        return std::size_t{0};
    };
    const std::regex address(R"(((https?:)?//[^"' >]+))");
    for (std::size_t r = 3; r < rows.size(); ++r) {
        std::vector<std::string>& row = rows[r];
        if (row.size() != names.size()) continue;
        // Outer ids repeat in the catalog: the title tells such items apart.
        const std::string key = row[column("outer_id")] + " " + row[column("title")];
        numbers[key] = row[column("num_id")];
        for (const char* blank : {"num_id", "picture", "modified", "list_time"})
            row[column(blank)].clear();
        std::string& description = row[column("description")];
        description = std::regex_replace(description, address, "ADDRESS");
        by_outer_id[key] = row;
    }
    return by_outer_id;
}

TEST_F(RoundTrip, AShopPublishedIntoAnotherReadsBackAsTheSameRows) {
    list_and_copy(source, "first");
    const test::CommandResult published =
        run_cli("publish " + home.file("first.txt") + " --to-shop " + target + " --from-shop " +
                source + " --on-shelf --out " + home.file("job.csv") + " --home " + home.path());
    ASSERT_EQ(published.status, 0) << published.output;
    // Every distinct picture went up once: as many uploads as pictures the
    // new shop's items show, none of them sent twice.
    std::set<std::string> shown;
    const std::regex uploaded("/imgextra/i1/[0-9]+/[0-9a-f]{32}\\.[a-z]+");
    for (const sandbox::SandboxItem& item : market->publishing().items_of(1)) {
        for (const std::string& picture : item.item_images)
            shown.insert(picture);
        for (std::sregex_iterator at(item.desc.begin(), item.desc.end(), uploaded), end; at != end;
             ++at)
            shown.insert(at->str());
    }
    std::set<std::string> paths;
    for (const std::string& address : shown) {
        std::smatch path;
        if (std::regex_search(address, path, uploaded)) paths.insert(path.str());
    }
    EXPECT_GT(paths.size(), 0u);
    EXPECT_EQ(market->publishing().uploads(), static_cast<long>(paths.size()));
    EXPECT_EQ(market->publishing().upload_calls(), market->publishing().uploads());
    list_and_copy(target, "second");

    std::vector<std::string> names;
    std::map<std::string, std::string> first_numbers, second_numbers;
    const auto first = comparable_rows(home.file("first.csv"), names, first_numbers);
    const auto second = comparable_rows(home.file("second.csv"), names, second_numbers);
    ASSERT_FALSE(second.empty());
    EXPECT_GE(second.size(), first.size() * 9 / 10) << published.output;
    // Items whose price or quantity broke the SKUs' rules are published
    // with the safe fixes of 自动修正 (a price inside the in-stock SKUs', a
    // quantity their sum; said in the job's check file): only those two
    // parts may differ there.
    std::set<std::string> fixed_numbers;
    {
        std::string check;
        EXPECT_TRUE(read_whole_file(home.file("job.check.txt"), check));
        std::istringstream lines(check);
        for (std::string line; std::getline(lines, line);)
            if (line.find(gbk("\t已修正")) != std::string::npos)
                fixed_numbers.insert(line.substr(0, line.find('\t')));
    }
    EXPECT_FALSE(fixed_numbers.empty());
    const std::size_t price = std::find(names.begin(), names.end(), "price") - names.begin();
    const std::size_t num = std::find(names.begin(), names.end(), "num") - names.begin();
    int compared = 0;
    for (const auto& [outer_id, row] : second) {
        const auto found = first.find(outer_id);
        ASSERT_NE(found, first.end()) << outer_id;
        const bool fixed = fixed_numbers.count(first_numbers[outer_id]) > 0;
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (fixed && (i == price || i == num)) continue;
            EXPECT_TRUE(row[i] == found->second[i])
                << gbk_to_utf8(outer_id) << " " << names[i] << ": "
                << gbk_to_utf8(row[i]).substr(0, 300) << " | "
                << gbk_to_utf8(found->second[i]).substr(0, 300);
        }
        ++compared;
    }
    EXPECT_GT(compared, 0);
}

}  // namespace
}  // namespace corvena

// The floors of the product: a room may include the rooms on the floors
// below it and never one above it or beside it, so that the core stays free
// of the window and each room can be tested on its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "util/file_io.h"

namespace corvena {
namespace {

const std::map<std::string, int>& floors() {
    static const std::map<std::string, int> floor_of = {
        {"util", 0},    {"web", 1},      {"settings", 1}, {"workspace", 1}, {"imaging", 1},
        {"ledger", 1},  {"platform", 2}, {"engine", 3},   {"collect", 3},   {"publishing", 4},
        {"session", 5}, {"ui", 6},       {"cli", 6},
    };
    return floor_of;
}

// Headers that only the rooms named include: the copy job's shared state
// and the item step are the engine's alone; a worker's own objects (curl
// pools, patterns) and the steps that take them are the engine's and the
// publish job's, so that the window and the command line see only the job
// (engine/copy_job.h). Empty: no private header.
std::set<std::string> rooms_of_private_header(const std::string& path) {
    static const std::map<std::string, std::set<std::string>> rooms = {
        {"engine/running_job.h", {"engine"}},
        {"engine/item_step.h", {"engine"}},
        {"engine/worker_context.h", {"engine", "publishing"}},
        {"engine/item_request.h", {"engine", "publishing"}},
        {"engine/item_pictures.h", {"engine", "publishing"}},
        {"engine/picture_saving.h", {"engine", "publishing"}},
        {"engine/pictures_in_flight.h", {"engine"}},
    };
    const auto found = rooms.find(path);
    return found == rooms.end() ? std::set<std::string>{} : found->second;
}

// The stand-in marketplace is a tool beside the floors, no room of the
// core: only the floors that start the demo (the Session and the front ends)
// may include it.
constexpr int first_floor_with_the_sandbox = 5;

// The front ends reach the platform only through the Session: the sign-in,
// a shop's list and its item source are the session's ShopAccounts.
bool reaches_past_the_session(const std::string& room, const std::string& target) {
    return (room == "ui" || room == "cli") && target == "platform";
}

// "room/file.h" includes of a source text that run against the floors.
std::vector<std::string> wrong_arrows(const std::string& room, const std::string& text) {
    static const std::regex include(R"re(#\s*include\s*"(([a-z_]+)/[^"]*)")re");
    std::vector<std::string> wrong;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), include);
         it != std::sregex_iterator(); ++it) {
        const std::string target = (*it)[2];
        const std::set<std::string> allowed = rooms_of_private_header((*it)[1]);
        if (!allowed.empty() && !allowed.contains(room)) {
            wrong.push_back(room + " -> " + std::string((*it)[1]) + " (private)");
            continue;
        }
        if (target == room) continue;
        if (reaches_past_the_session(room, target)) {
            wrong.push_back(room + " -> " + target + " (through the session)");
            continue;
        }
        if (target == "sandbox") {
            if (floors().at(room) < first_floor_with_the_sandbox)
                wrong.push_back(room + " -> " + target);
            continue;
        }
        const auto found = floors().find(target);
        if (found == floors().end() || found->second >= floors().at(room))
            wrong.push_back(room + " -> " + target);
    }
    return wrong;
}

// A header of the room that others may include, including one of its
// private headers ("worker_context.h", as the room's own files name them):
// the private one would reach every room that includes the public one.
std::vector<std::string> private_leaks(const std::string& room, const std::string& header,
                                       const std::string& text) {
    if (!rooms_of_private_header(room + "/" + header).empty()) return {};
    static const std::regex include(R"re(#\s*include\s*"([a-z_]+\.h)")re");
    std::vector<std::string> leaks;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), include);
         it != std::sregex_iterator(); ++it) {
        const std::string included = room + "/" + std::string((*it)[1]);
        if (!rooms_of_private_header(included).empty())
            leaks.push_back(room + "/" + header + " -> " + included + " (private)");
    }
    return leaks;
}

TEST(Architecture, TheCheckSeesArrowsUpAndSideways) {
    EXPECT_TRUE(wrong_arrows("engine", "#include \"util/gbk_text.h\"\n").empty());
    EXPECT_EQ(wrong_arrows("util", "#include \"web/fetch_page.h\"\n").size(), 1u);
    EXPECT_EQ(wrong_arrows("engine", "#include \"collect/collector.h\"\n").size(), 1u);
    EXPECT_EQ(wrong_arrows("settings", "#  include \"platform/credential_pool.h\"\n").size(), 1u);
    EXPECT_TRUE(wrong_arrows("engine", "#include \"engine/running_job.h\"\n").empty());
    EXPECT_EQ(wrong_arrows("session", "#include \"engine/running_job.h\"\n").size(), 1u);
    EXPECT_TRUE(wrong_arrows("publishing", "#include \"engine/worker_context.h\"\n").empty());
    EXPECT_EQ(wrong_arrows("cli", "#include \"platform/shop_listing.h\"\n").size(), 1u);
    EXPECT_EQ(wrong_arrows("ui", "#include \"platform/oauth_sign_in.h\"\n").size(), 1u);
    EXPECT_TRUE(wrong_arrows("session", "#include \"platform/shop_listing.h\"\n").empty());
    EXPECT_EQ(wrong_arrows("publishing", "#include \"engine/running_job.h\"\n").size(), 1u);
    EXPECT_EQ(wrong_arrows("ui", "#include \"engine/worker_context.h\"\n").size(), 1u);
    EXPECT_EQ(wrong_arrows("session", "#include \"engine/item_request.h\"\n").size(), 1u);
    EXPECT_EQ(private_leaks("engine", "copy_job.h", "#include \"worker_context.h\"\n").size(), 1u);
    EXPECT_TRUE(
        private_leaks("engine", "item_pictures.h", "#include \"worker_context.h\"\n").empty());
    EXPECT_TRUE(private_leaks("engine", "copy_job.h", "#include \"copy_services.h\"\n").empty());
    EXPECT_TRUE(wrong_arrows("ledger", "#include \"util/file_io.h\"\n").empty());
    EXPECT_EQ(wrong_arrows("ledger", "#include \"settings/copy_settings.h\"\n").size(), 1u);
    EXPECT_EQ(wrong_arrows("web", "#include \"ledger/ledger.h\"\n").size(), 1u);
    EXPECT_TRUE(wrong_arrows("platform", "#include \"ledger/ledger.h\"\n").empty());
    EXPECT_TRUE(wrong_arrows("cli", "#include \"sandbox/marketplace.h\"\n").empty());
    EXPECT_EQ(wrong_arrows("engine", "#include \"sandbox/marketplace.h\"\n").size(), 1u);
    EXPECT_TRUE(wrong_arrows("publishing", "#include \"engine/item_request.h\"\n").empty());
    EXPECT_EQ(wrong_arrows("engine", "#include \"publishing/publish_job.h\"\n").size(), 1u);
    EXPECT_EQ(wrong_arrows("publishing", "#include \"session/session.h\"\n").size(), 1u);
}

TEST(Architecture, NoRoomIncludesAFloorAboveOrBesideIt) {
    const std::filesystem::path sources = CORVENA_PRODUCT_SOURCES;
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(sources)) {
        const std::string extension = entry.path().extension().string();
        if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h")) continue;
        const std::string room =
            native_string(*std::filesystem::relative(entry.path(), sources).begin());
        ASSERT_TRUE(floors().count(room)) << "a room without a floor: " << room;
        std::string text;
        ASSERT_TRUE(read_whole_file(native_string(entry.path()), text));
        ++files;
        for (const std::string& arrow : wrong_arrows(room, text))
            ADD_FAILURE() << entry.path() << ": " << arrow;
        if (extension == ".h")
            for (const std::string& leak :
                 private_leaks(room, entry.path().filename().string(), text))
                ADD_FAILURE() << entry.path() << ": " << leak;
    }
    EXPECT_GT(files, 50);
}

}  // namespace
}  // namespace corvena

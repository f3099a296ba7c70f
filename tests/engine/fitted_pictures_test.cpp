// The copy job against a marketplace whose pictures come in today's mix of
// formats: every picture file of the package is one the seller tool takes.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "engine/completion_waiter.h"
#include "engine/copy_job.h"
#include "engine_fixture.h"
#include "imaging/decoders.h"
#include "imaging/png_codec.h"
#include "imaging/prepare_picture.h"
#include "sandbox/picture_samples.h"
#include "support/gbk_literal.h"
#include "util/file_io.h"

namespace corvena {
namespace {

using sandbox::SampleKind;
using test::gbk;

// Few items: every one has a description with many pictures to fit.
constexpr int items = 3;

// Keeps the run short with three items, yet gives each several main pictures and a property
// picture, so that main and property pictures can be told apart in the tests below.
sandbox::SandboxOptions mixed_formats() {
    sandbox::SandboxOptions options = test::small_catalog(items);
    options.picture_formats = sandbox::PictureFormats::mixed;
    options.catalog.main_pictures = 3;
    options.catalog.property_pictures = 1;
    return options;
}

// Sets up a v4 job over the three catalog items with description download on; a test changes the
// settings before it calls copy(). The base class has already built the marketplace and the
// session, so workspace and settings can be used in the constructor.
class FittedPictures : public test::SandboxEngine {
  protected:
    FittedPictures() : SandboxEngine(mixed_formats()) {
        settings.set_saved_layout(PackageLayout::v4);
        settings.set_saved_failure_handling(FailureHandling::keep);
        settings.update([](CopySettings& s) { s.download_description = true; });
        for (int i = 0; i < items; ++i) {
            const sandbox::SandboxItem& item =
                market.catalog().items().at(static_cast<std::size_t>(i));
            workspace.items.append({item.title, item.price, market.item_address(i), item.num_iid});
        }
    }
    // Runs one whole job and returns its report. The wait for the workers comes after the report,
    // so the files are complete when a test reads them. If no report arrives within five minutes,
    // the check fails and an empty report is returned, which keeps the caller from reading front()
    // of an empty list.
    CopyReport copy() {
        CompletionWaiter waiter;
        CopyCommands commands(services(), waiter);
        commands.start_copy_job();
        const std::vector<CopyReport> reports = waiter.wait_for(1, std::chrono::minutes(5));
        commands.wait_for_workers();
        EXPECT_EQ(reports.size(), 1u);
        return reports.empty() ? CopyReport{} : reports.front();
    }
    // Every picture file under the package folder, description folders included.
    std::vector<std::string> picture_files() const {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(
                 file_system_path(native_path(workspace.package.package_folder()))))
            if (entry.is_regular_file()) files.push_back(native_string(entry.path()));
        return files;
    }
    // Counts lines, not hits: the comparison adds 0 or 1, so a line that holds the text twice
    // counts once.
    int log_lines_with(const std::string& text) const {
        int n = 0;
        for (const std::string& line : workspace.log.lines())
            n += line.find(text) != std::string::npos;
        return n;
    }
};

TEST_F(FittedPictures, EveryFileIsAcceptedAndAcceptedOnesAreAsServed) {
    const CopyReport report = copy();
    EXPECT_EQ(report.succeeded, items);

    std::set<std::string> accepted_as_served;
    for (const SampleKind kind :
         {SampleKind::small_jpeg, SampleKind::progressive_jpeg, SampleKind::cmyk_jpeg,
          SampleKind::transparent_png, SampleKind::gif})
        accepted_as_served.insert(sandbox::sample_picture(kind));

    const std::vector<std::string> files = picture_files();
    ASSERT_GT(files.size(), 20u);
    int as_served = 0, converted = 0;
    for (const std::string& file : files) {
        std::string bytes;
        ASSERT_TRUE(read_whole_file(file, bytes)) << file;
        EXPECT_EQ(file.find(".tmp-"), std::string::npos) << "a temporary file is left: " << file;
        EXPECT_LE(bytes.size(), default_max_picture_bytes) << file;
        EXPECT_TRUE(platform_accepts(sniff_format(bytes))) << file;
        Raster ignored;
        EXPECT_EQ(decode_picture(bytes, default_max_picture_pixels, ignored), PictureFault::none)
            << file;
        if (accepted_as_served.count(bytes)) {
            ++as_served;
        } else {
            ++converted;
            // A converted description picture is named by its new format.
            if (!file.ends_with(".tbi")) {
                EXPECT_TRUE(file.ends_with(".jpg") || file.ends_with(".png")) << file;
            }
        }
    }
    EXPECT_GT(as_served, 0);
    EXPECT_GT(converted, 0);

    // The bomb and the truncated file were refused, each with its reason,
    // and the items say how many of their pictures are missing.
    const int bombs = log_lines_with(gbk("（图片像素超过上限）"));
    const int cut = log_lines_with(gbk("（图片数据不完整）"));
    EXPECT_GT(bombs, 0);
    EXPECT_GT(cut, 0);
    EXPECT_GT(report.items_with_failed_pictures, 0);
    EXPECT_GT(log_lines_with(gbk(" 张图片没有写入文件！")), 0);

    // The description points at the files as written, and every file:///
    // address names one of them: a refused picture keeps its web address.
    std::string package;
    ASSERT_TRUE(read_whole_file(workspace.package.save_path(), package));
    for (const std::string& file : files)
        if (!file.ends_with(".tbi")) {
            const std::string name = file.substr(file.find_last_of("/\\") + 1);
            EXPECT_NE(package.find(name), std::string::npos) << name;
        }
    int addresses = 0;
    for (std::size_t at = 0; (at = package.find("file:///", at)) != std::string::npos; ++at) {
        const std::size_t end = package.find("\"\"", at);  // the doubled quote after it
        ASSERT_NE(end, std::string::npos);
        const std::string path = package.substr(at + 8, end - at - 8);
        EXPECT_TRUE(std::filesystem::is_regular_file(file_system_path(native_path(path)))) << path;
        ++addresses;
    }
    EXPECT_GT(addresses, 0);
    // The web addresses left in the descriptions' image tags (those of a
    // tag broken over lines, with "?a=1&amp;b=2", are never read): each is
    // of a picture that was refused.
    int web_addresses = 0;
    for (const std::string start : {"/imgextra/taobao/i", "/other/pics/p"})
        for (std::size_t at = 0; (at = package.find(start, at)) != std::string::npos; ++at) {
            const std::string path = package.substr(at, package.find('"', at) - at);
            if (path.find('?') != std::string::npos) continue;
            const SampleKind kind = sandbox::sample_kind_of(path);
            EXPECT_TRUE(kind == SampleKind::bomb_png || kind == SampleKind::truncated_jpeg)
                << path << " was fitted, but the description still names its web address";
            ++web_addresses;
        }
    EXPECT_GT(web_addresses, 0);
}

TEST_F(FittedPictures, FitOffWritesEveryPictureAsRead) {
    settings.update([](CopySettings& s) {
        s.pictures.fit = false;
        s.download_description = false;
    });
    copy();
    std::set<std::string> samples;
    for (int k = 0; k < sandbox::sample_kind_count; ++k)
        samples.insert(sandbox::sample_picture(static_cast<SampleKind>(k)));
    // The check file names each file the marketplace refuses, and why.
    std::string check;
    ASSERT_TRUE(read_whole_file(folder.file("items.check.txt"), check));
    int refused = 0;
    for (const std::string& file : picture_files()) {
        std::string bytes;
        ASSERT_TRUE(read_whole_file(file, bytes));
        EXPECT_TRUE(samples.count(bytes)) << file;
        const std::string name = file.substr(file.find_last_of("/\\") + 1);
        std::string why;
        if (!platform_accepts(sniff_format(bytes)))
            why = gbk("\t新图片\t图片文件 ") + name +
                  gbk(" 的格式平台不收（只收 JPEG、PNG、GIF）\r\n");
        else if (bytes.size() > default_max_picture_bytes)
            why = gbk("\t新图片\t图片文件 ") + name + gbk(" 有 ") + std::to_string(bytes.size()) +
                  gbk(" 字节，超过 3145728 字节\r\n");
        if (why.empty()) continue;
        ++refused;
        EXPECT_NE(check.find(why), std::string::npos) << name;
    }
    EXPECT_GT(refused, 1);
    int named = 0;
    for (std::size_t at = 0; (at = check.find(gbk("\t新图片\t图片文件 "), at)) != std::string::npos;
         ++at)
        ++named;
    EXPECT_EQ(named, refused);
    EXPECT_EQ(log_lines_with(gbk("图片没有写入：")), 0);
}

TEST_F(FittedPictures, SquaredAndWatermarkedMainPictures) {
    // A red mark, top left, a quarter of the width.
    Raster red(40, 40, 4);
    // Steps through the raster in pixels of four channels and sets red and opacity; green and blue
    // keep their starting value.
    for (std::size_t i = 0; i < red.pixels.size(); i += 4)
        red.pixels[i] = 255, red.pixels[i + 3] = 255;
    std::string mark;
    ASSERT_TRUE(encode_png(red, mark));
    const std::string mark_file = folder.file("mark.png");
    ASSERT_TRUE(write_whole_file(mark_file, mark));
    settings.update([&](CopySettings& s) {
        s.download_description = false;
        s.pictures.square = true;
        s.pictures.watermark = mark_file;
        s.pictures.watermark_place = MarkPlace::top_left;
        s.pictures.watermark_opacity = 100;
        s.pictures.watermark_scale = 25;
    });
    copy();
    int main_pictures = 0;
    for (const std::string& file : picture_files()) {
        std::string bytes;
        ASSERT_TRUE(read_whole_file(file, bytes));
        Raster picture;
        ASSERT_EQ(decode_picture(bytes, default_max_picture_pixels, picture), PictureFault::none);
        // Samples one pixel a little inside the top left corner. In a picture 800 wide it is
        // column 800 / 50 + 2 = 18, while a mark at 25 percent spans 200 columns. The column is
        // multiplied by the channel count because a row is a run of bytes.
        const std::uint8_t* corner =
            picture.row(picture.height / 50 + 2) +
            static_cast<std::size_t>(picture.width / 50 + 2) * picture.channels;
        // The limits leave room for colours shifted by lossy encoding, so the pixel need not be
        // exactly 255, 0, 0.
        const bool marked = corner[0] > 200 && corner[1] < 60 && corner[2] < 60;
        // Main pictures are squared and marked; property pictures are
        // neither (unless they came square).
        if (marked) {
            EXPECT_EQ(picture.width, picture.height) << file;
            ++main_pictures;
        }
    }
    // More than three marked files among three items means that at least one item has two, so
    // marking does not stop at the first picture.
    EXPECT_GT(main_pictures, items);
}

}  // namespace
}  // namespace corvena

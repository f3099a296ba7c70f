// Saving one picture as the job does, with the owner's squaring and mark:
// pictures of odd shapes are written within the pixel limit, and one the
// machine has no memory for is left out and said, never the job's end.
#include "engine/picture_saving.h"

#include <gtest/gtest.h>

#include "imaging/decoders.h"
#include "imaging/png_codec.h"
#include "sandbox/picture_samples.h"
#include "support/allocation_cap.h"
#include "support/gbk_literal.h"
#include "support/temp_folder.h"
#include "util/file_io.h"

namespace corvena {
namespace {

using test::gbk;

class PictureSaving : public ::testing::Test {
  protected:
    PictureSaving() {
        workspace.package.set_save_path(folder.path() + "/items.csv");
        make_folder(package_folder());
        settings.update([](CopySettings& s) { s.pictures.square = true; });
    }
    CopyServices services() { return {workspace, settings, pool, "", "", EngineLimits{10, 10}}; }
    std::string package_folder() const { return folder.path() + "/items"; }
    // Saved as a main picture is, fitted on a thread of its own.
    SavedPicture save_main(const std::string& name, const std::string& bytes) {
        PendingPicture pending =
            start_saving(services(), worker, PictureRole::main, package_folder() + "/" + name,
                         bytes, &budget, [this](std::string line) { workspace.log.append(line); });
        return finish_saving(services(), worker, pending);
    }
    int log_lines_with(const std::string& text) const {
        int n = 0;
        for (const std::string& line : workspace.log.lines())
            n += line.find(text) != std::string::npos;
        return n;
    }

    test::TempFolder folder;
    Workspace workspace;
    SettingsValues settings;
    CredentialPool pool;
    WorkerContext worker{3};
    FittingBudget budget{64u << 20};
};

TEST_F(PictureSaving, ThinPicturesAndMarksAreWrittenWithinThePixelLimit) {
    // A 1 × 1,000,000 mark on every main picture, and strips whose squares
    // would take gigabytes.
    std::string mark;
    ASSERT_TRUE(encode_png(Raster(1, 1'000'000, 4), mark));
    ASSERT_TRUE(write_whole_file(folder.file("mark.png"), mark));
    settings.update([&](CopySettings& s) { s.pictures.watermark = folder.file("mark.png"); });
    for (const std::string& bytes :
         {sandbox::black_png(1, 60'000), sandbox::gif_picture(24'589, 9)}) {
        const SavedPicture saved = save_main("strip.tbi", bytes);
        ASSERT_TRUE(saved.written);
        std::string written;
        ASSERT_TRUE(read_whole_file(saved.file, written));
        Raster square;
        ASSERT_EQ(decode_picture(written, default_max_picture_pixels, square), PictureFault::none);
        EXPECT_EQ(square.width, square.height);
    }
    EXPECT_EQ(worker.failed_picture_writes, 0);
    EXPECT_EQ(log_lines_with(gbk("水印图片无法读取")), 0);
}

TEST_F(PictureSaving, APictureTheMachineHasNoMemoryForIsLeftOutAndSaid) {
    const std::string picture = sandbox::black_png(3000, 2000);  // 18 MB decoded
    {
        const test::AllocationCap short_of_memory(8 << 20);
        const SavedPicture saved = save_main("a.tbi", picture);
        EXPECT_FALSE(saved.written);
        EXPECT_TRUE(saved.refused);
    }
    EXPECT_FALSE(std::filesystem::exists(file_system_path(package_folder() + "/a.tbi")));
    EXPECT_EQ(worker.failed_picture_writes, 1);
    EXPECT_EQ(log_lines_with(gbk(" 线程：3 图片没有写入：a.tbi（内存不足，无法处理这张图片）\r\n")),
              1);
    // The next picture, with memory again, is written as ever.
    EXPECT_TRUE(save_main("b.tbi", picture).written);
}

TEST_F(PictureSaving, WithFittingOffEachFileTheMarketplaceRefusesIsNamedForTheCheck) {
    const std::string& jpeg = sandbox::sample_picture(sandbox::SampleKind::small_jpeg);
    const std::string& webp = sandbox::sample_picture(sandbox::SampleKind::webp);
    const auto size = static_cast<long long>(jpeg.size());
    // A file of exactly max_bytes is taken; one byte over is not.
    for (const long long max_bytes : {size, size - 1}) {
        settings.update([&](CopySettings& s) {
            s.pictures.fit = false;
            s.pictures.square = false;
            s.pictures.max_bytes = max_bytes;
        });
        worker.refused_pictures.clear();
        ASSERT_TRUE(save_main("a.tbi", jpeg).written);
        ASSERT_TRUE(save_main("b.webp", webp).written);
        ASSERT_EQ(worker.refused_pictures.size(), max_bytes == size ? 1u : 2u) << max_bytes;
        const RefusedPictureFile& refused_webp = worker.refused_pictures.back();
        EXPECT_EQ(refused_webp.name, "b.webp");
        EXPECT_TRUE(refused_webp.refused_format);
        if (max_bytes == size) continue;
        const RefusedPictureFile& over = worker.refused_pictures.front();
        EXPECT_EQ(over.name, "a.tbi");
        EXPECT_FALSE(over.refused_format);
        EXPECT_EQ(over.bytes, size);
    }
}

}  // namespace
}  // namespace corvena

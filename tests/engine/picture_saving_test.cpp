// Saving one picture as the job does, with the owner's squaring and mark:
// pictures of odd shapes are written within the pixel limit, and one the
// machine has no memory for is left out and said, never the job's end;
// several pictures in flight are finished where one at a time was.
#include "engine/picture_saving.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "engine/pictures_in_flight.h"
#include "imaging/decoders.h"
#include "imaging/png_codec.h"
#include "sandbox/picture_samples.h"
#include "support/allocation_cap.h"
#include "support/bounded_wait.h"
#include "support/gbk_literal.h"
#include "support/temp_folder.h"
#include "support/thread_processors.h"
#include "util/file_io.h"
#include "util/system.h"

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

// A picture fitted without a budget is fitted on the worker itself, whose
// binding to the window's processor stays: only a fitting thread of its own
// widens itself.
TEST_F(PictureSaving, AWorkerThatFitsAPictureItselfStaysOnItsProcessor) {
#ifdef _WIN32
    GTEST_SKIP() << "there the binding reaches every thread of the test program";
#else
    const std::vector<int> every = test::calling_thread_processors();
    ASSERT_FALSE(every.empty());
    std::vector<int> after;
    bool written = false;
    std::thread([&] {
        sys::restrict_to_first_processor();
        written = save_prepared_picture(services(), worker, PictureRole::main,
                                        package_folder() + "/a.tbi",
                                        sandbox::sample_picture(sandbox::SampleKind::webp))
                      .written;
        after = test::calling_thread_processors();
    }).join();
    EXPECT_TRUE(written);
    EXPECT_EQ(after, std::vector<int>{every.front()});
#endif
}

// The lines of the log that are the test's own or name a picture, without
// their time stamps and the system's words for a file that is not there.
std::vector<std::string> lines_of_note(const Log& log) {
    std::vector<std::string> seen;
    for (std::string line : log.lines()) {
        if (line.starts_with("line ")) seen.push_back(line);
        if (line.find(gbk("图片")) == std::string::npos) continue;
        line = line.substr(line.find(gbk(" 线程")));
        const std::size_t mark = line.find("no-mark.png");
        seen.push_back(mark == std::string::npos ? line : line.substr(0, mark + 11));
    }
    return seen;
}

TEST_F(PictureSaving, PicturesInFlightAreFinishedWhereOneAtATimeWasAndTheirLinesKeepTheirPlace) {
    settings.update([&](CopySettings& s) { s.pictures.watermark = folder.file("no-mark.png"); });
    const std::string& good = sandbox::sample_picture(sandbox::SampleKind::small_jpeg);
    const std::string bad = "not a picture";
    {
        const CopyServices job = services();
        PicturesInFlight in_flight(job, worker, budget);
        // As a picture list goes: a line, the picture read, the picture started.
        int k = 0;
        for (const std::string* bytes : {&bad, &good, &bad}) {
            in_flight.say("line " + std::to_string(++k) + "\r\n");
            in_flight.start(PictureRole::main, package_folder() + "/" + std::to_string(k) + ".tbi",
                            *bytes);
            // Fitted before the next line: a picture finished as soon as it
            // is fitted would come too early.
            ASSERT_TRUE(test::wait_until([&] { return budget.in_use() == 0; }, "the fit done"));
        }
        in_flight.say("line 4\r\n");
    }
    const std::string refused = gbk(" 线程：3 图片没有写入：");
    const std::string unreadable = gbk("（图片数据无法解码）\r\n");
    EXPECT_EQ(lines_of_note(workspace.log),
              (std::vector<std::string>{
                  "line 1\r\n",
                  gbk(" 线程：3 水印图片无法读取，没有加水印：") + folder.file("no-mark.png"),
                  "line 2\r\n", refused + "1.tbi" + unreadable, "line 3\r\n", "line 4\r\n",
                  refused + "3.tbi" + unreadable}));
    EXPECT_EQ(worker.failed_picture_writes, 2);
    EXPECT_TRUE(std::filesystem::exists(file_system_path(package_folder() + "/2.tbi")));
    EXPECT_FALSE(std::filesystem::exists(file_system_path(package_folder() + "/3.tbi")));
}

// A picture with nothing to fit (here one that could not be read, written
// empty) is finished as the next one starts, not kept until the item ends;
// a line said while no picture waits before it is in the log at once.
TEST_F(PictureSaving, APictureWithNothingToFitIsWrittenAsTheNextStarts) {
    const CopyServices job = services();
    PicturesInFlight in_flight(job, worker, budget);
    in_flight.start(PictureRole::main, package_folder() + "/1.tbi", "");
    in_flight.say("line 1\r\n");
    EXPECT_EQ(log_lines_with("line 1"), 1);
    EXPECT_FALSE(std::filesystem::exists(file_system_path(package_folder() + "/1.tbi")));
    in_flight.start(PictureRole::main, package_folder() + "/2.tbi", "");
    EXPECT_TRUE(std::filesystem::exists(file_system_path(package_folder() + "/1.tbi")));
    EXPECT_EQ(in_flight.in_flight(), 1);
}

TEST_F(PictureSaving, PicturesLargerThanTheWholeBudgetAreFittedOneByOne) {
    FittingBudget tiny(1);
    const std::string& good = sandbox::sample_picture(sandbox::SampleKind::webp);
    {
        const CopyServices job = services();
        PicturesInFlight in_flight(job, worker, tiny);
        for (int k = 1; k <= PicturesInFlight::most_in_flight + 1; ++k)
            in_flight.start(PictureRole::property,
                            package_folder() + "/" + std::to_string(k) + ".tbi", good);
    }
    for (int k = 1; k <= PicturesInFlight::most_in_flight + 1; ++k) {
        std::string written;
        ASSERT_TRUE(read_whole_file(package_folder() + "/" + std::to_string(k) + ".tbi", written));
        EXPECT_EQ(sniff_format(written), PictureFormat::jpeg);  // converted
    }
    EXPECT_EQ(tiny.in_use(), 0u);
    EXPECT_EQ(worker.failed_picture_writes, 0);
}

}  // namespace
}  // namespace corvena

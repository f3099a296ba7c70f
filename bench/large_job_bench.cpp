// Large jobs: what a copy of many items costs in memory, how soon a resumed
// job of a long journal sends its first request, and what a merge into a
// long package costs, each against its reference. The items come from a
// source in this process that answers at once with one sandbox item's reply
// (no pictures), so that the figures are the job's own: rows, journal and
// package. One mode per run, so that the peak memory belongs to that mode.
//   corvena_large_job_bench copy --items N          a fresh copy of N items
//   corvena_large_job_bench resume|fresh --items N --journal M
//       a list of N items whose journal holds the first M (resume), or the
//       same list started afresh (fresh): the time to the first request
//   corvena_large_job_bench merge|new-package --items N --package P
//       N items merged into a package of P rows (half of them in it
//       already), or the same N items into a new package
#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench_process.h"
#include "engine/completion_waiter.h"
#include "engine/data_package.h"
#include "engine/job_journal.h"
#include "engine/package_files.h"
#include "engine/package_merge.h"
#include "platform/item_source.h"
#include "sandbox/catalog.h"
#include "sandbox/pages.h"
#include "session/session.h"
#include "support/temp_folder.h"
#include "util/file_io.h"
#include "util/gbk_text.h"

namespace {

using namespace corvena;
using Clock = std::chrono::steady_clock;

// Answers every item with the same reply, at once; notes its first request.
class ReplySource : public ItemSource {
  public:
    explicit ReplySource(std::string reply) : reply_(std::move(reply)) {}
    void begin_item(ItemWorker&) const override {}
    ItemReply request_item(ItemWorker&, const std::string&) const override {
        if (!asked_.exchange(true)) first_request_ = Clock::now();
        ItemReply reply;
        reply.document.load(reply_);
        return reply;
    }
    Clock::time_point first_request() const { return first_request_; }

  private:
    std::string reply_;
    mutable std::atomic<bool> asked_{false};
    mutable Clock::time_point first_request_;
};

std::string item_number(int i) {
    return std::to_string(500000000000LL + i);
}

int option(int argc, char** argv, const char* name, int fallback) {
    for (int i = 2; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) return std::atoi(argv[i + 1]);
    return fallback;
}

struct Run {
    CopyReport report;
    double first_request_s = 0;
    double total_s = 0;
    long peak_kb = 0;                          // the peak resident size as the job ended
    std::size_t log_lines = 0, log_bytes = 0;  // what the job logged
};

Run copy(const std::string& home, const std::shared_ptr<ReplySource>& source, int items,
         CopyCommands::JobOptions options) {
    Session session({home, {}, {}});
    session.settings().set_saved_layout(PackageLayout::v5);
    session.settings().set_saved_failure_handling(FailureHandling::keep);
    for (int i = 0; i < items; ++i)
        session.workspace().items.append({"item", "1.00", "", item_number(i)});
    session.workspace().package.set_save_path(home + "/package.csv");
    CompletionWaiter observer;
    session.set_copy_observer(&observer);
    options.source = source;
    Run run;
    // Called under the log's lock: the counts need none of their own.
    const int counting = session.workspace().log.add_observer([&run](const std::string& line) {
        ++run.log_lines;
        run.log_bytes += line.size();
    });
    const auto started = Clock::now();
    session.copy_commands().start_copy_job(options);
    run.report = observer.wait_for(1, std::chrono::hours(2)).at(0);
    run.total_s = std::chrono::duration<double>(Clock::now() - started).count();
    run.first_request_s = std::chrono::duration<double>(source->first_request() - started).count();
    session.copy_commands().wait_for_workers();
    session.set_copy_observer(nullptr);
    session.workspace().log.remove_observer(counting);
    run.peak_kb = bench::resident_kb("VmHWM:");
    return run;
}

// The row the engine writes for the reply, as a template: its item number
// is replaced by each number the set-up needs.
std::string row_template(const std::string& home, const std::shared_ptr<ReplySource>& source) {
    const std::string folder = home + "/template";
    std::filesystem::create_directories(folder);
    copy(folder, source, 1, {});
    std::string bytes;
    ExistingPackage package;
    read_whole_file(folder + "/package.csv", bytes);
    read_package_rows(bytes, package);
    std::filesystem::remove_all(folder);
    return package.rows.at(0);
}

std::string row_for(const std::string& row, int i) {
    return replace_all(row, "," + item_number(0) + ",", "," + item_number(i) + ",");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string mode = argv[1];
    const int items = option(argc, argv, "--items", 100000);
    const int journal_items = option(argc, argv, "--journal", 49000);
    const int package_rows = option(argc, argv, "--package", 50000);
    test::TempFolder home;
    sandbox::CatalogOptions catalog_options;
    catalog_options.items = 1;
    catalog_options.main_pictures = 0;
    catalog_options.property_pictures = 0;
    const sandbox::Catalog catalog(catalog_options);
    auto source = std::make_shared<ReplySource>(sandbox::item_response(catalog.items().at(0)));

    // Set-up, outside the measured peak: the journal or the package the job finds.
    CopyCommands::JobOptions options;
    if (mode == "resume" || mode == "merge") {
        const std::string row = row_template(home.path(), source);
        if (mode == "resume") {
            JournalWriter journal;
            journal.open(native_path(home.path() + "/package.journal"), {});
            for (int i = 0; i < journal_items; ++i)
                journal.append({item_number(i), row_for(row, i), {}});
            options.resume = true;
        } else {
            // The package holds the second half of the items merged, and more.
            PackageWriter package(home.path() + "/package.csv", PackageLayout::v5, 0);
            for (int i = items / 2; i < items / 2 + package_rows; ++i)
                package.put(row_for(row, i));
            package.finish();
            options.merge = true;
        }
    }
    ::malloc_trim(0);
    const long before_kb = bench::resident_kb("VmRSS:");
    bench::reset_peak_resident();
    auto fresh_source =
        std::make_shared<ReplySource>(sandbox::item_response(catalog.items().at(0)));
    const Run run = copy(home.path(), fresh_source, items, options);
    std::error_code ignored;
    const auto package_bytes = std::filesystem::file_size(home.path() + "/package.csv", ignored);
    std::printf(
        "%s: %d items (%d resumed), %d written; first request after %.3f s, all in %.2f s; "
        "peak memory %.1f MB (%.1f MB at the start of the run); package %.1f MB; the log %zu "
        "lines, "
        "%.1f MB\n",
        mode.c_str(), items, run.report.resumed, run.report.succeeded, run.first_request_s,
        run.total_s, run.peak_kb / 1024.0, before_kb / 1024.0,
        static_cast<double>(package_bytes) / 1048576.0, run.log_lines,
        static_cast<double>(run.log_bytes) / 1048576.0);
    return run.report.written ? 0 : 1;
}

// The copy job: five workers share the item list's rows, read each item,
// save its pictures and add its data row; the last worker to finish writes
// the data package. The operator can pause, continue and stop it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "copy_services.h"
#include "job_journal.h"
#include "package_merge.h"

namespace corvena {

// What a finished job reports to the operator.
struct CopyReport {
    int total = 0;
    int succeeded = 0;
    int failed = 0;
    int items_with_failed_pictures = 0;  // items with a picture file that could not be written
    // Why items failed: a number that is not all digits, or no item in the reply.
    int failed_not_a_number = 0;
    int failed_no_item = 0;
    int failed_rate_limited = 0;  // every credential pair stayed banned past the wait limit
    // NAME.failed.txt beside the package, holding the failed items as a list
    // file for a re-run (GBK); "" when no item failed.
    std::string failed_list;
    std::vector<ItemRow> failed_rows;  // the same items, for "只保留失败的宝贝"
    // The pre-import check: findings, how many were fixed, and NAME.check.txt
    // (GBK; "" when nothing was found).
    int check_findings = 0;
    int check_fixes = 0;
    std::string check_file;
    int resumed = 0;        // items whose rows came from the journal of an earlier run
    bool written = false;   // the package file was written
    std::string save_path;  // GBK
};

// The window effects of a job. Workers call these from their own threads; a
// window hands them to its own thread.
class CopyObserver {
  public:
    virtual ~CopyObserver() = default;
    // The three command buttons: start ("生成数据包"), pause and stop.
    virtual void set_command_states(bool start, bool pause, bool stop) = 0;
    virtual void set_pause_caption(const std::string& caption) = 0;  // GBK
    virtual void show_message(const std::string& text, const std::string& title) = 0;
    virtual void show_completion(const CopyReport& report) = 0;
};

inline constexpr int copy_worker_count = 5;

// One started job, shared by its five workers and the commands.
struct CopyJob {
    int total = 0;
    std::atomic<int> claimed{0};
    std::atomic<int> finished{0};
    std::atomic<int> succeeded{0};
    std::atomic<int> done{0};  // items whose step has ended, written or not
    std::atomic<int> items_with_failed_pictures{0};
    std::atomic<int> resumed{0};  // positions whose rows the journal brought

    // Each position's row as claimed and how its item ended; a position is
    // written only by the worker that claimed it and read by the last one.
    enum class Outcome : unsigned char { pending, copied, not_a_number, no_item, rate_limited };
    std::vector<ItemRow> claimed_rows;
    std::vector<Outcome> outcomes;
    std::vector<std::vector<Finding>> findings;  // the pre-import check's, by position
    int failed = 0;                              // set by the last worker

    std::mutex rows_mutex;
    // The rows text, kept as its rows in the order they were added, so that
    // a large package is never copied whole while it grows.
    std::vector<std::string> rows;       // guarded by rows_mutex
    std::vector<std::string> row_items;  // each row's item number; guarded by rows_mutex

    // The journal beside the package; null when the job keeps none.
    std::unique_ptr<JournalWriter> journal;
    std::atomic<bool> journal_failure_said{false};
    // A resumed job: how many rows of each item the journal brought, not yet
    // matched with a position of the list (guarded by rows_mutex), and their
    // pre-import findings.
    std::unordered_map<std::string, int> carried;
    bool resumed_job = false;  // set before the workers start, read-only after
    std::vector<Finding> carried_findings;
    // The package the rows are merged into, as read when the job started.
    std::optional<ExistingPackage> merge_into;

    std::mutex gate_mutex;
    std::condition_variable gate_changed;
    bool paused = false;  // guarded by gate_mutex
    std::atomic<bool> stopped{false};
    // Thrown with `stopped`: the workers' reads in flight end at once. Shared,
    // because an abandoned page exchange may outlive the job.
    std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);

    // Replies dropped for their size are counted per job and said once.
    std::atomic<int> oversized_replies{0};
    std::atomic<bool> oversized_said{false};

    // When the last worker that waits for a banned credential pair expects
    // one to be free (steady clock, in its own ticks); 0 when none waits.
    std::atomic<long long> pairs_free_at{0};

    // Waits while the job is paused; false once it has been stopped.
    bool pause_point();
    // Waits the time given, or less when the job is stopped meanwhile;
    // false once it has been stopped.
    bool rest_point(std::chrono::milliseconds time);
    void set_paused(bool paused);
    void stop();
};

// The three commands of the copy job, as the window (or the command line)
// issues them, on one thread.
class CopyCommands {
  public:
    CopyCommands(CopyServices services, CopyObserver& observer);
    // Stops a running job and waits for every worker that is still busy.
    ~CopyCommands();
    CopyCommands(const CopyCommands&) = delete;
    CopyCommands& operator=(const CopyCommands&) = delete;

    // Starts a job over the item list. Not started: an empty list (nothing
    // said), no save path, or a package folder that cannot be made or
    // written (said through the observer's message and in `reason`), so
    // that nothing is downloaded that could not be saved.
    struct Start {
        bool started = false;
        std::string reason;  // GBK; "" when nothing needed saying
    };
    // How a job treats the files of an earlier one beside its package.
    struct JobOptions {
        // Continue from the journal (NAME.journal) when there is one: its
        // items are not asked again. Otherwise a journal there is replaced.
        bool resume = false;
        // Merge the rows into the package file that exists at the save path.
        bool merge = false;
    };
    Start start_copy_job(const JobOptions& options);
    Start start_copy_job() { return start_copy_job(JobOptions{}); }
    // The journal of the current save path (GBK), and whether it holds
    // items of an unfinished job.
    std::string journal_path() const;
    bool journal_exists() const;
    void toggle_pause();
    void stop_copy_job();

    // Waits until every worker of every job started so far has ended.
    void wait_for_workers();

    // The current job's counts for a progress display; all 0 without a job.
    struct Progress {
        int total = 0;
        int done = 0;
        int succeeded = 0;
        // While workers wait for a banned credential pair: the seconds left.
        int waiting_seconds = 0;
    };
    Progress progress() const;

  private:
    void run_worker(const std::shared_ptr<CopyJob>& job, int worker_number);
    // The worker that brings `finished` to five writes the package.
    void finish_job(CopyJob& job, int worker_number, int last_position);
    // Writes NAME.failed.txt for the failed items, or removes a stale one.
    void keep_failed_items(const CopyJob& job, CopyReport& report);
    // Writes NAME.check.txt and its summary line, or removes a stale file.
    void keep_check_findings(const CopyJob& job, CopyReport& report);
    // Reads what a resumed or merging job carries over; the refusal's text
    // (GBK) when the journal or the package cannot be used.
    std::optional<std::string> carry_over(CopyJob& job, const JobOptions& options);
    // Adds a finished item's row to the job's rows and its journal.
    void add_row(CopyJob& job, const std::string& num_iid, std::string row,
                 const std::vector<Finding>& findings);

    // The five threads of one job, kept so that they can be joined.
    struct WorkerThreads {
        std::shared_ptr<CopyJob> job;
        std::vector<std::thread> threads;  // worker numbers 1 to 5, in order
    };
    // Joins the threads of earlier jobs whose workers have all left their
    // loops (or every one with `all`).
    void join_retired(bool all);

    CopyServices services_;
    CopyObserver& observer_;
    // The pause button's state; it stays across jobs, as the button's caption does.
    bool paused_ = false;
    std::shared_ptr<CopyJob> job_;  // the current job; dropped by stop
    WorkerThreads current_;
    std::vector<WorkerThreads> retired_;
};

}  // namespace corvena

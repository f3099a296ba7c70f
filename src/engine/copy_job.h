// The copy job: five workers share the item list's rows, read each item,
// save its pictures and add its data row; the last worker to finish writes
// the data package. The operator can pause, continue and stop it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "copy_services.h"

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
    // NAME.failed.txt beside the package, holding the failed items as a list
    // file for a re-run (GBK); "" when no item failed.
    std::string failed_list;
    // The pre-import check: findings, how many were fixed, and NAME.check.txt
    // (GBK; "" when nothing was found).
    int check_findings = 0;
    int check_fixes = 0;
    std::string check_file;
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

    // Each position's row as claimed and how its item ended; a position is
    // written only by the worker that claimed it and read by the last one.
    enum class Outcome : unsigned char { pending, copied, not_a_number, no_item };
    std::vector<ItemRow> claimed_rows;
    std::vector<Outcome> outcomes;
    std::vector<std::vector<Finding>> findings;  // the pre-import check's, by position
    int failed = 0;  // set by the last worker

    std::mutex rows_mutex;
    // The rows text, kept as its rows in the order they were added, so that
    // a large package is never copied whole while it grows.
    std::vector<std::string> rows;  // guarded by rows_mutex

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

    // Waits while the job is paused; false once it has been stopped.
    bool pause_point();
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
    Start start_copy_job();
    void toggle_pause();
    void stop_copy_job();

    // Waits until every worker of every job started so far has ended.
    void wait_for_workers();

    // The current job's counts for a progress display; all 0 without a job.
    struct Progress {
        int total = 0;
        int done = 0;
        int succeeded = 0;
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

// The copy job: five workers share the item list's rows, read each item,
// save its pictures and add its data row; the last worker to finish writes
// the data package. The operator can pause, continue and stop it.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "copy_services.h"
#include "import_check.h"
#include "util/file_result.h"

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
    int failed_signed_out = 0;    // the shop's sign-in ended: it must sign in again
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
    // A written package in parts ([SAVE] split): how many, NAME-1.csv to
    // NAME-N.csv beside the save path; 0: the one file at the save path.
    int parts = 0;
};

// What the copy job is, as the front ends draw it: no job yet (idle), a job
// whose workers run or wait at their pause points (running, paused), a
// stopped job whose workers are still ending their steps (stopping; idle once
// they have), and a job that has ended with its package written or not
// (finished).
enum class JobState { idle, running, paused, stopping, finished };

// The log's words after its time stamp for a job paused or continued (GBK,
// CR LF at the end): the same for every job the operator pauses.
std::string pause_log_text(bool paused);

// The window effects of a job. Workers call these from their own threads; a
// window hands them to its own thread.
class CopyObserver {
  public:
    virtual ~CopyObserver() = default;
    // Each front end draws its own captions and button states from the state.
    virtual void job_state_changed(JobState state) = 0;
    virtual void show_message(const std::string& text, const std::string& title) = 0;
    virtual void show_completion(const CopyReport& report) = 0;
};

inline constexpr int copy_worker_count = 5;

// One started job, shared by its workers and the commands (running_job.h).
struct CopyJob;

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
        // Where the items are read; null: the services' own source.
        std::shared_ptr<const ItemSource> source = nullptr;
    };
    // `ended` is called once the job's last worker has left, whether the
    // package was written or the job stopped (on that worker's thread).
    Start start_copy_job(const JobOptions& options, std::function<void()> ended = {});
    Start start_copy_job() { return start_copy_job(JobOptions{}); }
    // The journal of the current save path (GBK), and whether it is this
    // job's and holds items of an unfinished one.
    std::string journal_path() const;
    bool journal_exists() const;
    // Why the job does not start where another job's journal lies (GBK,
    // naming the file and the job): it is neither read as this job's nor
    // replaced. "" otherwise.
    std::string other_jobs_journal() const;
    // Pauses a running job or continues a paused one; nothing otherwise.
    void toggle_pause();
    // Stops a running or paused job: true when this call stopped it, so
    // that its package is never written. Once its last worker has taken the
    // write, the package is written all the same and nothing is stopped.
    bool stop_copy_job();
    // The state the observer was last told; finished already while the
    // completion is being handed to it (its state follows the completion).
    JobState state() const;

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
    // Tells the observer the state of the job `serial` while it is the one
    // the front end follows (a newer start replaces it). Called with
    // shown_mutex_ held.
    void report_state(int serial, JobState state);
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
    // Writes the package from the spooled rows, merged into the package on
    // disk when the job merges: outside every lock.
    FileResult write_rows(CopyJob& job, const std::string& save_path);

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
    // Orders a job's changes of state with their reports, so that the
    // observer never hears them out of order: the commands' (window thread)
    // and the last worker's.
    mutable std::mutex shown_mutex_;
    int shown_serial_ = 0;                   // guarded by shown_mutex_; 0 before any job
    JobState shown_state_ = JobState::idle;  // guarded by shown_mutex_
    int serials_ = 0;                        // jobs started so far
    std::shared_ptr<CopyJob> job_;           // the current job; dropped by stop
    WorkerThreads current_;
    std::vector<WorkerThreads> retired_;
};

}  // namespace corvena

// One started copy job as its five workers and the commands share it: the
// counters, the rows' spool, the journal and the job's state. Only the engine's own
// files include this; the front ends see the commands, the report, the state
// and the observer (copy_job.h).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "copy_job.h"
#include "import_check.h"
#include "job_journal.h"
#include "row_spool.h"

namespace corvena {

struct CopyJob {
    int serial = 0;  // which start of its commands made it
    int total = 0;
    std::atomic<int> claimed{0};
    std::atomic<int> finished{0};
    std::atomic<int> succeeded{0};
    std::atomic<int> done{0};  // items whose step has ended, written or not
    std::atomic<int> items_with_failed_pictures{0};
    std::atomic<int> resumed{0};  // positions whose rows the journal brought

    // Each position's row as claimed and how its item ended; a position is
    // written only by the worker that claimed it and read by the last one.
    enum class Outcome : unsigned char {
        pending,
        copied,
        not_a_number,
        no_item,
        rate_limited,
        signed_out
    };
    // Where the item replies come from, for the whole job.
    std::shared_ptr<const ItemSource> source;
    // The price and stock rules as the job started: every item of a job
    // under the same rules, whatever the settings page is edited into meanwhile.
    std::optional<PriceRules> price_rules;
    std::optional<StockRules> stock_rules;
    std::vector<ItemRow> claimed_rows;
    std::vector<Outcome> outcomes;
    std::vector<std::vector<Finding>> findings;  // the pre-import check's, by position
    int failed = 0;                              // set by the last worker

    std::mutex rows_mutex;
    // The rows as they were added: their places in the journal (or, without
    // one, the rows themselves), so that a large package is never held in
    // memory while it grows.
    RowSpool spool;  // guarded by rows_mutex

    // Taken around a row's journal record and its place in `rows`, so that
    // the journal holds the rows in their order; the journal's file work
    // happens under it, never under rows_mutex.
    std::mutex row_order_mutex;
    // The journal beside the package; null when the job keeps none.
    std::unique_ptr<JournalWriter> journal;
    std::atomic<bool> journal_failure_said{false};
    // A resumed job: how many rows of each item the journal brought, not yet
    // matched with a position of the list (guarded by rows_mutex), and their
    // pre-import findings.
    std::unordered_map<std::string, int> carried;
    bool resumed_job = false;  // set before the workers start, read-only after
    std::vector<Finding> carried_findings;
    // The layout of the package the rows are merged into, as it was when
    // the job started; `none`: no merge (no package there, or not asked).
    PackageLayout merge_layout = PackageLayout::none;
    // Called by the last worker as it leaves; set before the workers start.
    std::function<void()> ended;

    // Thrown by a stop: the workers' reads in flight end at once. Shared,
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
    // Running becomes paused and paused running; the new state, or nothing
    // when the job is stopping or finished.
    std::optional<JobState> toggle_pause();
    // Running or paused becomes stopping: true when this call stopped the
    // job, which then never writes its package. False once the last worker
    // has taken the write, or after an earlier stop.
    bool stop();
    // Taken by the worker that ends last: true when it is to write the
    // package, false when a stop came first.
    bool take_the_write();

  private:
    // One variable says what the job is, so that a stop and the last worker
    // agree on which of them came first: running, paused, stopping or
    // finished (the last worker has taken the write).
    std::mutex state_mutex_;
    std::condition_variable state_changed_;
    JobState state_ = JobState::running;  // guarded by state_mutex_
};

}  // namespace corvena

// The steps the publish and the sync job take alike around their items:
// the workers' rests, the five workers themselves, the failed list beside
// the report, and the note a stopped job leaves in the log.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "call_budget.h"
#include "engine/copy_job.h"
#include "workspace/list_file.h"

namespace corvena {

// Waits `time` in short steps: false as soon as `stop` is set.
bool rest_unless_stopped(const std::atomic<bool>* stop, std::chrono::milliseconds time);

// Runs `work(1)` to `work(copy_worker_count)` on their own threads and waits for all.
void run_job_workers(const std::function<void(int worker_number)>& work);

// The reason a job stops before its folder takes files; "" when it takes them.
std::string package_folder_refusal(const CopyServices& copy);

// BASE.failed.txt: written with `rows` (its path, "" when it could not be
// written), or removed when there are none (and "").
std::string write_failed_list(const std::string& base, const std::vector<ItemRow>& rows);

// The log's line for a job that stopped before its last item (GBK).
std::string stopped_job_note(BudgetStop stop);

// Removes BASE.journal once a job has nothing left to resume.
void remove_journal(const std::string& base);

}  // namespace corvena

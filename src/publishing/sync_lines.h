// The sync job's texts: a plan's changes as a report line says them, and
// the lines of NAME.sync.txt and of the journal read back. GBK.
#pragma once

#include <optional>
#include <string>

#include "sync_job.h"
#include "sync_plan.h"

namespace corvena {

// "库存 1627207:28341 5 → 3；价格 12.30 → 13.00；..." (changes, then notes).
std::string changes_text(const SyncPlan& plan);

// "source\ttarget\toutcome\tchanges\tdetail\r\n".
std::string sync_line_text(const SyncLine& line);
// A line of that form, nothing when it is none (or a failed one).
std::optional<SyncLine> read_sync_line(const std::string& text);

}  // namespace corvena

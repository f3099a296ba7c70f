// The sync job: for every item the ledger holds for a target shop (from one
// source shop, or from all its sources), five workers read the source item
// again (its source's way, through the engine's item step and the owner's
// price and stock rules), set it against what the ledger says was last
// sent (plan_sync) and make the plan's writes, each recorded in the ledger
// (record_sent) as soon as it succeeded. An unchanged item costs one read
// and no write. A write whose reply was lost is looked up in the target
// shop (the copy read with the target's token) before anything is sent
// again, in this run or, through the journal, in the one that resumes it.
// The day's budget of calls and the platform's bans are the publish job's.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/copy_services.h"
#include "ledger/ledger.h"
#include "platform/own_shop_item_source.h"
#include "publish_job.h"
#include "sync_plan.h"

namespace corvena {

struct SyncOptions {
    bool dry_run = false;  // reads only: says what it would write
    SyncFields fields = SyncFields::stock;
    bool resume = false;  // the journal's finished items are not done again
    // Unattended rounds: unchanged items get no report line, and the
    // report is appended to rather than replaced.
    bool quiet = false;
};

struct SyncTarget {
    ShopAccess shop;                           // the target shop's access
    std::string user_id;                       // the target's user id, as the ledger keys it
    std::optional<Ledger::SourceFilter> from;  // nothing: every source
};

struct SyncServices {
    // The copy job's services: the workspace whose package location names
    // the job's files (NAME.csv: NAME.sync.txt, NAME.journal, ...),
    // settings (the price and stock rules), the pool (item.get), hosts.
    CopyServices copy;
    Ledger& ledger;
    std::string program_directory;
    // The signed-in source shops' readers (item.seller.get), by user id.
    std::map<std::string, std::shared_ptr<const ItemSource>> own_sources;
    // The copies' reader: item.seller.get with the target shop's token.
    std::shared_ptr<const ItemSource> copy_reader;
};

enum class SyncOutcome { unchanged, updated, delisted, relisted, failed, would_sync };

// "unchanged", "updated", "delisted", "relisted", "failed", "would sync".
const char* sync_outcome_text(SyncOutcome outcome);

struct SyncLine {
    std::string source_number;
    std::string target_number;
    SyncOutcome outcome = SyncOutcome::failed;
    std::string changes;  // GBK: "what sku old → new; ...", "" when nothing differs
    std::string detail;   // GBK: what was done or why not
};

struct SyncReport {
    int checked = 0;   // items read and compared (a resumed item included)
    int changed = 0;   // items whose copy differed
    int updated = 0;   // items whose stock or prices were written
    int delisted = 0;  // copies taken off sale
    int relisted = 0;  // copies put on sale again
    int failed = 0;
    int resumed = 0;   // items whose lines came from the journal
    int not_done = 0;  // items a stop left for --resume
    int writes = 0;    // write calls made
    bool stopped = false;
    bool budget_spent = false;
    bool day_banned = false;
    std::string refusal;      // GBK: why the job did not start; "" when it ran
    std::string report_file;  // NAME.sync.txt
    std::string failed_list;  // NAME.failed.txt, "" when nothing failed
    std::string journal;      // NAME.journal, when a stop left one
};

// Checks the target (its token's user id the one the ledger knows for its
// nick) before anything is written, then runs the job to its end or until
// `stop` is set. Blocks; workers on their own threads.
SyncReport run_sync_job(const SyncServices& services, const SyncTarget& target,
                        const SyncOptions& options, const std::atomic<bool>* stop = nullptr,
                        PublishProgress* progress = nullptr);

}  // namespace corvena

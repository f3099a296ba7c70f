// The publish job: five workers read the list's items as the copy job does
// (the engine's item step, its price and stock rules, its pictures fitted,
// squared and watermarked as the package would hold them), and publish each
// into the target shop through the platform's item schema: the category
// checked and its schema fetched once per job, the schema filled and checked
// here, pictures uploaded once per shop ever, the item submitted into the
// warehouse (or on sale) and recorded in the ledger with the result. The
// ledger decides what is published: an item it holds is skipped (or edited
// with `update`), a submit whose reply was lost is looked up in the shop
// before anything is sent again. A dry run makes only read calls.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "engine/copy_services.h"
#include "job_pause.h"
#include "ledger/ledger.h"
#include "platform/own_shop_item_source.h"
#include "workspace/item_list.h"

namespace corvena {

struct PublishOptions {
    bool dry_run = false;   // read calls only: categories, templates, schemas
    bool on_shelf = false;  // on sale at once; otherwise into the warehouse
    bool update = false;    // an item the shop holds already is edited
    bool resume = false;    // the journal's finished items are not done again
};

// What the job publishes from and into.
struct PublishTarget {
    ShopAccess shop;      // the target shop's access
    std::string user_id;  // the target's user id, as the ledger keys it
    SourceKind source_kind = SourceKind::pooled_item_get;
    std::string source_shop;  // the source shop's user id; "" for item.get
};

struct PublishServices {
    // The copy job's services: the workspace whose package location names
    // the job's files (NAME.csv: NAME.publish.txt, NAME.journal, ...; the
    // prepared pictures go into its picture folder), settings, pool, hosts.
    CopyServices copy;
    Ledger& ledger;
    std::string program_directory;
    // Where the items are read; null: item.get with the pool.
    std::shared_ptr<const ItemSource> source;
};

enum class PublishOutcome { published, updated, skipped, failed, would_publish };

// "published", "updated", "skipped", "failed", "would publish".
const char* publish_outcome_text(PublishOutcome outcome);

struct PublishLine {
    std::string source_number;
    PublishOutcome outcome = PublishOutcome::failed;
    std::string detail;  // GBK: the target item number, or the reason
};

// Why a job did not start, as the command line's exit code tells it: the
// arguments, the list or the files beside NAME do not allow it; a shop must
// sign in again; a file (folder, journal, log, ledger) cannot be written or
// read.
enum class PublishRefusal { none, arguments, sign_in, files };

struct PublishReport {
    int total = 0;
    int published = 0;
    int updated = 0;
    int skipped = 0;
    int failed = 0;
    int would_publish = 0;
    int resumed = 0;            // items whose lines came from the journal
    int not_done = 0;           // items a stop left for --resume
    int uploads = 0;            // pictures uploaded by this job
    int pictures_reused = 0;    // pictures the ledger had already
    bool stopped = false;       // the job ended early (see the reasons)
    bool budget_spent = false;  // [LIMITS] daily_calls reached
    bool day_banned = false;    // the platform banned the app until midnight
    std::string refusal;        // GBK: why the job did not start; "" when it ran
    PublishRefusal refusal_kind = PublishRefusal::none;
    int failed_signed_out = 0;       // items failed as the source shop's sign-in lapsed
    std::string report_file;         // NAME.publish.txt
    std::string failed_list;         // NAME.failed.txt, "" when nothing failed
    std::string check_file;          // NAME.check.txt, "" when no rule was broken
    std::string journal;             // NAME.journal, when a stop left one
    std::vector<PublishLine> lines;  // in the list's order
};

// The job's counts for a progress display, set by its workers.
struct PublishProgress {
    std::atomic<int> total{0};
    std::atomic<int> done{0};
};

// Checks the target (another shop than the source; its token's user id the
// one the ledger knows for its nick) before anything is written, then runs
// the job to its end or until `stop` is set. Blocks; workers on their own
// threads. While `pause` is paused the workers wait: before an item, while
// it is read, and before it is submitted (an item past its submit is
// recorded first).
PublishReport run_publish_job(const PublishServices& services, const PublishTarget& target,
                              const PublishOptions& options, const std::vector<ItemRow>& rows,
                              const std::atomic<bool>* stop = nullptr,
                              PublishProgress* progress = nullptr, JobPause* pause = nullptr);

}  // namespace corvena

/*
 * Keeps a record in one SQLite file of shops, published items with their SKUs, submits under way,
 * uploaded pictures and calls per day. The public queries and updates hold mutex_ for their whole
 * length, since they share one connection that SQLite does not guard itself. Work of several
 * statements runs in a Transaction, which undoes itself on an early return, so a failure leaves no
 * half-written state. A submit is claimed with begin_submit before it is sent, then ended by
 * record_published or clear_pending. SQLite result codes travel up through the helpers and become
 * a LedgerError at the method that returns.
 */
#include "ledger.h"

#include <chrono>
#include <filesystem>

#include "beijing_day.h"
#include "ledger_schema.h"
#include "sqlite_statement.h"
#include "util/file_io.h"

namespace corvena {

using sqlite::Statement;

namespace {

// A row and a finished statement are both good outcomes of step(). Extended error codes differ
// from these three values, so they count as failures too.
bool failed(int code) {
    return code != SQLITE_OK && code != SQLITE_ROW && code != SQLITE_DONE;
}

// With a connection the text is that of its latest error, so this has to run before another call
// on the connection replaces it. Without one, only the generic text of the code is available.
LedgerError error_of(const std::string& file, sqlite3* db, int code, LedgerFault fault) {
    return {fault, file, db ? sqlite3_errmsg(db) : sqlite3_errstr(code)};
}

LedgerError error_of(const std::string& file, sqlite3* db, int code) {
    return error_of(file, db, code, sqlite::fault_of(code));
}

// The columns of published_item that make a PublishedItem, in this order.
constexpr const char* item_columns =
    "source_kind, source_shop, source_number, source_modified, sent_digest, target_number,"
    " target_outer_id, price, quantity, on_sale, delisted_by_program, published_at,"
    " updated_at, in_step_at, skus_read";

// Columns are read by position: a change to item_columns has to be repeated here. The SKUs live in
// another table and are left for read_skus to add.
PublishedItem item_of(const Statement& row) {
    PublishedItem item;
    item.source = {static_cast<SourceKind>(row.number(0)), row.text(1), row.text(2)};
    item.source_modified = row.text(3);
    item.sent_digest = row.text(4);
    item.target_number = row.text(5);
    item.target_outer_id = row.text(6);
    item.sent.price = row.text(7);
    item.sent.quantity = row.number(8);
    item.sent.on_sale = row.number(9) != 0;
    item.sent.delisted_by_program = row.number(10) != 0;
    item.published_at = row.number(11);
    item.updated_at = row.number(12);
    item.in_step_at = row.number(13);
    item.sent.skus_read = row.number(14) != 0;
    return item;
}

// pending_of reads these by position, 0 to 8, so the order here and the indexes there change
// together.
constexpr const char* pending_columns =
    "source_kind, source_shop, source_number, kind, target_number, outer_id, title, digest,"
    " sent_at";

PendingSubmit pending_of(const Statement& row) {
    PendingSubmit submit;
    submit.source = {static_cast<SourceKind>(row.number(0)), row.text(1), row.text(2)};
    submit.kind = static_cast<SubmitKind>(row.number(3));
    submit.target_number = row.text(4);
    submit.outer_id = row.text(5);
    submit.title = row.text(6);
    submit.digest = row.text(7);
    submit.sent_at = row.number(8);
    return submit;
}

// The enumerator's number is what the tables store, and the row readers cast it back. Renumbering
// SourceKind would change the meaning of rows already written.
std::int64_t kind_number(SourceKind kind) {
    return static_cast<std::int64_t>(kind);
}

}  // namespace

std::string ledger_file(const std::string& options_folder) {
    return options_folder + "/ledger.sqlite";
}

// BEGIN on construction, ROLLBACK on destruction unless committed. A write
// transaction takes the write lock at once: two processes that would read
// and then write never both hold a read lock and wait for each other.
class Ledger::Transaction {
  public:
    enum Kind { read, write };
    // A plain BEGIN takes no lock until the first read; BEGIN IMMEDIATE may fail here because
    // another process is writing, so callers test begun() before going on.
    Transaction(sqlite3* db, Kind kind) : db_(db) {
        code_ = Statement(db, kind == write ? "BEGIN IMMEDIATE" : "BEGIN").step();
        active_ = code_ == SQLITE_DONE;
    }
    // Runs on each return that did not commit, including the harmless ones that only read. The
    // returned error is built before locals are destroyed, so its message is taken before ROLLBACK
    // can replace it.
    ~Transaction() {
        if (active_) Statement(db_, "ROLLBACK").step();
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    // SQLITE_DONE once begun; else why not.
    int begun() const { return code_; }
    int commit() {
        const int result = Statement(db_, "COMMIT").step();
        // A COMMIT that fails, for instance because the file is busy, leaves active_ set, and the
        // destructor then rolls the work back.
        if (result == SQLITE_DONE) active_ = false;
        return result;
    }

  private:
    sqlite3* db_;
    int code_;
    bool active_ = false;
};

// The order matters: the file is made private before SQLite writes to it, the settings come before
// the first real work, and the content is checked before the schema is touched.
LedgerResult<std::unique_ptr<Ledger>> Ledger::open(const std::string& file, LedgerOptions options) {
    const std::string folder = native_string(file_system_path(file).parent_path());
    // A bare file name has no parent folder, so there is nothing to make.
    if (!folder.empty()) make_folder(folder);
    if (!make_private_file(file))
        return LedgerError{LedgerFault::cannot_open, file,
                           "the file cannot be created or made private to its owner"};
    sqlite3* db = nullptr;
    // Without SQLITE_OPEN_CREATE the file has to exist by now; an empty one counts as an empty
    // database. NOMUTEX leaves it to mutex_ to keep threads from using the connection at the same
    // time.
    int code =
        sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (code != SQLITE_OK) {
        // The message belongs to the connection, so it is fetched before the close. A failed open
        // can still yield a handle that must be closed; closing a null one does nothing.
        LedgerError error = error_of(file, db, code);
        sqlite3_close(db);
        return error;
    }
    // The object owns the connection from here: its destructor closes it.
    std::unique_ptr<Ledger> ledger(new Ledger(file, db, std::move(options)));
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, ledger->options_.busy_wait_ms);
    code = Statement(db, "PRAGMA journal_mode = DELETE").step();
    if (!failed(code)) code = Statement(db, "PRAGMA synchronous = FULL").step();
    // The limit belongs to the connection and is not stored in the file, so it is set at each
    // open. Zero or less keeps SQLite's own limit; growth past a set one fails with SQLITE_FULL.
    if (!failed(code) && ledger->options_.page_limit > 0) {
        // A number of ours, not outside text: pragmas take no bound values.
        const std::string limit =
            "PRAGMA max_page_count = " + std::to_string(ledger->options_.page_limit);
        code = Statement(db, limit.c_str()).step();
    }
    if (failed(code)) return error_of(file, db, code);
    {
        // The block ends the statement's life before the schema step, so that no open read stands
        // in the way of changes to the tables.
        Statement check(db, "PRAGMA quick_check");
        code = check.step();
        if (failed(code)) return error_of(file, db, code);
        // A sound file gives the single row "ok"; otherwise each row describes a problem, and the
        // first becomes the error's text.
        if (code == SQLITE_ROW && check.text(0) != "ok")
            return LedgerError{LedgerFault::corrupt, file, check.text(0)};
    }
    bool newer = false;
    code = ledger_schema::bring_up_to_date(db, newer);
    // Looked at before the code, so a file from a newer program is reported as such whatever code
    // came with it.
    if (newer)
        return LedgerError{
            LedgerFault::newer_schema, file,
            "the file's version is newer than " + std::to_string(ledger_schema::current_version)};
    // Tested against SQLITE_OK itself, not with failed(): the schema step has to end with that
    // code, and SQLITE_DONE would count as an error here.
    if (code != SQLITE_OK) return error_of(file, db, code);
    return ledger;
}

// Takes over the connection; the caller must not close it afterwards.
Ledger::Ledger(std::string file, sqlite3* db, LedgerOptions options)
    : file_(std::move(file)), options_(std::move(options)), db_(db) {}

Ledger::~Ledger() {
    // sqlite3_close refuses while statements are unfinished. Statements are locals of the methods
    // here, none is kept in the object, so none should outlive a call.
    sqlite3_close(db_);
}

// A clock given in the options replaces the system's. It has to count seconds since 1970 UTC too,
// as beijing_day turns this value into a date.
std::int64_t Ledger::now() const {
    if (options_.clock) return options_.clock();
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// To be called with mutex_ held and straight after the failing call, because it reads the
// connection's latest message.
LedgerError Ledger::error_here(int code) const {
    return error_of(file_, db_, code);
}

// ---- shops -------------------------------------------------------------------

LedgerResult<ShopIdentity> Ledger::check_shop(const std::string& nick, const std::string& user_id) {
    std::lock_guard lock(mutex_);
    // The write lock is taken before the lookup, so two processes meeting the same nick for the
    // first time cannot both find it missing and then both insert it.
    Transaction transaction(db_, Transaction::write);
    if (failed(transaction.begun())) return error_here(transaction.begun());
    Statement known(db_, "SELECT user_id FROM shop_identity WHERE nick = ?");
    const int found = known.bind(nick).step();
    if (failed(found)) return error_here(found);
    // A differing user id is reported but not stored: the first one seen for the nick stays.
    // Returning here rolls back a transaction that has written nothing.
    if (found == SQLITE_ROW)
        return known.text(0) == user_id ? ShopIdentity::same : ShopIdentity::other_user;
    Statement add(db_, "INSERT INTO shop_identity (nick, user_id, first_seen) VALUES (?, ?, ?)");
    int code = add.bind(nick, user_id, now()).step();
    if (!failed(code)) code = transaction.commit();
    if (failed(code)) return error_here(code);
    return ShopIdentity::first_seen;
}

LedgerResult<std::optional<std::string>> Ledger::user_id_of(const std::string& nick) {
    std::lock_guard lock(mutex_);
    // A single SELECT sees one consistent state by itself, so no explicit transaction is opened.
    // An unknown nick gives an empty optional, not an error.
    Statement known(db_, "SELECT user_id FROM shop_identity WHERE nick = ?");
    const int found = known.bind(nick).step();
    if (failed(found)) return error_here(found);
    if (found != SQLITE_ROW) return std::optional<std::string>();
    return std::optional<std::string>(known.text(0));
}

LedgerResult<std::optional<std::string>> Ledger::nick_of(const std::string& user_id) {
    std::lock_guard lock(mutex_);
    // Several nicks can be on record for one user id, as after a renaming. The first row is the
    // one read, so the nick first seen latest wins.
    Statement known(db_,
                    "SELECT nick FROM shop_identity WHERE user_id = ? ORDER BY first_seen DESC");
    const int found = known.bind(user_id).step();
    if (failed(found)) return error_here(found);
    if (found != SQLITE_ROW) return std::optional<std::string>();
    return std::optional<std::string>(known.text(0));
}

// ---- published items -----------------------------------------------------------

namespace {

// Appends to item.sent.skus, which should be empty beforehand, in the order write_skus stored
// them. The result is SQLITE_DONE when all rows were read; after an error the list may be partial
// and the caller drops the item.
int read_skus(sqlite3* db, const std::string& shop, PublishedItem& item) {
    Statement rows(db,
                   "SELECT properties, source_sku_id, target_sku_id, price, quantity FROM sent_sku"
                   " WHERE shop = ? AND target_number = ? ORDER BY position");
    rows.bind(shop, item.target_number);
    int code;
    while ((code = rows.step()) == SQLITE_ROW)
        item.sent.skus.push_back(
            {rows.text(0), rows.text(1), rows.text(2), rows.text(3), rows.number(4)});
    return code;
}

// Replaces the SKUs recorded for a target item.
int write_skus(sqlite3* db, const std::string& shop, const std::string& target_number,
               const std::vector<SentSku>& skus) {
    // The old rows go first, so an empty list simply clears the item's SKUs. Callers run this
    // inside their own write transaction; otherwise a failure between the inserts would leave part
    // of the list.
    int code = Statement(db, "DELETE FROM sent_sku WHERE shop = ? AND target_number = ?")
                   .bind(shop, target_number)
                   .step();
    // Numbers the rows 0, 1, 2 and so on, which is what read_skus sorts by to give the list back
    // in the same order.
    std::int64_t position = 0;
    for (const SentSku& sku : skus) {
        // Tested before each insert, so a failed DELETE also stops the loop, and the first failing
        // code is the one returned.
        if (failed(code)) break;
        code = Statement(db,
                         "INSERT INTO sent_sku (shop, target_number, position, properties,"
                         " source_sku_id, target_sku_id, price, quantity)"
                         " VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
                   .bind(shop, target_number, position++, sku.properties, sku.source_sku_id,
                         sku.target_sku_id, sku.price, sku.quantity)
                   .step();
    }
    return code;
}

}  // namespace

LedgerResult<std::optional<PublishedItem>> Ledger::find_published(const std::string& shop,
                                                                  const SourceItem& source) {
    std::lock_guard lock(mutex_);
    // The item and its SKUs come from two queries. Within one read transaction both see the same
    // state, even if another process wants to write in between.
    Transaction transaction(db_, Transaction::read);
    if (failed(transaction.begun())) return error_here(transaction.begun());
    Statement row(db_, (std::string("SELECT ") + item_columns +
                        " FROM published_item WHERE shop = ? AND source_kind = ?"
                        " AND source_shop = ? AND source_number = ?")
                           .c_str());
    int code = row.bind(shop, kind_number(source.kind), source.shop, source.number).step();
    if (failed(code)) return error_here(code);
    if (code != SQLITE_ROW) return std::optional<PublishedItem>();
    PublishedItem item = item_of(row);
    code = read_skus(db_, shop, item);
    if (failed(code)) return error_here(code);
    return std::optional<PublishedItem>(std::move(item));
}

LedgerResult<std::vector<PublishedItem>> Ledger::published_items(
    const std::string& shop, const std::optional<SourceFilter>& from) {
    std::lock_guard lock(mutex_);
    Transaction transaction(db_, Transaction::read);
    if (failed(transaction.begun())) return error_here(transaction.begun());
    // ?2 is NULL without a filter: every source then.
    Statement rows(db_, (std::string("SELECT ") + item_columns +
                         " FROM published_item WHERE shop = ?1 AND (?2 IS NULL OR"
                         " (source_kind = ?2 AND source_shop = ?3))"
                         " ORDER BY published_at, rowid")
                            .c_str());
    // Parameters left unbound are NULL in SQLite, so binding the shop alone switches the filter
    // off.
    if (from)
        rows.bind(shop, kind_number(from->kind), from->shop);
    else
        rows.bind(shop);
    std::vector<PublishedItem> items;
    int code;
    while ((code = rows.step()) == SQLITE_ROW)
        items.push_back(item_of(rows));
    // The SKUs are fetched after the item query has ended, one query per item. If that query or an
    // earlier SKU read failed, the rest are skipped and the whole list is given up for the error.
    for (PublishedItem& item : items)
        if (!failed(code)) code = read_skus(db_, shop, item);
    if (failed(code)) return error_here(code);
    return items;
}

// Reserves a source item for one submit. The checks and the insert share a write transaction, so
// of two processes claiming the same source at once, the second waits and then finds the first
// one's row.
LedgerResult<SubmitClaim> Ledger::begin_submit(const std::string& shop,
                                               const PendingSubmit& submit) {
    std::lock_guard lock(mutex_);
    Transaction transaction(db_, Transaction::write);
    if (failed(transaction.begun())) return error_here(transaction.begun());
    const SourceItem& source = submit.source;
    Statement pending(db_,
                      "SELECT 1 FROM pending_submit WHERE shop = ? AND source_kind = ?"
                      " AND source_shop = ? AND source_number = ?");
    int code = pending.bind(shop, kind_number(source.kind), source.shop, source.number).step();
    if (failed(code)) return error_here(code);
    // A pending row blocks a new claim whatever the kind of either submit: an update cannot start
    // while a publish of the same source is unsettled.
    if (code == SQLITE_ROW) return SubmitClaim::already_pending;
    // Other kinds of submit may concern an item that is already published, so this check is for a
    // first publication alone.
    if (submit.kind == SubmitKind::publish) {
        Statement published(db_,
                            "SELECT 1 FROM published_item WHERE shop = ? AND source_kind = ?"
                            " AND source_shop = ? AND source_number = ?");
        code = published.bind(shop, kind_number(source.kind), source.shop, source.number).step();
        if (failed(code)) return error_here(code);
        if (code == SQLITE_ROW) return SubmitClaim::already_published;
    }
    // The time stored is the ledger's own now(); the sent_at in the caller's submit is not used.
    code = Statement(db_,
                     "INSERT INTO pending_submit (shop, source_kind, source_shop, source_number,"
                     " kind, target_number, outer_id, title, digest, sent_at)"
                     " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
               .bind(shop, kind_number(source.kind), source.shop, source.number,
                     static_cast<std::int64_t>(submit.kind), submit.target_number, submit.outer_id,
                     submit.title, submit.digest, now())
               .step();
    // The claim is reported after COMMIT has succeeded, so it is already in the file and visible
    // to other processes when the caller goes on to send.
    if (!failed(code)) code = transaction.commit();
    if (failed(code)) return error_here(code);
    return SubmitClaim::claimed;
}

LedgerResult<std::optional<PendingSubmit>> Ledger::find_pending(const std::string& shop,
                                                                const SourceItem& source) {
    // The answer holds for the moment of the query. To act on a source, use begin_submit, which
    // checks and claims in one step.
    std::lock_guard lock(mutex_);
    Statement row(db_, (std::string("SELECT ") + pending_columns +
                        " FROM pending_submit WHERE shop = ? AND source_kind = ?"
                        " AND source_shop = ? AND source_number = ?")
                           .c_str());
    const int code = row.bind(shop, kind_number(source.kind), source.shop, source.number).step();
    if (failed(code)) return error_here(code);
    if (code != SQLITE_ROW) return std::optional<PendingSubmit>();
    return std::optional<PendingSubmit>(pending_of(row));
}

LedgerResult<std::vector<PendingSubmit>> Ledger::pending_submits(const std::string& shop) {
    std::lock_guard lock(mutex_);
    // Oldest first; rowid settles the order of submits claimed within the same second.
    Statement rows(db_, (std::string("SELECT ") + pending_columns +
                         " FROM pending_submit WHERE shop = ? ORDER BY sent_at, rowid")
                            .c_str());
    rows.bind(shop);
    std::vector<PendingSubmit> submits;
    int code;
    while ((code = rows.step()) == SQLITE_ROW)
        submits.push_back(pending_of(rows));
    // The loop ends on SQLITE_DONE or on an error, and an error discards the rows gathered so far.
    if (failed(code)) return error_here(code);
    return submits;
}

// Settles a successful publish in four steps that stand or fall together: drop the old SKUs, write
// the item, write its new SKUs, remove the pending row. The source is thus never seen as both
// published and still pending because of a crash midway.
LedgerStatus Ledger::record_published(const std::string& shop, const PublishedItem& item) {
    std::lock_guard lock(mutex_);
    Transaction transaction(db_, Transaction::write);
    if (failed(transaction.begun())) return error_here(transaction.begun());
    const SourceItem& source = item.source;
    // Read once, so that the three times of a new row are equal.
    const std::int64_t moment = now();
    // The SKUs of the item the source had before, should the target differ.
    int code = Statement(db_,
                         "DELETE FROM sent_sku WHERE shop = ?1 AND target_number IN"
                         " (SELECT target_number FROM published_item WHERE shop = ?1"
                         " AND source_kind = ?2 AND source_shop = ?3 AND source_number = ?4)")
                   .bind(shop, kind_number(source.kind), source.shop, source.number)
                   .step();
    // Comes after the DELETE, which finds the old target number in the very row this overwrites.
    // On a repeat publication published_at is left out of the update: first published at 1000 and
    // again at 5000, the row keeps 1000 there and gets 5000 in updated_at and in_step_at.
    // skus_read goes back to 0 whatever the item says.
    if (!failed(code))
        code =
            Statement(db_,
                      "INSERT INTO published_item (shop, source_kind, source_shop,"
                      " source_number, source_modified, sent_digest, target_number,"
                      " target_outer_id, price, quantity, on_sale, delisted_by_program,"
                      " published_at, updated_at, in_step_at, skus_read)"
                      " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?13, ?13,"
                      " 0)"
                      " ON CONFLICT (shop, source_kind, source_shop, source_number) DO UPDATE SET"
                      " source_modified = ?5, sent_digest = ?6, target_number = ?7,"
                      " target_outer_id = ?8, price = ?9, quantity = ?10, on_sale = ?11,"
                      " delisted_by_program = ?12, updated_at = ?13, in_step_at = ?13,"
                      " skus_read = 0")
                .bind(shop, kind_number(source.kind), source.shop, source.number,
                      item.source_modified, item.sent_digest, item.target_number,
                      item.target_outer_id, item.sent.price, item.sent.quantity, item.sent.on_sale,
                      item.sent.delisted_by_program, moment)
                .step();
    if (!failed(code)) code = write_skus(db_, shop, item.target_number, item.sent.skus);
    // With no pending row this deletes nothing and still succeeds, so a publication can be
    // recorded without a claim.
    if (!failed(code))
        code = Statement(db_,
                         "DELETE FROM pending_submit WHERE shop = ? AND source_kind = ?"
                         " AND source_shop = ? AND source_number = ?")
                   .bind(shop, kind_number(source.kind), source.shop, source.number)
                   .step();
    if (!failed(code)) code = transaction.commit();
    if (failed(code)) return error_here(code);
    return Done{};
}

// Ends a claim without recording a publication, which lets begin_submit claim the source again.
// Clearing a source that has nothing pending is not an error.
LedgerStatus Ledger::clear_pending(const std::string& shop, const SourceItem& source) {
    std::lock_guard lock(mutex_);
    const int code = Statement(db_,
                               "DELETE FROM pending_submit WHERE shop = ? AND source_kind = ?"
                               " AND source_shop = ? AND source_number = ?")
                         .bind(shop, kind_number(source.kind), source.shop, source.number)
                         .step();
    if (failed(code)) return error_here(code);
    return Done{};
}

// Stores the state last sent to a target item that is already on record. in_step_at moves each
// time, while updated_at moves only along with a new digest.
LedgerStatus Ledger::record_sent(const std::string& shop, const std::string& target_number,
                                 const SentState& sent, const std::string& sent_digest) {
    std::lock_guard lock(mutex_);
    Transaction transaction(db_, Transaction::write);
    if (failed(transaction.begun())) return error_here(transaction.begun());
    const std::int64_t at = now();
    int code = Statement(db_,
                         "UPDATE published_item SET price = ?, quantity = ?, on_sale = ?,"
                         " delisted_by_program = ?, in_step_at = ?, skus_read = ?"
                         " WHERE shop = ? AND target_number = ?")
                   .bind(sent.price, sent.quantity, sent.on_sale, sent.delisted_by_program, at,
                         sent.skus_read, shop, target_number)
                   .step();
    if (failed(code)) return error_here(code);
    // SQLite counts the rows an UPDATE matched, even where the values stay the same, so 0 means
    // there is no such item. It has to be read before the next write changes the count.
    if (sqlite3_changes(db_) == 0)
        return LedgerError{LedgerFault::conflict, file_,
                           "no published item " + target_number + " in that shop"};
    // An empty digest means that no new content was sent: the stored digest and updated_at stay as
    // they are.
    if (!sent_digest.empty()) {
        code = Statement(db_,
                         "UPDATE published_item SET sent_digest = ?, updated_at = ?"
                         " WHERE shop = ? AND target_number = ?")
                   .bind(sent_digest, at, shop, target_number)
                   .step();
        if (failed(code)) return error_here(code);
    }
    // The list in sent replaces the recorded one entirely, so a caller changing one SKU still has
    // to pass them all.
    code = write_skus(db_, shop, target_number, sent.skus);
    if (!failed(code)) code = transaction.commit();
    if (failed(code)) return error_here(code);
    return Done{};
}

// ---- pictures --------------------------------------------------------------------

LedgerResult<std::optional<std::string>> Ledger::find_picture(const std::string& shop,
                                                              const std::string& md5) {
    std::lock_guard lock(mutex_);
    // The shop is part of the key: a picture uploaded for one shop is not found for another.
    Statement row(db_, "SELECT picture_path FROM uploaded_picture WHERE shop = ? AND md5 = ?");
    const int code = row.bind(shop, md5).step();
    if (failed(code)) return error_here(code);
    if (code != SQLITE_ROW) return std::optional<std::string>();
    return std::optional<std::string>(row.text(0));
}

// The first path recorded for a picture wins, and the caller should use the one returned. If one
// upload recorded "a" and a second one brings "b" with the same md5, the second gets "a" back.
LedgerResult<std::string> Ledger::record_picture(const std::string& shop, const std::string& md5,
                                                 const std::string& picture_path) {
    std::lock_guard lock(mutex_);
    Transaction transaction(db_, Transaction::write);
    if (failed(transaction.begun())) return error_here(transaction.begun());
    int code = Statement(db_,
                         "INSERT INTO uploaded_picture (shop, md5, picture_path, uploaded_at)"
                         " VALUES (?, ?, ?, ?) ON CONFLICT (shop, md5) DO NOTHING")
                   .bind(shop, md5, picture_path, now())
                   .step();
    if (failed(code)) return error_here(code);
    Statement kept(db_, "SELECT picture_path FROM uploaded_picture WHERE shop = ? AND md5 = ?");
    code = kept.bind(shop, md5).step();
    // The row must exist right after the insert, whether it was new or already there. SQLITE_DONE
    // is no failure code by itself, so its absence is reported as corruption.
    if (code != SQLITE_ROW) return error_here(code == SQLITE_DONE ? SQLITE_CORRUPT : code);
    std::string path = kept.text(0);
    code = transaction.commit();
    if (failed(code)) return error_here(code);
    return path;
}

// ---- the day's budget ------------------------------------------------------------

namespace {

// Today's row of the app: SQLITE_ROW with its count and mark, or SQLITE_DONE.
int read_day(sqlite3* db, const std::string& app_key, CallPermit& permit) {
    // permit.day has to be set by the caller first. Without a row the count and the mark keep the
    // values the permit was created with.
    Statement row(db, "SELECT calls, spent FROM daily_calls WHERE app_key = ? AND day = ?");
    const int code = row.bind(app_key, permit.day).step();
    if (code == SQLITE_ROW) {
        permit.calls_today = row.number(0);
        permit.day_spent = row.number(1) != 0;
    }
    return code;
}

}  // namespace

// Counts a call before it is made. Checking and adding under one write lock keeps processes that
// share the file from both taking the last call of the day.
LedgerResult<CallPermit> Ledger::take_call(const std::string& app_key,
                                           std::optional<std::int64_t> daily_calls) {
    std::lock_guard lock(mutex_);
    CallPermit permit;
    // Fixed before BEGIN, which may wait for a lock, so the row read and the row written are of
    // the same day even if midnight passes meanwhile.
    permit.day = beijing_day(now());
    Transaction transaction(db_, Transaction::write);
    if (failed(transaction.begun())) return error_here(transaction.begun());
    int code = read_day(db_, app_key, permit);
    if (failed(code)) return error_here(code);
    // Without a limit only the spent mark refuses. With a limit of 100, a count of 99 passes and
    // becomes 100, and the next call is refused with nothing written.
    if (permit.day_spent || (daily_calls && permit.calls_today >= *daily_calls)) return permit;
    // The day's first call creates the row with a count of 1; later ones add to it and leave the
    // spent mark alone.
    code = Statement(db_,
                     "INSERT INTO daily_calls (app_key, day, calls, spent) VALUES (?, ?, 1, 0)"
                     " ON CONFLICT (app_key, day) DO UPDATE SET calls = calls + 1")
               .bind(app_key, permit.day)
               .step();
    if (!failed(code)) code = transaction.commit();
    if (failed(code)) return error_here(code);
    // Set after the commit, so permission is not given for a call that was not counted. The count
    // is raised to match the row, this call included.
    permit.allowed = true;
    ++permit.calls_today;
    return permit;
}

// Makes take_call refuse for the rest of the Beijing day, whatever the count. The mark needs no
// clearing, since the next day has a row of its own. If no call was counted yet, the new row
// starts at 0; otherwise its count stays.
LedgerStatus Ledger::mark_day_spent(const std::string& app_key) {
    std::lock_guard lock(mutex_);
    const int code = Statement(db_,
                               "INSERT INTO daily_calls (app_key, day, calls, spent)"
                               " VALUES (?, ?, 0, 1)"
                               " ON CONFLICT (app_key, day) DO UPDATE SET spent = 1")
                         .bind(app_key, beijing_day(now()))
                         .step();
    if (failed(code)) return error_here(code);
    return Done{};
}

LedgerResult<CallPermit> Ledger::calls_today(const std::string& app_key,
                                             std::optional<std::int64_t> daily_calls) {
    std::lock_guard lock(mutex_);
    CallPermit permit;
    permit.day = beijing_day(now());
    const int code = read_day(db_, app_key, permit);
    if (failed(code)) return error_here(code);
    // The same test as in take_call, turned round, but nothing is reserved: another caller may
    // take the last call before this answer is used.
    permit.allowed = !permit.day_spent && (!daily_calls || permit.calls_today < *daily_calls);
    return permit;
}

}  // namespace corvena

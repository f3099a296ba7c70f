// The ledger: what this program has written into shops, kept in SQLite in
// "options/ledger.sqlite" of the program directory, so that no item is
// published twice, no picture uploaded twice, and no job writes into a shop
// whose token now belongs to another user. It also counts each app's calls
// per Beijing day against the day's budget.
//
// One Ledger holds one database connection, and every call takes the
// object's lock for the whole of its statements: the calls are few and
// short next to the network calls they record, SQLite lets one writer at a
// time in any case, and one connection means the threads of a job never
// wait on each other's file locks. Other processes (a second job, the
// window) have connections of their own; they wait for each other up to
// the busy wait. Safe from any thread.
//
// Crash safety: a rollback journal with full syncs, written in
// transactions; each write transaction takes the write lock at its start
// (BEGIN IMMEDIATE), so a count and its check, or a platform write's result
// and everything it changes, are one step for every process. The journal
// was chosen over write-ahead logging because it needs no shared memory
// file and works in any folder the program directory may be in (a network
// share, Wine); the ledger's writes are few. The file is its owner's alone
// (0600 on POSIX systems), and its journal takes the same rights.
//
// Every statement is prepared with its values bound: no outside text is
// ever part of the SQL.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ledger_error.h"
#include "ledger_records.h"

struct sqlite3;

namespace corvena {

// "<options folder>/ledger.sqlite"
std::string ledger_file(const std::string& options_folder);

struct LedgerOptions {
    // Seconds since 1970 (UTC); the system clock when empty.
    std::function<std::int64_t()> clock;
    // How long a call waits for another process's transaction.
    int busy_wait_ms = 10000;
    // Pages the file may grow to (0: no limit): lets a test fill the disk.
    std::int64_t page_limit = 0;
};

class Ledger {
  public:
    // Opens the ledger file, creating it (and its folder, one level) when
    // missing, and brings its tables to this version's.
    static LedgerResult<std::unique_ptr<Ledger>> open(const std::string& file,
                                                      LedgerOptions options = {});
    ~Ledger();
    Ledger(const Ledger&) = delete;
    Ledger& operator=(const Ledger&) = delete;

    const std::string& file() const { return file_; }

    // ---- shops ------------------------------------------------------------
    // Ties a nick to the user id its token belongs to, the first time; a
    // later check says whether the nick still has that user id (a job
    // refuses a target whose token now belongs to another).
    LedgerResult<ShopIdentity> check_shop(const std::string& nick, const std::string& user_id);
    LedgerResult<std::optional<std::string>> user_id_of(const std::string& nick);
    LedgerResult<std::optional<std::string>> nick_of(const std::string& user_id);

    // ---- published items (per target shop's user id) -----------------------
    LedgerResult<std::optional<PublishedItem>> find_published(const std::string& shop,
                                                              const SourceItem& source);
    // Every item of the shop, in the order they were published; with a
    // source shop, only the items read from it.
    struct SourceFilter {
        SourceKind kind;
        std::string shop;
    };
    LedgerResult<std::vector<PublishedItem>> published_items(
        const std::string& shop, const std::optional<SourceFilter>& from = std::nullopt);

    // Before a submit goes out: records it as pending, unless the item has
    // an unresolved submit already or (for a publish) is published.
    LedgerResult<SubmitClaim> begin_submit(const std::string& shop, const PendingSubmit& submit);
    LedgerResult<std::optional<PendingSubmit>> find_pending(const std::string& shop,
                                                            const SourceItem& source);
    LedgerResult<std::vector<PendingSubmit>> pending_submits(const std::string& shop);
    // A submit's result (its reply, or the item found in the shop when the
    // reply was lost): the item, what was sent, and the end of its pending
    // submit, in one transaction. An item already held is replaced (an
    // edit), keeping when it was first published.
    LedgerStatus record_published(const std::string& shop, const PublishedItem& item);
    // A pending submit the platform refused, or that the shop turned out
    // not to hold: nothing was written, so it may be sent again.
    LedgerStatus clear_pending(const std::string& shop, const SourceItem& source);
    // What a later write (stock, price, listing) sent to a target item, in
    // the same transaction as that write's result; a conflict when the
    // ledger holds no such item. A full edit gives `sent_digest` too (the
    // digest of what it sent, and its time as the item's last edit); ""
    // leaves both as they are.
    LedgerStatus record_sent(const std::string& shop, const std::string& target_number,
                             const SentState& sent, const std::string& sent_digest = {});

    // ---- pictures (per target shop) -----------------------------------------
    // The shop's address of a picture uploaded before, by the MD5 (hex) of
    // the bytes sent.
    LedgerResult<std::optional<std::string>> find_picture(const std::string& shop,
                                                          const std::string& md5);
    // Records an upload and gives the address the ledger keeps: the first
    // one recorded, when two uploads of one picture raced.
    LedgerResult<std::string> record_picture(const std::string& shop, const std::string& md5,
                                             const std::string& picture_path);

    // ---- the day's budget (per app key) -------------------------------------
    // "May I make one more call today?": counts the call and allows it
    // unless the app has made `daily_calls` calls this Beijing day (no
    // budget: always allowed, still counted) or the day is spent. The
    // count and its check are one step for every thread and process.
    LedgerResult<CallPermit> take_call(const std::string& app_key,
                                       std::optional<std::int64_t> daily_calls);
    // The platform's ban that lasts until midnight: today's calls are spent,
    // whatever the count says.
    LedgerStatus mark_day_spent(const std::string& app_key);
    // Today's count without counting: `allowed` says whether one more call
    // would be.
    LedgerResult<CallPermit> calls_today(const std::string& app_key,
                                         std::optional<std::int64_t> daily_calls);

  private:
    Ledger(std::string file, sqlite3* db, LedgerOptions options);
    std::int64_t now() const;

    class Transaction;
    LedgerError error_here(int code) const;  // under mutex_

    const std::string file_;
    const LedgerOptions options_;
    mutable std::mutex mutex_;
    sqlite3* db_;  // guarded by mutex_
};

}  // namespace corvena

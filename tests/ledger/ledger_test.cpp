// The ledger on real files: what it keeps reads back after reopening, each
// step of a submit, pictures once per shop, the shop's user id, hostile
// text kept byte for byte, and each kind of failure named with its file.
#include "ledger/ledger.h"

#include <sqlite3.h>

#include <string>

#include "ledger/sqlite_statement.h"
#include "ledger_fixture.h"
#include "util/file_io.h"

namespace corvena {
namespace {

using test::LedgerFile;

const std::string target = "2200001";  // the target shop's user id

// The middle field stays empty for pooled items, while the own-shop items below mostly fill it
// with "3300009".
SourceItem pooled(const std::string& number) {
    return {SourceKind::pooled_item_get, "", number};
}

// The digest and outer id are derived from the arguments, so a test can foretell them: source 100
// with target 900100 gives "OUT-100" and "digest-of-900100". The times are left unset, because the
// ledger stamps them from its own clock.
PublishedItem published(const SourceItem& source, const std::string& target_number) {
    PublishedItem item;
    item.source = source;
    item.source_modified = "2025-02-27 10:00:00";
    item.sent_digest = "digest-of-" + target_number;
    item.target_number = target_number;
    item.target_outer_id = "OUT-" + source.number;
    item.sent.price = "12.30";
    item.sent.quantity = 7;
    // The two SKU quantities, 3 and 4, add up to the item's 7, and the item's price is the lower
    // of the two SKU prices.
    item.sent.skus = {{"1627207:28341", "501", "", "12.30", 3},
                      {"1627207:28320", "502", "", "15.00", 4}};
    return item;
}

// Neither sent_at nor target_number is filled in: the ledger stamps the first, and a publish has
// no target number yet. An edit sets the number itself.
PendingSubmit submit_of(const SourceItem& source, SubmitKind kind = SubmitKind::publish) {
    PendingSubmit submit;
    submit.source = source;
    submit.kind = kind;
    submit.outer_id = "OUT-" + source.number;
    submit.title = "title of " + source.number;
    submit.digest = "d1";
    return submit;
}

// Runs constant SQL on the file through a connection of the test's own.
void run_sql(const std::string& file, const char* sql) {
    // A failed ASSERT here returns from this helper only; the calling test is marked as failed but
    // runs on.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    // The error text belongs to the connection, so it is read before the close below.
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

TEST_F(LedgerFile, PublishedItemsReadBackAfterReopening) {
    const SourceItem own{SourceKind::own_shop, "3300009", "600100"};
    {
        // The inner block ends this ledger before the next open, so what is checked afterwards can
        // only have come from the file.
        auto ledger = open();
        ASSERT_TRUE(ledger);
        ASSERT_TRUE(ledger->record_published(target, published(pooled("100"), "900100")).ok());
        // Moves the fixture's clock, which the ledger reads through the options' callback. The
        // minute also counts towards the 3660 seconds expected at the end of this test.
        clock += 60;
        ASSERT_TRUE(ledger->record_published(target, published(own, "900200")).ok());
    }
    auto ledger = open();
    ASSERT_TRUE(ledger);
    auto found = ledger->find_published(target, pooled("100"));
    ASSERT_TRUE(found.ok() && found.value());
    PublishedItem expected = published(pooled("100"), "900100");
    expected.published_at = expected.updated_at = expected.in_step_at = test::noon_in_beijing;
    EXPECT_EQ(found.value()->sent, expected.sent);
    EXPECT_EQ(found.value()->source, expected.source);
    EXPECT_EQ(found.value()->target_outer_id, "OUT-100");
    EXPECT_EQ(found.value()->published_at, test::noon_in_beijing);
    // A sync puts back on sale only what the program itself took off.
    EXPECT_FALSE(found.value()->sent.delisted_by_program);

    // The same number from another source, or in another shop, is another item.
    EXPECT_FALSE(ledger->find_published(target, {SourceKind::own_shop, "", "100"}).value());
    // The shop is part of an item's key, so the same source looked up under another shop finds
    // nothing.
    EXPECT_FALSE(ledger->find_published("2200002", pooled("100")).value());

    auto all = ledger->published_items(target);
    ASSERT_TRUE(all.ok());
    ASSERT_EQ(all.value().size(), 2u);
    EXPECT_EQ(all.value()[0].target_number, "900100");
    EXPECT_EQ(all.value()[1].target_number, "900200");
    // The filter narrows by kind and by the source's middle field together; of the two items held,
    // only the own-shop one matches.
    auto from_own =
        ledger->published_items(target, Ledger::SourceFilter{SourceKind::own_shop, "3300009"});
    ASSERT_TRUE(from_own.ok());
    ASSERT_EQ(from_own.value().size(), 1u);
    EXPECT_EQ(from_own.value()[0].source, own);
    EXPECT_EQ(from_own.value()[0].sent.skus.size(), 2u);

    // An edit replaces what was sent and keeps when it was first published.
    clock += 3600;
    // The source and target number are those of the item already held, so this replaces it instead
    // of adding a third. One SKU is dropped to show that the old SKU list is replaced and not
    // merged with the new one.
    PublishedItem edited = published(pooled("100"), "900100");
    edited.sent_digest = "d2";
    edited.sent.skus.pop_back();
    ASSERT_TRUE(ledger->record_published(target, edited).ok());
    const PublishedItem after = *ledger->find_published(target, pooled("100")).value();
    EXPECT_EQ(after.sent_digest, "d2");
    EXPECT_EQ(after.sent.skus, edited.sent.skus);
    EXPECT_EQ(after.published_at, test::noon_in_beijing);
    // 60 seconds before the second item plus 3600 before the edit make 3660, while published_at
    // stays at noon.
    EXPECT_EQ(after.updated_at, test::noon_in_beijing + 3660);
}

// Each step of a submit: claimed (pending), refused while pending, resolved
// by its result or cleared, and a publish refused once the item is held.
TEST_F(LedgerFile, ASubmitIsPendingUntilItsResultIsRecorded) {
    // Walks one item through its whole life on a single ledger. The order matters, because each
    // claim's answer depends on what the calls before it left behind.
    auto ledger = open();
    ASSERT_TRUE(ledger);
    const SourceItem item = pooled("100");
    EXPECT_EQ(ledger->begin_submit(target, submit_of(item)).value(), SubmitClaim::claimed);
    EXPECT_EQ(ledger->begin_submit(target, submit_of(item)).value(), SubmitClaim::already_pending);
    // The claim is held per item and not per kind of submit, so an edit cannot slip past a pending
    // publish.
    EXPECT_EQ(ledger->begin_submit(target, submit_of(item, SubmitKind::edit)).value(),
              SubmitClaim::already_pending);
    auto pending = ledger->find_pending(target, item);
    ASSERT_TRUE(pending.ok() && pending.value());
    EXPECT_EQ(pending.value()->title, "title of 100");
    // submit_of sets no time, so this value was stamped by the ledger from the test's clock.
    EXPECT_EQ(pending.value()->sent_at, test::noon_in_beijing);
    EXPECT_TRUE(ledger->pending_submits("2200002").value().empty()) << "another shop's";
    ASSERT_EQ(ledger->pending_submits(target).value().size(), 1u);

    // Refused by the platform, or not found in the shop: it may go again.
    ASSERT_TRUE(ledger->clear_pending(target, item).ok());
    EXPECT_FALSE(ledger->find_pending(target, item).value());
    // Clearing the mark does not count as publishing: the same publish is claimed anew and not
    // answered with already_published.
    EXPECT_EQ(ledger->begin_submit(target, submit_of(item)).value(), SubmitClaim::claimed);

    ASSERT_TRUE(ledger->record_published(target, published(item, "900100")).ok());
    EXPECT_FALSE(ledger->find_pending(target, item).value()) << "resolved with its result";
    EXPECT_EQ(ledger->begin_submit(target, submit_of(item)).value(),
              SubmitClaim::already_published);
    // A publish refused because the item is held must leave no pending mark, or the edit below
    // would be answered with already_pending.
    EXPECT_FALSE(ledger->find_pending(target, item).value());

    PendingSubmit edit = submit_of(item, SubmitKind::edit);
    edit.target_number = "900100";
    // Being published blocks only another publish; an edit of the held item can still be claimed.
    EXPECT_EQ(ledger->begin_submit(target, edit).value(), SubmitClaim::claimed);
    EXPECT_EQ(ledger->find_pending(target, item).value()->kind, SubmitKind::edit);
    EXPECT_EQ(ledger->find_pending(target, item).value()->target_number, "900100");
}

// One number of the file's columns read by the test's own connection.
std::int64_t number_in(const std::string& file, const char* sql) {
    // Starts at -1, which none of the expected numbers is. If the file does not open or the query
    // does not prepare, no row comes back and the -1 is returned, so the caller's comparison
    // fails.
    sqlite3* db = nullptr;
    std::int64_t number = -1;
    if (sqlite3_open(file.c_str(), &db) == SQLITE_OK) {
        sqlite3_stmt* row = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &row, nullptr);
        if (sqlite3_step(row) == SQLITE_ROW) number = sqlite3_column_int64(row, 0);
        sqlite3_finalize(row);
    }
    sqlite3_close(db);
    return number;
}

// The numbers the file keeps for kinds are its format: a later version
// reads files this one wrote.
TEST_F(LedgerFile, KindsAreStoredAsTheFileFormatNumbersThem) {
    // The numbers are read with plain SQL and not through the ledger, since a ledger that wrote
    // and read the same wrong number would still agree with itself.
    auto ledger = open();
    ASSERT_TRUE(ledger);
    const SourceItem own{SourceKind::own_shop, "3300009", "600100"};
    ASSERT_TRUE(ledger->record_published(target, published(own, "900100")).ok());
    ASSERT_TRUE(ledger->begin_submit(target, submit_of(own, SubmitKind::edit)).ok());
    // A second pending submit of the other source kind and the other submit kind, so that each of
    // the two rows can be picked out below by its source_kind.
    ASSERT_TRUE(ledger->begin_submit(target, submit_of(pooled("7"))).ok());
    // Only the own-shop item was published, so the table holds one row and the query needs no
    // condition.
    EXPECT_EQ(number_in(file(), "SELECT source_kind FROM published_item"), 2);
    EXPECT_EQ(number_in(file(), "SELECT kind FROM pending_submit WHERE source_kind = 2"), 2);
    EXPECT_EQ(number_in(file(), "SELECT kind FROM pending_submit WHERE source_kind = 1"), 1);
    EXPECT_EQ(number_in(file(), "PRAGMA user_version"), 2);
}

// A file of the first version (no skus_read) is brought up to date: its
// items read as not yet read back, and the mark is then kept.
TEST_F(LedgerFile, AFirstVersionFileGainsTheSkusReadMark) {
    {
        // This ledger is closed at the end of the block, before the test's own connection changes
        // the table underneath it.
        auto ledger = open();
        ASSERT_TRUE(ledger);
        ASSERT_TRUE(ledger->record_published(target, published(pooled("100"), "900100")).ok());
    }
    // Together with the version number set next, this turns a current file into one of the first
    // version. Both are needed: the number is what marks the file as old, and the column must be
    // gone for the upgrade to add it.
    run_sql(file(), "ALTER TABLE published_item DROP COLUMN skus_read");
    run_sql(file(), "PRAGMA user_version = 1");
    auto ledger = open();
    ASSERT_TRUE(ledger);
    EXPECT_EQ(number_in(file(), "PRAGMA user_version"), 2);
    // A copy: setting skus_read on it changes nothing in the file until record_sent is called.
    PublishedItem item = *ledger->find_published(target, pooled("100")).value();
    EXPECT_FALSE(item.sent.skus_read);
    item.sent.skus_read = true;
    // record_sent finds the item by its target number, not by its source.
    ASSERT_TRUE(ledger->record_sent(target, "900100", item.sent).ok());
    EXPECT_TRUE(ledger->find_published(target, pooled("100")).value()->sent.skus_read);
    // Published again (an update): its copy is to be read again.
    ASSERT_TRUE(ledger->record_published(target, published(pooled("100"), "900100")).ok());
    EXPECT_FALSE(ledger->find_published(target, pooled("100")).value()->sent.skus_read);
}

TEST_F(LedgerFile, WhatWasSentLaterIsRecordedForAHeldItemOnly) {
    auto ledger = open();
    ASSERT_TRUE(ledger);
    ASSERT_TRUE(ledger->record_published(target, published(pooled("100"), "900100")).ok());
    // Price, quantity, SKUs and marks are all changed from what published() sends, so a field that
    // record_sent left out would show in the comparison of the whole state.
    SentState sent;
    sent.price = "11.00";
    sent.quantity = 0;
    sent.on_sale = false;
    sent.delisted_by_program = true;
    sent.skus = {{"1627207:28341", "501", "70001", "11.00", 0}};
    sent.skus_read = true;
    // One day on, 86400 seconds, so that in_step_at, which moves, can be told from updated_at,
    // which must not.
    clock += 86400;
    ASSERT_TRUE(ledger->record_sent(target, "900100", sent).ok());
    const PublishedItem item = *ledger->find_published(target, pooled("100")).value();
    EXPECT_EQ(item.sent, sent);
    EXPECT_EQ(item.in_step_at, test::noon_in_beijing + 86400);
    EXPECT_EQ(item.updated_at, test::noon_in_beijing) << "no submit since";
    EXPECT_EQ(item.sent_digest, "digest-of-900100") << "kept without a full edit";
    // A full edit: its digest recorded, and its time as the last edit.
    clock += 60;
    // The optional last argument is what makes this a full edit: with a digest both the digest and
    // updated_at change, and without one, as above, neither does.
    ASSERT_TRUE(ledger->record_sent(target, "900100", sent, "d-edit").ok());
    const PublishedItem edited = *ledger->find_published(target, pooled("100")).value();
    EXPECT_EQ(edited.sent_digest, "d-edit");
    EXPECT_EQ(edited.updated_at, test::noon_in_beijing + 86400 + 60);

    // No item of this shop has the number 900999. The call fails with a conflict and does not
    // create an item that has no source.
    auto unknown = ledger->record_sent(target, "900999", sent);
    ASSERT_FALSE(unknown.ok());
    EXPECT_EQ(unknown.error().fault, LedgerFault::conflict);
    // Target numbers are looked up within one shop, so a number held by the first shop is unknown
    // in the second.
    EXPECT_FALSE(ledger->record_sent("2200002", "900100", sent).ok()) << "another shop's item";
}

TEST_F(LedgerFile, APictureIsKeptOncePerShop) {
    auto ledger = open();
    ASSERT_TRUE(ledger);
    const std::string md5 = "0cc175b9c0f1b6a831c399e269772661";
    EXPECT_FALSE(ledger->find_picture(target, md5).value());
    // record_picture returns the address that is held after the call, which need not be the one
    // passed in. A caller has to go on with the returned one.
    EXPECT_EQ(ledger->record_picture(target, md5, "https://img/first.jpg").value(),
              "https://img/first.jpg");
    // A second upload of the same bytes (two workers raced) keeps the first.
    EXPECT_EQ(ledger->record_picture(target, md5, "https://img/second.jpg").value(),
              "https://img/first.jpg");
    EXPECT_EQ(*ledger->find_picture(target, md5).value(), "https://img/first.jpg");
    // The key is the shop and the digest together, so the same bytes are recorded once more for
    // each shop.
    EXPECT_FALSE(ledger->find_picture("2200002", md5).value()) << "another shop uploads its own";
    EXPECT_EQ(ledger->record_picture("2200002", md5, "https://img/other.jpg").value(),
              "https://img/other.jpg");
}

TEST_F(LedgerFile, ANickKeepsTheUserIdItWasFirstSeenWith) {
    auto ledger = open();
    ASSERT_TRUE(ledger);
    EXPECT_FALSE(ledger->user_id_of("shop-b").value());
    // The first call stores the pair and later ones only compare with it: the same id gives same,
    // a different one other_user.
    EXPECT_EQ(ledger->check_shop("shop-b", target).value(), ShopIdentity::first_seen);
    EXPECT_EQ(ledger->check_shop("shop-b", target).value(), ShopIdentity::same);
    EXPECT_EQ(ledger->check_shop("shop-b", "2200999").value(), ShopIdentity::other_user);
    EXPECT_EQ(*ledger->user_id_of("shop-b").value(), target) << "the first stays";
    EXPECT_EQ(*ledger->nick_of(target).value(), "shop-b");
    // The id that did not match was not stored in either direction, so it leads to no nick.
    EXPECT_FALSE(ledger->nick_of("2200999").value());
}

// Quotes, SQL, every byte but NUL and a megabyte: kept exactly, and no text
// ever becomes part of a statement.
TEST_F(LedgerFile, HostileTextIsKeptByteForByte) {
    std::string every_byte;
    // Starts at 1 to leave NUL out. The counter is an int, since a char could not count up to 256
    // and the loop would not end.
    for (int c = 1; c < 256; ++c)
        every_byte += static_cast<char>(c);
    // In the long text "end" is a literal of its own: written straight after \xfe, its first
    // letter would be read as a further hex digit of the escape. The bytes before it are not valid
    // UTF-8.
    const std::string texts[] = {
        "'); DROP TABLE published_item; --",
        "\"quoted\" 'single' `back` \\ %s ? ?1 :name @x $y",
        every_byte,
        std::string(1 << 20, 'x') + "\xff\xfe" + "end",
        "\xb5\xea\xc6\xcc",  // GBK "店铺"
        "",
    };
    {
        auto ledger = open();
        ASSERT_TRUE(ledger);
        int n = 0;
        for (const std::string& text : texts) {
            // The index makes each number differ even where the text is empty: the last text, at
            // index 5, gives the number "5".
            const std::string number = text + std::to_string(n++);
            PublishedItem item = published({SourceKind::own_shop, text, number}, number);
            item.target_outer_id = item.source_modified = item.sent.price = text;
            item.sent.skus = {{text, text, text, text, 1}};
            // The text serves as the shop as well, so each text has a shop to itself, holding
            // exactly one item.
            ASSERT_TRUE(ledger->record_published(text, item).ok());
            ASSERT_EQ(ledger->check_shop(text, number).value(), ShopIdentity::first_seen);
            ASSERT_EQ(ledger->record_picture(text, number, text).value(), text);
            // The source number here is the text without its index, so this is a different item
            // from the one just published; for that one the claim would be refused as
            // already_published.
            PendingSubmit submit = submit_of({SourceKind::own_shop, text, text});
            submit.title = submit.outer_id = text;
            ASSERT_EQ(ledger->begin_submit(text, submit).value(), SubmitClaim::claimed);
        }
    }
    auto ledger = open();
    ASSERT_TRUE(ledger);
    // Counts from 0 again in the same order, so that each number is rebuilt exactly as it was
    // written.
    int n = 0;
    for (const std::string& text : texts) {
        const std::string number = text + std::to_string(n++);
        auto item = ledger->find_published(text, {SourceKind::own_shop, text, number});
        ASSERT_TRUE(item.ok() && item.value()) << n;
        EXPECT_TRUE(item.value()->target_outer_id == text && item.value()->sent.price == text &&
                    item.value()->target_number == number);
        ASSERT_EQ(item.value()->sent.skus.size(), 1u);
        EXPECT_EQ(item.value()->sent.skus[0], (SentSku{text, text, text, text, 1}));
        EXPECT_EQ(*ledger->user_id_of(text).value(), number);
        EXPECT_EQ(*ledger->nick_of(number).value(), text);
        EXPECT_EQ(*ledger->find_picture(text, number).value(), text);
        auto pending = ledger->find_pending(text, {SourceKind::own_shop, text, text});
        ASSERT_TRUE(pending.ok() && pending.value());
        EXPECT_TRUE(pending.value()->title == text && pending.value()->outer_id == text);
    }
    // The first text tries to drop this very table. Its shop still holds its one item, so the text
    // was stored and not run.
    EXPECT_EQ(ledger->published_items(texts[0]).value().size(), 1u) << "the table is still there";
}

// A value the database refuses fails its statement: it is never stored
// as NULL or cut.
TEST(SqliteStatement, AValueTheDatabaseRefusesFailsTheStatement) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    // Lowers the limit for this connection alone to 100 bytes, so the edge can be tried without a
    // huge string: 100 bytes still fit and 101 do not.
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, 100);
    {
        // The block ends the statements before the close, as sqlite3_close refuses a connection
        // that still has prepared statements.
        sqlite::Statement fits(db, "SELECT ?");
        ASSERT_EQ(fits.bind(std::string(100, 'x')).step(), SQLITE_ROW);
        EXPECT_EQ(fits.text(0), std::string(100, 'x'));
        sqlite::Statement too_long(db, "SELECT ?, ?");
        // The first value is refused and the second would bind without trouble. The step must
        // still report the first refusal, or the query would run with a NULL in its place.
        EXPECT_EQ(too_long.bind(std::string(101, 'x'), "short").step(), SQLITE_TOOBIG);
        sqlite::Statement wrong(db, "SELECT * FROM no_such_table");
        // The statement never compiled, and binding to it must not hide that: the step gives the
        // compile error, not one about the bind.
        EXPECT_EQ(wrong.bind("x").step(), SQLITE_ERROR);
    }
    sqlite3_close(db);
}

// A ledger's failures say which file and why.
TEST_F(LedgerFile, AFileThatIsNoDatabaseIsCorrupt) {
    // No ledger has been opened in this test, so the folder that is to hold the file has to be
    // made first.
    make_folder(folder.path() + "/options");
    ASSERT_TRUE(replace_whole_file(file(), std::string(4096, 'x')));
    // Ledger::open is called directly, since the fixture's open() counts a failure to open as a
    // failure of the test.
    auto opened = Ledger::open(file(), options());
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error().fault, LedgerFault::corrupt);
    EXPECT_EQ(opened.error().file, file());
    EXPECT_NE(ledger_error_text(opened.error()).find(file()), std::string::npos);
}

TEST_F(LedgerFile, AFileOfANewerVersionIsNotTouched) {
    // The returned ledger is destroyed at the end of this statement, so the file exists but is no
    // longer open when its version is changed.
    ASSERT_TRUE(open());
    run_sql(file(), "PRAGMA user_version = 99");
    auto opened = Ledger::open(file(), options());
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error().fault, LedgerFault::newer_schema);
}

TEST_F(LedgerFile, AFolderThatCannotHoldTheFileIsReported) {
    // A plain file takes the place of the folder, so neither the folder nor the ledger file in it
    // can be created.
    ASSERT_TRUE(replace_whole_file(folder.path() + "/options", "a file, not a folder"));
    auto opened = Ledger::open(file(), options());
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error().fault, LedgerFault::cannot_open);
    EXPECT_EQ(opened.error().file, file());
}

// Another program's transaction: the busy wait, then "locked"; the same
// call goes through once it has ended.
TEST_F(LedgerFile, ALedgerHeldTooLongByAnotherProgramIsLocked) {
    LedgerOptions short_wait = options();
    // Keeps the test short: each refused call waits up to 50 ms before it gives up.
    short_wait.busy_wait_ms = 50;
    auto ledger = open(short_wait);
    ASSERT_TRUE(ledger);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file().c_str(), &other), SQLITE_OK);
    // An exclusive transaction shuts out readers too, which the refused find_published below
    // depends on.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    auto refused = ledger->take_call("app", 10);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().fault, LedgerFault::locked);
    EXPECT_EQ(refused.error().file, file());
    EXPECT_FALSE(ledger->find_published(target, pooled("1")).ok()) << "reads wait too";
    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    EXPECT_TRUE(ledger->take_call("app", 10).ok());
    // Only the call that went through is counted; had the refused one left a trace, this would be
    // 2.
    EXPECT_EQ(ledger->calls_today("app", 10).value().calls_today, 1) << "the refusal took none";
}

// A full disk fails the write that needs the room, and leaves what was
// written before.
TEST_F(LedgerFile, AFullDiskFailsTheWriteAndKeepsTheRest) {
    LedgerOptions small = options();
    // Caps the size of the database in pages, which brings on the full-disk error without filling
    // a real disk.
    small.page_limit = 40;
    auto ledger = open(small);
    ASSERT_TRUE(ledger);
    ASSERT_TRUE(ledger->record_published(target, published(pooled("1"), "901")).ok());
    LedgerStatus status = Done{};
    // Starts at 1 for the small item recorded above, then grows only with writes that succeeded.
    std::size_t held = 1;
    // The bound only keeps the loop finite: if the cap never took hold, status would still be good
    // after the last round and the check below would fail.
    for (int n = 2; n < 500; ++n) {
        PublishedItem big = published(pooled(std::to_string(n)), std::to_string(n));
        big.sent_digest = std::string(2000, 'd');
        status = ledger->record_published(target, big);
        if (!status.ok()) break;
        ++held;
    }
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().fault, LedgerFault::disk_full);
    EXPECT_EQ(status.error().file, file());
    // Exactly the successful writes are there: the failed one left no part of its item behind and
    // took none of the earlier ones with it.
    EXPECT_EQ(ledger->published_items(target).value().size(), held);
    EXPECT_TRUE(ledger->find_published(target, pooled("1")).value());
}

TEST_F(LedgerFile, OneTargetItemCannotStandForTwoSources) {
    auto ledger = open();
    ASSERT_TRUE(ledger);
    // Leaves a pending submit for source 2, which a successful record_published would resolve; it
    // is the witness for the rollback below.
    ASSERT_TRUE(ledger->begin_submit(target, submit_of(pooled("2"))).ok());
    ASSERT_TRUE(ledger->record_published(target, published(pooled("1"), "900100")).ok());
    // Source 2 claims the target number that source 1 already holds in this shop. Only that number
    // clashes, as the two outer ids differ.
    auto second = ledger->record_published(target, published(pooled("2"), "900100"));
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error().fault, LedgerFault::conflict);
    // Storing the item and clearing its pending mark succeed or fail together. If the mark went
    // while the item was refused, the submit would be forgotten.
    EXPECT_TRUE(ledger->find_pending(target, pooled("2")).value()) << "rolled back whole";
    EXPECT_FALSE(ledger->find_published(target, pooled("2")).value());
}

}  // namespace
}  // namespace corvena

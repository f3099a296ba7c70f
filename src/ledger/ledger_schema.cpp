#include "ledger_schema.h"

#include <iterator>

#include "sqlite_statement.h"

namespace corvena::ledger_schema {

namespace {

// Version 1. Texts are stored as blobs (bytes as given); moments are
// seconds since 1970 (UTC); `shop` is the target shop's user id.
constexpr const char* version_1[] = {
    // The nick a token was issued for and the user id it belonged to.
    "CREATE TABLE shop_identity ("
    " nick BLOB PRIMARY KEY, user_id BLOB NOT NULL, first_seen INTEGER NOT NULL)",
    // A source item published into a shop, and what it was last sent.
    "CREATE TABLE published_item ("
    " shop BLOB NOT NULL, source_kind INTEGER NOT NULL, source_shop BLOB NOT NULL,"
    " source_number BLOB NOT NULL, source_modified BLOB NOT NULL, sent_digest BLOB NOT NULL,"
    " target_number BLOB NOT NULL, target_outer_id BLOB NOT NULL,"
    " price BLOB NOT NULL, quantity INTEGER NOT NULL, on_sale INTEGER NOT NULL,"
    " delisted_by_program INTEGER NOT NULL, published_at INTEGER NOT NULL,"
    " updated_at INTEGER NOT NULL, in_step_at INTEGER NOT NULL,"
    " PRIMARY KEY (shop, source_kind, source_shop, source_number),"
    " UNIQUE (shop, target_number))",
    // Its SKUs as last sent, in the order sent.
    "CREATE TABLE sent_sku ("
    " shop BLOB NOT NULL, target_number BLOB NOT NULL, position INTEGER NOT NULL,"
    " properties BLOB NOT NULL, source_sku_id BLOB NOT NULL, target_sku_id BLOB NOT NULL,"
    " price BLOB NOT NULL, quantity INTEGER NOT NULL,"
    " PRIMARY KEY (shop, target_number, position))",
    // Submits sent whose reply is not recorded.
    "CREATE TABLE pending_submit ("
    " shop BLOB NOT NULL, source_kind INTEGER NOT NULL, source_shop BLOB NOT NULL,"
    " source_number BLOB NOT NULL, kind INTEGER NOT NULL, target_number BLOB NOT NULL,"
    " outer_id BLOB NOT NULL, title BLOB NOT NULL, digest BLOB NOT NULL,"
    " sent_at INTEGER NOT NULL,"
    " PRIMARY KEY (shop, source_kind, source_shop, source_number))",
    // Pictures uploaded into a shop's picture space, by the MD5 of their bytes.
    "CREATE TABLE uploaded_picture ("
    " shop BLOB NOT NULL, md5 BLOB NOT NULL, picture_path BLOB NOT NULL,"
    " uploaded_at INTEGER NOT NULL, PRIMARY KEY (shop, md5))",
    // Each app's calls per Beijing day ("2025-03-01"); `spent`: the platform
    // banned the app until midnight.
    "CREATE TABLE daily_calls ("
    " app_key BLOB NOT NULL, day BLOB NOT NULL, calls INTEGER NOT NULL,"
    " spent INTEGER NOT NULL, PRIMARY KEY (app_key, day))",
    "PRAGMA user_version = 1",
};

// Version 2: whether the copy's SKUs were read from the shop since it was
// last published (or edited whole): a copy that has none is then not read
// again on every sync.
constexpr const char* version_2[] = {
    "ALTER TABLE published_item ADD COLUMN skus_read INTEGER NOT NULL DEFAULT 0",
    "PRAGMA user_version = 2",
};

struct Step {
    const char* const* statements;
    std::size_t count;
};

// steps[v] brings a file of version v to version v + 1.
constexpr Step steps[] = {
    {version_1, std::size(version_1)},
    {version_2, std::size(version_2)},
};
static_assert(std::size(steps) == current_version);

int run(sqlite3* db, const char* sql) {
    sqlite::Statement statement(db, sql);
    const int result = statement.step();
    return result == SQLITE_DONE || result == SQLITE_ROW ? SQLITE_OK : result;
}

int file_version(sqlite3* db, int& version) {
    sqlite::Statement statement(db, "PRAGMA user_version");
    const int result = statement.step();
    if (result != SQLITE_ROW) return result;
    version = static_cast<int>(statement.number(0));
    return SQLITE_OK;
}

}  // namespace

int bring_up_to_date(sqlite3* db, bool& newer) {
    newer = false;
    int version = 0;
    int result = file_version(db, version);
    if (result != SQLITE_OK || version == current_version) return result;
    // Another process may be doing the same: the version is read again
    // under the write lock.
    result = run(db, "BEGIN IMMEDIATE");
    if (result != SQLITE_OK) return result;
    result = file_version(db, version);
    if (result == SQLITE_OK && version > current_version) {
        newer = true;
        result = SQLITE_ERROR;
    }
    for (; result == SQLITE_OK && version < current_version; ++version)
        for (std::size_t i = 0; result == SQLITE_OK && i < steps[version].count; ++i)
            result = run(db, steps[version].statements[i]);
    if (result == SQLITE_OK) result = run(db, "COMMIT");
    if (result != SQLITE_OK) run(db, "ROLLBACK");
    return result;
}

}  // namespace corvena::ledger_schema

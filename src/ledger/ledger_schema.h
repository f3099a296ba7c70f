// The ledger's tables and how a file of an earlier version is brought to
// this version's: PRAGMA user_version counts the steps taken.
#pragma once

#include <sqlite3.h>

namespace corvena::ledger_schema {

// The version this program writes.
inline constexpr int current_version = 2;

// Runs the steps from the file's version to the current one in one write
// transaction. SQLITE_OK; SQLITE_ERROR with `newer` set for a file of a
// newer version; else the failing step's code.
int bring_up_to_date(sqlite3* db, bool& newer);

}  // namespace corvena::ledger_schema

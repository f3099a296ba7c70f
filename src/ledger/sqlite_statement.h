// The room's own thin owners of SQLite handles: a prepared statement whose
// values are bound (texts as byte strings, kept exactly), and the fault of
// a result code. Only the ledger's files include it.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "ledger_error.h"

namespace corvena::sqlite {

// One statement of constant SQL; the values come only through bind.
class Statement {
  public:
    Statement(sqlite3* db, const char* sql) {
        code_ = sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr);
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Binds the values in order, from the first parameter.
    template <typename... Values>
    Statement& bind(const Values&... values) {
        int index = 0;
        (bind_one(++index, values), ...);
        return *this;
    }

    // SQLITE_ROW, SQLITE_DONE or a failure: of the step, or of preparing or
    // binding, which the statement keeps until then.
    int step() { return code_ != SQLITE_OK ? code_ : sqlite3_step(statement_); }

    std::string text(int column) const {
        const void* bytes = sqlite3_column_blob(statement_, column);
        const int size = sqlite3_column_bytes(statement_, column);
        return bytes ? std::string(static_cast<const char*>(bytes), static_cast<std::size_t>(size))
                     : std::string();
    }
    std::int64_t number(int column) const { return sqlite3_column_int64(statement_, column); }

  private:
    // Texts go in as blobs: bytes are kept as given, whatever their encoding.
    void bind_one(int index, std::string_view text) {
        // A null pointer would bind NULL instead of an empty text.
        const char* bytes = text.data() ? text.data() : "";
        keep(sqlite3_bind_blob64(statement_, index, bytes, text.size(), SQLITE_TRANSIENT));
    }
    void bind_one(int index, const std::string& text) { bind_one(index, std::string_view(text)); }
    void bind_one(int index, const char* text) { bind_one(index, std::string_view(text)); }
    void bind_one(int index, std::int64_t number) {
        keep(sqlite3_bind_int64(statement_, index, number));
    }
    void bind_one(int index, int number) { bind_one(index, static_cast<std::int64_t>(number)); }
    void bind_one(int index, bool flag) { bind_one(index, std::int64_t{flag ? 1 : 0}); }
    void keep(int result) {
        if (code_ == SQLITE_OK) code_ = result;
    }

    sqlite3_stmt* statement_ = nullptr;
    int code_ = SQLITE_OK;
};

// What a result code means for the owner of the file.
LedgerFault fault_of(int code);

}  // namespace corvena::sqlite

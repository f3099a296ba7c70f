// What went wrong with the ledger file, as a value: the job that asked says
// which file and why, and decides whether to stop. Nothing throws out of
// the ledger room.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace corvena {

enum class LedgerFault {
    cannot_open,   // the file or its folder cannot be made or opened
    locked,        // another program held it longer than the busy wait
    corrupt,       // not a database, or a damaged one
    disk_full,     // the disk (or the file's size limit) is full
    read_only,     // the file or its folder refuses writes
    newer_schema,  // written by a newer version of this program
    conflict,      // the write contradicts what the ledger holds
    failed,        // any other failure of the database
};

struct LedgerError {
    LedgerFault fault = LedgerFault::failed;
    std::string file;    // native path of the ledger
    std::string detail;  // the database's own words (English), for the log
};

// One line for the log and the report (GBK): the cause, the file and the
// database's words, e.g. "发布记录文件已损坏：/home/o/options/ledger.sqlite（file is not a
// database）".
std::string ledger_error_text(const LedgerError& error);

// A value or the error that prevented it.
template <typename T>
class LedgerResult {
  public:
    LedgerResult(T value) : value_(std::move(value)) {}
    LedgerResult(LedgerError error) : error_(std::move(error)) {}

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    const T& value() const& { return *value_; }
    T& value() & { return *value_; }
    T&& value() && { return std::move(*value_); }
    const T* operator->() const { return &*value_; }
    T* operator->() { return &*value_; }
    // Only when !ok().
    const LedgerError& error() const { return error_; }

  private:
    std::optional<T> value_;
    LedgerError error_;
};

// A write that gives nothing back.
struct Done {};
using LedgerStatus = LedgerResult<Done>;

}  // namespace corvena

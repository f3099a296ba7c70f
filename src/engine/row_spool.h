// Where a job's rows wait for the package: in the journal, where each row
// is written as its item finishes (the job only remembers its place), or,
// for a job without a journal or after the journal failed, in memory. The
// package is written from here at the end, row by row, so that a job of any
// size holds no package text.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "util/file_result.h"

namespace corvena {

class RowSpool {
  public:
    // The journal (native path) that holds the rows added by place.
    void set_journal(std::string path) { journal_ = std::move(path); }
    void add_journal_row(std::string num_iid, std::uint64_t offset, std::size_t size);
    void add_memory_row(std::string num_iid, std::string row);

    std::size_t size() const { return places_.size(); }
    const std::string& item(std::size_t i) const { return places_[i].num_iid; }

    // Reads the rows back one by one, in their order; stops at the first
    // failure of `each` or of the journal's read.
    using Each = std::function<FileResult(std::size_t index, std::string_view row)>;
    FileResult read_all(const Each& each) const;

    // Reads single rows by index, keeping the journal open between reads.
    class Reader {
      public:
        explicit Reader(const RowSpool& spool) : spool_(spool) {}
        FileResult read(std::size_t index, std::string& row);

      private:
        const RowSpool& spool_;
        std::function<bool(std::uint64_t, std::string&)> journal_read_;
    };

  private:
    struct Place {
        std::string num_iid;
        std::uint64_t offset = 0;  // in the journal; or the index into memory_
        std::size_t size = 0;
        bool in_memory = false;
    };
    std::string journal_;
    std::vector<Place> places_;
    std::vector<std::string> memory_;
};

}  // namespace corvena

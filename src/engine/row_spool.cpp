/*
 * Keeps rows in the order they are added, either as an offset and size in the journal or as text
 * held in memory. The two add methods record a place for each row. Reader turns an index back into
 * text, and read_all drives one Reader over the whole list, handing each row to the callback.
 */
#include "row_spool.h"

#include <fstream>
#include <memory>

#include "util/file_io.h"

namespace corvena {

void RowSpool::add_journal_row(std::string num_iid, std::uint64_t offset, std::size_t size) {
    places_.push_back({std::move(num_iid), offset, size, false});
}

void RowSpool::add_memory_row(std::string num_iid, std::string row) {
    // The index is memory_.size() before the push, and row.size() must be read before the row is
    // moved away.
    places_.push_back({std::move(num_iid), memory_.size(), row.size(), true});
    memory_.push_back(std::move(row));
}

FileResult RowSpool::Reader::read(std::size_t index, std::string& row) {
    const Place& place = spool_.places_[index];
    if (place.in_memory) {
        row = spool_.memory_[place.offset];
        return {};
    }
    if (!journal_read_) {
        auto in =
            std::make_shared<std::ifstream>(file_system_path(spool_.journal_), std::ios::binary);
        // std::function needs a copyable callable, so the move-only stream is held by shared_ptr.
        journal_read_ = [in](std::uint64_t offset, std::string& bytes) {
            in->seekg(static_cast<std::streamoff>(offset));
            return static_cast<bool>(
                in->read(bytes.data(), static_cast<std::streamsize>(bytes.size())));
        };
    }
    row.resize(place.size);
    // A journal that lost its rows meanwhile is a failed read, never a short row.
    if (!journal_read_(place.offset, row)) return FileError{FileFailure::other, 0, spool_.journal_};
    return {};
}

FileResult RowSpool::read_all(const Each& each) const {
    Reader reader(*this);
    std::string row;
    for (std::size_t i = 0; i < places_.size(); ++i) {
        if (FileResult read = reader.read(i, row); !read) return read;
        if (FileResult done = each(i, row); !done) return done;
    }
    return {};
}

}  // namespace corvena

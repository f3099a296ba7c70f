/*
 * Writes a job's rows into a package through one PackageWriter. Without a merge layout the spool
 * is streamed straight to the writer. With one, the existing files are walked first and the
 * spooled rows that replaced nothing follow. The first failed read or write ends the work, and
 * finish runs only after all rows went in.
 */
#include "spooled_package.h"

#include <string_view>
#include <unordered_map>

#include "package_files.h"
#include "package_merge.h"
#include "util/file_io.h"

namespace corvena {

namespace {

// The existing files' rows, each replaced by the newest spooled row of its
// item (once: a second old row of an item already replaced goes), then the
// spooled rows of other items, each item's newest only.
FileResult merge_spooled(const RowSpool& spool, const std::string& save_path, int split,
                         PackageLayout layout, PackageWriter& out) {
    // The keys are views into the spool's own strings, so the spool must stay unchanged while this
    // map is used. Later rows overwrite earlier ones: items A, B, A give A=2 and B=1.
    std::unordered_map<std::string_view, std::size_t> latest;  // item number -> its last row
    for (std::size_t i = 0; i < spool.size(); ++i)
        latest[spool.item(i)] = i;
    std::vector<bool> placed(spool.size(), false);
    RowSpool::Reader spooled(spool);
    std::string row, replacement;
    for (const std::string& file : existing_package_files(save_path, split)) {
        PackageRowReader existing;
        FileError error;
        const std::string path = native_path(file);
        if (existing.open(path, &error) != PackageRowReader::Opened::package) return error;
        if (existing.layout() != layout) return FileError{FileFailure::other, 0, path};
        while (existing.next(row)) {
            const auto found = latest.find(row_item_number(row, layout));
            // Stays a success when neither branch below runs, which is how a repeated old row of a
            // replaced item is dropped without ending the merge.
            FileResult put;
            if (found == latest.end()) {
                put = out.put(row);
            } else if (!placed[found->second]) {
                placed[found->second] = true;
                if (FileResult read = spooled.read(found->second, replacement); !read) return read;
                put = out.put(replacement);
            }
            if (!put) return put;
        }
        // next() returns false at a failure as well as at the end, so this check keeps a half-read
        // file from passing as complete.
        if (existing.failed()) return FileError{FileFailure::other, 0, path};
    }
    for (std::size_t i = 0; i < spool.size(); ++i) {
        // Skips rows already used as replacements and those a later row of the same item
        // supersedes: with A, B, A, index 0 is passed over because A's latest is 2.
        if (placed[i] || latest[spool.item(i)] != i) continue;
        if (FileResult read = spooled.read(i, row); !read) return read;
        if (FileResult put = out.put(row); !put) return put;
    }
    return {};
}

}  // namespace

FileResult write_spooled_package(const RowSpool& spool, const std::string& save_path,
                                 PackageLayout header_layout, int split,
                                 PackageLayout merge_layout) {
    PackageWriter out(save_path, header_layout, split);
    const FileResult rows =
        merge_layout != PackageLayout::none
            ? merge_spooled(spool, save_path, split, merge_layout, out)
            : spool.read_all([&out](std::size_t, std::string_view row) { return out.put(row); });
    if (!rows) return rows;
    return out.finish();
}

}  // namespace corvena

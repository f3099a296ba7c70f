// The files of a data package: one file at the save path, or, split into
// parts of at most N items each, NAME-1.csv, NAME-2.csv, … beside it, each
// part with the layout's header lines. Written row by row as the rows come
// (never held whole), each file through a temporary file and a rename.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "settings/copy_settings.h"
#include "util/file_result.h"
#include "util/replacement_file.h"

namespace corvena {

// The path (GBK, as the save path) of part `number` (from 1): "D:/x/items.csv"
// gives "D:/x/items-1.csv"; a name without ".csv" gets "-1" at its end.
std::string package_part_path(const std::string& save_path, int number);

// The files of the package as they are on disk now (GBK paths): with
// `split` 0 the save path when it is there; otherwise the parts from 1
// for as long as they follow one another. When that form is not there, the
// other one, as a job with another split left the package.
std::vector<std::string> existing_package_files(const std::string& save_path, int split);

class PackageWriter {
  public:
    // `split` 0 writes one file, as a package always was.
    PackageWriter(std::string save_path, PackageLayout header_layout, int split);
    FileResult put(std::string_view row);
    // Writes what is left, then puts every file in its place (none before:
    // a merge reads the files it replaces until its last row); then removes
    // the files of an earlier package that are not this one's (its parts
    // beyond the last, or the one file or parts of another split), which an
    // importer would take as part of it.
    FileResult finish();

  private:
    FileResult start_file();
    FileResult flush();

    std::string save_path_;
    std::string header_;
    int split_;
    int part_ = 0;  // the part being written (0: none yet)
    int rows_in_part_ = 0;
    std::vector<std::string> file_paths_;  // native, by part
    std::vector<std::unique_ptr<ReplacementFile>> files_;
    std::string buffer_;
    FileResult failure_;
};

// Reads a package file's rows one by one, a buffer at a time: a row ends at
// a line end outside quotes (a description holds line breaks), as
// read_package_rows reads a whole file.
class PackageRowReader {
  public:
    enum class Opened { package, missing, unreadable, not_a_package };
    // `path` native. The layout is known once it opens as a package.
    Opened open(const std::string& path, FileError* error = nullptr);
    PackageLayout layout() const { return layout_; }
    // The next row (ending "\r\n"); false at the end, or when the read failed.
    bool next(std::string& row);
    bool failed() const { return failed_; }

  private:
    bool fill();
    struct Stream;
    std::shared_ptr<Stream> stream_;
    PackageLayout layout_ = PackageLayout::none;
    std::string buffer_;
    std::size_t start_ = 0;    // where the next row starts in buffer_
    std::size_t scanned_ = 0;  // bytes of buffer_ looked at for the row's end
    bool quoted_ = false;
    bool at_end_ = false;
    bool failed_ = false;
};

}  // namespace corvena

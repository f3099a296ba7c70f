// What a file operation gave: success, or the failure with its kind, the
// system's own error number and the path, so that whoever shows it can say
// which file and why.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace corvena {

enum class FileFailure {
    missing,        // the file, or a folder on its way, is not there
    access_denied,  // the system refused (rights, a read-only disk, a file in use)
    in_the_way,     // a file where a folder should be, or a folder where a file should be
    disk_full,      // no space left (or the quota is used up)
    other,
};

struct FileError {
    FileFailure kind = FileFailure::other;
    int system_error = 0;  // errno on POSIX systems, GetLastError() on Windows
    std::string path;      // native (UTF-8), as the operation was given it

    // The cause in the log's words (GBK): "磁盘已满，系统错误 28".
    std::string cause() const;
    // The cause in the full-width brackets that follow a message that names
    // the file already: "（磁盘已满，系统错误 28）".
    std::string bracketed_cause() const;
    // The file and the cause, for a message that does not name the file:
    // " /out/items.csv（磁盘已满，系统错误 28）".
    std::string file_and_cause() const;
};

// Success, or the FileError. Tests as a bool; error() only after a failure.
class FileResult {
  public:
    FileResult() = default;
    FileResult(FileError error) : error_(std::move(error)) {}  // NOLINT: a failure converts

    explicit operator bool() const { return !error_; }
    bool ok() const { return !error_; }
    const FileError& error() const { return *error_; }

  private:
    std::optional<FileError> error_;
};

// The kind of the system's error numbers, on this system.
FileFailure file_failure_of(int system_error);

}  // namespace corvena

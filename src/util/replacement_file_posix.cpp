// The POSIX side of replacement_file.h.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "replacement_file.h"
#include "temporary_name.h"
#include "write_fault.h"

namespace corvena {

namespace {

// Collects the data in a temporary file and renames it over the target once it is synced. open,
// write and commit share failure_, which tests true while nothing has gone wrong; a stored failure
// makes later writes return it until the next open. abandon is the common way out, for reopening,
// a failed commit and destruction.
FileError error_of(const std::string& path, int system_error) {
    return {file_failure_of(system_error), system_error, path};
}

}  // namespace

FileResult ReplacementFile::open(const std::string& path) {
    abandon();
    path_ = path;
    failure_ = {};
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The same folder keeps the rename within one file system; O_EXCL makes a taken name fail
        // instead of being reused.
        std::string name = path + ".tmp-" + temporary_suffix();
        // open itself, as file_io_posix.cpp does, so that ThreadSanitizer
        // sees the descriptor made.
        fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd_ >= 0) {
            temp_name_ = std::move(name);
            return {};
        }
        // Only a taken name is worth another try.
        if (errno != EEXIST) break;
    }
    failure_ = error_of(path, errno);
    return failure_;
}

FileResult ReplacementFile::write(std::string_view bytes) {
    if (!failure_) return failure_;
    if (fd_ < 0) return failure_ = error_of(path_, EBADF);
    // A planted fault allowing 3 of 10 bytes writes those 3, then reports a full disk below.
    const std::size_t allowed = WriteFault::bytes_allowed(path_, bytes.size());
    std::size_t written = 0;
    while (written < allowed) {
        const ssize_t n = ::write(fd_, bytes.data() + written, allowed - written);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return failure_ = error_of(path_, errno);
        if (n == 0) break;
        written += static_cast<std::size_t>(n);
    }
    if (written != bytes.size()) return failure_ = error_of(path_, ENOSPC);
    return {};
}

FileResult ReplacementFile::commit() {
    // Reached when nothing was opened, or after an earlier commit.
    if (failure_ && fd_ < 0) failure_ = error_of(path_, EBADF);
    int failure = 0;
    if (failure_) {
        // The file was created as 0600, private while incomplete; fchmod sets the final rights
        // regardless of the umask.
        if (::fchmod(fd_, 0644) != 0) failure = errno;
        // Synced before the rename, or a crash could leave the target's name on incomplete data.
        if (failure == 0 && ::fsync(fd_) != 0) failure = errno;
        if (::close(fd_) != 0 && failure == 0) failure = errno;
        fd_ = -1;
        // A planted refusal of the rename fails as a folder without write rights does.
        if (failure == 0 && !WriteFault::rename_allowed(path_)) failure = EACCES;
        if (failure == 0 && ::rename(temp_name_.c_str(), path_.c_str()) != 0) failure = errno;
        if (failure == 0) {
            // An empty name tells abandon that there is nothing left to remove.
            temp_name_.clear();
            return {};
        }
        failure_ = error_of(path_, failure);
    }
    abandon();
    return failure_;
}

void ReplacementFile::abandon() {
    // Descriptor and name are tested separately, because commit closes the file before a rename
    // that may fail.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_name_.empty()) ::unlink(temp_name_.c_str());
    temp_name_.clear();
}

}  // namespace corvena

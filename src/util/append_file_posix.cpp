#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "append_file.h"
#include "write_fault.h"

namespace corvena {

namespace {

FileError error_of(const std::string& path, int system_error) {
    return {file_failure_of(system_error), system_error, path};
}

}  // namespace

FileResult AppendFile::open(const std::string& path) {
    close();
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd_ < 0) return error_of(path, errno);
    path_ = path;
    return {};
}

bool AppendFile::is_open() const {
    return fd_ >= 0;
}

FileResult AppendFile::write(std::string_view bytes) {
    if (fd_ < 0) return error_of(path_, EBADF);
    const std::size_t allowed = WriteFault::bytes_allowed(path_, bytes.size());
    std::string_view left = bytes.substr(0, allowed);
    while (!left.empty()) {
        const ssize_t n = ::write(fd_, left.data(), left.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return error_of(path_, errno);
        if (n == 0) return error_of(path_, ENOSPC);
        left.remove_prefix(static_cast<std::size_t>(n));
    }
    if (allowed != bytes.size()) return error_of(path_, ENOSPC);
    return {};
}

bool AppendFile::sync() {
    return fd_ >= 0 && ::fsync(fd_) == 0;
}

void AppendFile::close() {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
}

}  // namespace corvena

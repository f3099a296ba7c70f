// The POSIX versions of the file-system edge of file_io.h.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "file_io.h"
#include "temporary_name.h"
#include "write_fault.h"

namespace corvena {

FileFailure file_failure_of(int system_error) {
    switch (system_error) {
        case ENOENT:
            return FileFailure::missing;
        case EACCES:
        case EPERM:
        case EROFS:
            return FileFailure::access_denied;
        case ENOTDIR:
        case EISDIR:
        case EEXIST:
            return FileFailure::in_the_way;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return FileFailure::disk_full;
        default:
            return FileFailure::other;
    }
}

namespace {

FileError error_of(const std::string& path, int system_error) {
    return {file_failure_of(system_error), system_error, path};
}

// `path` names the file the bytes are for, for a planted write fault, which
// fails as a full disk does. 0, or the errno of the failure.
int write_all(int fd, std::string_view bytes, std::string_view path) {
    const std::size_t allowed = WriteFault::bytes_allowed(path, bytes.size());
    std::size_t written = 0;
    while (written < allowed) {
        const ssize_t n = ::write(fd, bytes.data() + written, allowed - written);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return ENOSPC;
        written += static_cast<std::size_t>(n);
    }
    return allowed == bytes.size() ? 0 : ENOSPC;
}

}  // namespace

FileResult read_whole_file(const std::string& path, std::string& bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return error_of(path, errno);
    std::string data;
    char buffer[65536];
    int failure = 0;
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            failure = errno;
            break;
        }
        if (n == 0) break;
        data.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (failure != 0) return error_of(path, failure);
    bytes = std::move(data);
    return {};
}

namespace {

// Creates a new file named `stem` and a suffix of its own, exclusively, with
// owner-only access (open with O_CREAT | O_EXCL, as mkstemp does inside;
// open itself is used so that ThreadSanitizer sees a new descriptor made: it
// does not intercept mkstemp, and would take the number for a socket another
// thread closed earlier). The descriptor, or -1 with errno set.
int create_new_file(const std::string& stem, std::string& name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = stem + temporary_suffix();
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Writes the pieces to a temporary file beside `path` and renames it over
// `path`; the temporary file is removed when anything fails. With `sync`
// the data reaches the disk before the rename.
FileResult replace_file(const std::string& path, const std::vector<std::string_view>& pieces,
                        bool owner_only, bool sync) {
    std::string temp_name;
    const int fd = create_new_file(path + ".tmp-", temp_name);
    if (fd < 0) return error_of(path, errno);
    int failure = 0;
    for (std::string_view piece : pieces)
        if (failure == 0) failure = write_all(fd, piece, path);
    // The file was made owner-only; the finished file gets the usual rights
    // unless it holds secrets.
    if (failure == 0 && ::fchmod(fd, owner_only ? 0600 : 0644) != 0) failure = errno;
    if (failure == 0 && sync && ::fsync(fd) != 0) failure = errno;
    if (::close(fd) != 0 && failure == 0) failure = errno;
    // A planted refusal of the rename fails as a folder without write rights does.
    if (failure == 0 && !WriteFault::rename_allowed(path)) failure = EACCES;
    if (failure == 0 && ::rename(temp_name.c_str(), path.c_str()) != 0) failure = errno;
    if (failure == 0) return {};
    ::unlink(temp_name.c_str());
    return error_of(path, failure);
}

}  // namespace

FileResult replace_whole_file(const std::string& path,
                              const std::vector<std::string_view>& pieces) {
    return replace_file(path, pieces, false, true);
}

FileResult replace_private_file(const std::string& path, std::string_view bytes) {
    return replace_file(path, {bytes}, true, true);
}

FileResult write_whole_file(const std::string& path, std::string_view bytes) {
    return replace_file(path, {bytes}, false, false);
}

bool make_private_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // An existing file keeps its rights through open: they are set here.
    const bool ok = ::fchmod(fd, 0600) == 0;
    return (::close(fd) == 0) && ok;
}

FileResult make_folder(const std::string& path) {
    if (::mkdir(path.c_str(), 0755) == 0) return {};
    const int failure = errno;
    struct stat info {};
    if (failure == EEXIST && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return {};
    return error_of(path, failure);
}

FileResult folder_accepts_files(const std::string& folder) {
    std::string name = folder;
    if (!name.empty() && name.back() != '/') name += '/';
    const int fd = create_new_file(name + ".corvena-probe-", name);
    if (fd < 0) return error_of(folder, errno);
    ::close(fd);
    ::unlink(name.c_str());
    return {};
}

std::filesystem::path file_system_path(const std::string& path) {
    return std::filesystem::path(path);
}

std::string native_string(const std::filesystem::path& path) {
    return path.string();
}

}  // namespace corvena

// The POSIX versions of the file-system edge of file_io.h.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "file_io.h"

namespace corvena {

namespace {

bool write_all(int fd, std::string_view bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        written += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

bool read_whole_file(const std::string& path, std::string& bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::string data;
    char buffer[65536];
    bool ok = true;
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0) break;
        data.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (ok) bytes = std::move(data);
    return ok;
}

namespace {

// Writes the pieces to a temporary file beside `path` and renames it over
// `path`; the temporary file is removed when anything fails. With `sync`
// the data reaches the disk before the rename.
bool write_through_temporary(const std::string& path, const std::vector<std::string_view>& pieces,
                             bool sync) {
    // mkstemp creates the temporary file exclusively with owner-only access.
    std::vector<char> temp_name(path.begin(), path.end());
    const std::string_view suffix = ".tmp-XXXXXX";
    temp_name.insert(temp_name.end(), suffix.begin(), suffix.end());
    temp_name.push_back('\0');
    const int fd = ::mkstemp(temp_name.data());
    if (fd < 0) return false;
    bool ok = true;
    for (std::string_view piece : pieces)
        ok = ok && write_all(fd, piece);
    // mkstemp made the file owner-only; the finished file gets the usual rights.
    ok = ok && ::fchmod(fd, 0644) == 0;
    ok = ok && (!sync || ::fsync(fd) == 0);
    ok = (::close(fd) == 0) && ok;
    if (ok) ok = ::rename(temp_name.data(), path.c_str()) == 0;
    if (!ok) ::unlink(temp_name.data());
    return ok;
}

}  // namespace

bool replace_whole_file(const std::string& path, const std::vector<std::string_view>& pieces) {
    return write_through_temporary(path, pieces, true);
}

bool write_whole_file(const std::string& path, std::string_view bytes) {
    return write_through_temporary(path, {bytes}, false);
}

bool make_folder(const std::string& path) {
    if (::mkdir(path.c_str(), 0755) == 0) return true;
    struct stat info {};
    return errno == EEXIST && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool folder_accepts_files(const std::string& folder) {
    std::string name = folder;
    if (!name.empty() && name.back() != '/') name += '/';
    name += ".corvena-probe-XXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(name.c_str());
    return true;
}

std::filesystem::path file_system_path(const std::string& path) {
    return std::filesystem::path(path);
}

std::string native_string(const std::filesystem::path& path) {
    return path.string();
}

}  // namespace corvena

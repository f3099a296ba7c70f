#include "file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

namespace corvena {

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

bool replace_whole_file(const std::string& path, std::string_view bytes) {
    // mkstemp creates the temporary file exclusively with owner-only access.
    std::vector<char> temp_name(path.begin(), path.end());
    const std::string_view suffix = ".tmp-XXXXXX";
    temp_name.insert(temp_name.end(), suffix.begin(), suffix.end());
    temp_name.push_back('\0');
    const int fd = ::mkstemp(temp_name.data());
    if (fd < 0) return false;
    bool ok = true;
    std::size_t written = 0;
    while (ok && written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            ok = false;
        else
            written += static_cast<std::size_t>(n);
    }
    // mkstemp made the file owner-only; the finished file gets the usual rights.
    ok = ok && ::fchmod(fd, 0644) == 0;
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok) ok = ::rename(temp_name.data(), path.c_str()) == 0;
    if (!ok) ::unlink(temp_name.data());
    return ok;
}

}  // namespace corvena

// A file that only grows at its end, for a journal: each write reaches the
// system at once (so a crash of the program loses nothing written), and
// sync() makes what was written survive a power cut as well.
#pragma once

#include <string>
#include <string_view>

#include "file_result.h"

namespace corvena {

class AppendFile {
  public:
    AppendFile() = default;
    ~AppendFile() { close(); }
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    // Opens the file (its native path, UTF-8) for appending, creating it
    // when missing.
    FileResult open(const std::string& path);
    bool is_open() const;
    // A planted write fault (write_fault.h) fails as a full disk does.
    FileResult write(std::string_view bytes);
    bool sync();
    void close();

  private:
    std::string path_;  // for a planted write fault (write_fault.h)
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int fd_ = -1;
#endif
};

}  // namespace corvena

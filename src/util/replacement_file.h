// A file written piece by piece that takes its place whole or not at all:
// the pieces go to a temporary file beside the target ("NAME.tmp-XXXXXX"),
// which commit() syncs to the disk and renames over the target. A file
// never committed is removed, so that a failure leaves no half file. For
// files too large to be held whole in memory (a data package).
#pragma once

#include <string>
#include <string_view>

#include "file_result.h"

namespace corvena {

class ReplacementFile {
  public:
    ReplacementFile() = default;
    ~ReplacementFile() { abandon(); }
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Creates the temporary file for the target (its native path).
    FileResult open(const std::string& path);
    // After a failure every later write and the commit fail with the first
    // failure. A planted write fault (write_fault.h) fails as a full disk does.
    FileResult write(std::string_view bytes);
    // Syncs, closes and renames over the target.
    FileResult commit();
    // Closes and removes the temporary file; nothing once committed.
    void abandon();

  private:
    std::string path_;
    std::string temp_name_;  // native (UTF-8); "" when none is open
    FileResult failure_;
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int fd_ = -1;
#endif
};

}  // namespace corvena

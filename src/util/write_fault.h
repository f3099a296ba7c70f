// A write failure planted on purpose, for tests of what the program does when
// the disk fills or a finished file cannot be renamed into place. While a
// WriteFault lives, the writes of file_io.h and append_file.h to files whose
// path contains `path_part` fail as it says:
//
//   FaultAt::write   the files take `bytes_before_failure` bytes in all, then
//                    every write fails (a write that crosses the line puts
//                    its first part down, as a full disk does);
//   FaultAt::rename  replace_whole_file writes the temporary file whole, and
//                    its rename over the file fails.
//
// A replace_whole_file counts as a write to its target, whatever the name of
// its temporary file. One fault at a time, made before and ended after the
// writes it is meant for. Real runs never make one: the file functions then
// pay one atomic load per write.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

namespace corvena {

enum class FaultAt { write, rename };

class WriteFault {
  public:
    WriteFault(std::string path_part, FaultAt at, std::size_t bytes_before_failure = 0);
    ~WriteFault();
    WriteFault(const WriteFault&) = delete;
    WriteFault& operator=(const WriteFault&) = delete;

    // How many writes and renames it has failed so far.
    int failures() const;

    // For the file functions: how many of `size` bytes bound for `path` may be
    // written, and whether `path` may be renamed into place.
    static std::size_t bytes_allowed(std::string_view path, std::size_t size);
    static bool rename_allowed(std::string_view path);

  private:
    bool applies_to(std::string_view path) const;

    const std::string path_part_;
    const FaultAt at_;
    mutable std::mutex mutex_;
    std::size_t bytes_left_;  // guarded by mutex_
    int failures_ = 0;        // guarded by mutex_
};

}  // namespace corvena

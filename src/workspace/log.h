// The log the operator reads: whole GBK lines appended from any thread, never
// interleaved, never cleared.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace corvena {

class Log {
  public:
    using Observer = std::function<void(const std::string& line)>;

    // Appends the line as given (callers end it with "\r\n" where they must).
    void append(std::string line);
    // Appends the log time stamp followed by `message`.
    void stamped(std::string_view message);

    std::vector<std::string> lines() const;
    std::string text() const;

    // Called for each line, in the order of appending, while the log is
    // locked; an observer must not call back into the log.
    void set_observer(Observer observer);

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;  // guarded by mutex_
    Observer observer_;               // guarded by mutex_
};

}  // namespace corvena

// The log the operator reads: whole GBK lines appended from any thread, never
// interleaved, never cleared.
#pragma once

#include <cstdint>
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

    // Each observer is called for each line, in the order of appending,
    // while the log is locked: it only hands the line on (a window's queue,
    // a LogWriter), never waits for a disk or a terminal, and never calls
    // back into the log. Returns the number that removes it again.
    int add_observer(Observer observer);
    // Once this returns, the observer is no longer called.
    void remove_observer(int id);

  private:
    mutable std::mutex mutex_;
    // The lines packed into blocks of about a megabyte, each with where its
    // lines end: a job of many items logs millions of short lines, which as
    // strings of their own would cost twice their text. Guarded by mutex_.
    struct Block {
        std::string text;
        std::vector<std::uint32_t> ends;
    };
    std::vector<Block> blocks_;
    struct Subscriber {
        int id;
        Observer observer;
    };
    std::vector<Subscriber> observers_;  // guarded by mutex_
    int next_id_ = 1;                    // guarded by mutex_
};

}  // namespace corvena

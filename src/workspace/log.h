// The log the operator reads: whole GBK lines appended from any thread, never
// interleaved. Every line reaches the observers (the job's log file, the
// window's log box, a terminal); the log itself keeps only its newest lines
// for reading back, so that a job of many items does not hold its whole log
// (about ten lines an item) in memory to its end.
#pragma once

#include <cstdint>
#include <deque>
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

    // At least the newest `kept_bytes` of text are kept (whole lines, in
    // order; all of them while the log is shorter), at most a megabyte more.
    static constexpr std::size_t kept_bytes = 8u << 20;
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
    // The kept lines packed into blocks of about a megabyte, each with where
    // its lines end (short lines as strings of their own would cost twice
    // their text); the oldest block goes once the others hold kept_bytes.
    // Guarded by mutex_.
    struct Block {
        std::string text;
        std::vector<std::uint32_t> ends;
    };
    std::deque<Block> blocks_;
    std::size_t kept_text_ = 0;  // the blocks' text in all; guarded by mutex_
    struct Subscriber {
        int id;
        Observer observer;
    };
    std::vector<Subscriber> observers_;  // guarded by mutex_
    int next_id_ = 1;                    // guarded by mutex_
};

}  // namespace corvena

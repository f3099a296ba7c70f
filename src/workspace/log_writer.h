// Hands the log's lines to a sink (a file, a terminal) on a thread of its
// own, in the order they were appended: the observer only queues them under
// the log's lock, so that a worker that appends a line never waits for a
// disk or a terminal.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "log.h"

namespace corvena {

class LogWriter {
  public:
    // Gets whole lines (GBK), several at a time, on the writer's thread.
    using Sink = std::function<void(const std::string& lines)>;

    // Follows the log from now on. A held writer queues the lines and gives
    // the sink none until release().
    LogWriter(Log& log, Sink sink, bool held = false);
    ~LogWriter() { close(); }
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

    void release();
    // Stops following the log, gives the sink what is left (released or
    // not) and ends the thread. From any thread, any number of times.
    void close();

  private:
    void run();

    Log& log_;
    const Sink sink_;
    int subscription_ = 0;
    std::mutex close_mutex_;  // one close at a time joins the thread
    std::mutex mutex_;
    std::condition_variable wake_;
    std::string pending_;   // guarded by mutex_
    bool held_ = false;     // guarded by mutex_
    bool closing_ = false;  // guarded by mutex_
    std::thread thread_;
};

}  // namespace corvena

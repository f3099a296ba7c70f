// NAME.log beside the package: every log line from a job's start until its
// last worker has left, as UTF-8 text. The lines go to the file on a thread
// of its own (LogWriter), never while the log is locked; the file work
// happens outside this object's own lock too.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "util/append_file.h"
#include "workspace/log_writer.h"

namespace corvena {

class JobLog {
  public:
    JobLog() = default;
    ~JobLog() { close(); }
    JobLog(const JobLog&) = delete;
    JobLog& operator=(const JobLog&) = delete;

    // For a job about to start: proves the file (a native path) writable,
    // creating it when missing but leaving what it holds, and starts keeping
    // the log's lines. The failure says why it cannot be written.
    FileResult prepare(Log& log, const std::string& path);
    // The job has started: the file starts afresh with the lines kept since
    // prepare() and goes on with every new one.
    void begin();
    // The job was refused: the lines are dropped, and a file that prepare()
    // made is removed again, so that an earlier job's log stays as it was.
    void abandon();
    // Writes what is left and closes the file. From any thread, any number
    // of times; before begin() (a job that ended at once), begin() closes it.
    void close();

  private:
    // The writer, for the one caller that closes it (waiting first for
    // another caller's closing to end); null when there is none left.
    std::unique_ptr<LogWriter> take_writer(std::unique_lock<std::mutex>& lock);
    // That caller has closed the file.
    void closing_done();

    std::mutex mutex_;  // guards the state below, never held for file work
    std::condition_variable closed_;
    std::string path_;   // set by prepare(), read-only afterwards
    bool made_ = false;  // prepare() created the file
    bool begun_ = false;
    bool close_after_begin_ = false;
    bool closing_ = false;  // a caller has taken the writer and closes the file
    // Opened by begin() before the writer is released, closed by the caller
    // that took the writer; written by the writer's thread in between.
    AppendFile file_;
    std::unique_ptr<LogWriter> writer_;  // guarded by mutex_
};

}  // namespace corvena

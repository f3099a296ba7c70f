// NAME.log beside the package: every log line from a job's start until its
// last worker has left, as UTF-8 text. The lines go to the file on a thread
// of its own (LogWriter), never while the log is locked.
#pragma once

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
    // the log's lines. False when it cannot be written.
    bool prepare(Log& log, const std::string& path);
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
    std::mutex mutex_;  // one change at a time
    std::string path_;
    bool made_ = false;  // prepare() created the file
    bool begun_ = false;
    bool close_after_begin_ = false;
    // Opened by begin(); written by the writer's thread once released.
    AppendFile file_;
    std::unique_ptr<LogWriter> writer_;
};

}  // namespace corvena

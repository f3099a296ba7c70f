#include "job_log.h"

#include <filesystem>

#include "util/file_io.h"
#include "util/gbk_text.h"

namespace corvena {

bool JobLog::prepare(Log& log, const std::string& path) {
    std::lock_guard lock(mutex_);
    std::error_code error;
    made_ = !std::filesystem::exists(file_system_path(path), error);
    AppendFile probe;
    if (!probe.open(path)) return false;
    path_ = path;
    writer_ = std::make_unique<LogWriter>(
        log, [this](const std::string& lines) { file_.write(gbk_to_utf8(lines)); }, true);
    return true;
}

void JobLog::begin() {
    std::unique_lock lock(mutex_);
    begun_ = true;
    if (!writer_) return;
    // A failure here leaves the lines unwritten: the job has started, and
    // the window's log still shows them.
    if (replace_whole_file(path_, "")) file_.open(path_);
    writer_->release();
    if (!close_after_begin_) return;
    lock.unlock();
    close();
}

void JobLog::abandon() {
    std::lock_guard lock(mutex_);
    if (!writer_) return;
    writer_->close();  // the file is not open: the lines go nowhere
    writer_.reset();
    std::error_code ignored;
    if (made_) std::filesystem::remove(file_system_path(path_), ignored);
}

void JobLog::close() {
    std::lock_guard lock(mutex_);
    if (!writer_) return;
    if (!begun_) {
        close_after_begin_ = true;
        return;
    }
    writer_->close();
    writer_.reset();
    file_.close();
}

}  // namespace corvena

#include "job_log.h"

#include <filesystem>

#include "util/file_io.h"
#include "util/gbk_text.h"

namespace corvena {

FileResult JobLog::prepare(Log& log, const std::string& path) {
    std::error_code error;
    const bool made = !std::filesystem::exists(file_system_path(path), error);
    AppendFile probe;
    if (FileResult opened = probe.open(path); !opened) return opened;
    std::lock_guard lock(mutex_);
    made_ = made;
    path_ = path;
    writer_ = std::make_unique<LogWriter>(
        log, [this](const std::string& lines) { file_.write(gbk_to_utf8(lines)); }, true);
    return {};
}

void JobLog::begin() {
    std::string path;
    {
        std::lock_guard lock(mutex_);
        if (!writer_) {
            begun_ = true;
            return;
        }
        path = path_;
    }
    // Outside the lock: a close() meanwhile finds the job not begun and
    // leaves the closing to the end of this call. A failure here leaves the
    // lines unwritten: the job has started, and the window's log still
    // shows them.
    if (replace_whole_file(path, "")) file_.open(path);
    std::unique_lock lock(mutex_);
    begun_ = true;
    writer_->release();
    if (!close_after_begin_) return;
    lock.unlock();
    close();
}

std::unique_ptr<LogWriter> JobLog::take_writer(std::unique_lock<std::mutex>& lock) {
    // A second caller waits until the first has written and closed the file.
    closed_.wait(lock, [this] { return !closing_; });
    if (writer_) closing_ = true;
    return std::move(writer_);
}

void JobLog::closing_done() {
    {
        std::lock_guard lock(mutex_);
        closing_ = false;
    }
    closed_.notify_all();
}

namespace {

// Says the closing done however its caller leaves, so that no later caller
// waits for it forever.
template <typename Done>
struct WhenLeft {
    Done done;
    ~WhenLeft() { done(); }
};
template <typename Done>
WhenLeft(Done) -> WhenLeft<Done>;

}  // namespace

void JobLog::abandon() {
    std::unique_ptr<LogWriter> writer;
    bool made = false;
    {
        std::unique_lock lock(mutex_);
        writer = take_writer(lock);
        if (!writer) return;
        made = made_;
    }
    const WhenLeft done{[this] { closing_done(); }};
    writer->close();  // the file is not open: the lines go nowhere
    std::error_code ignored;
    if (made) std::filesystem::remove(file_system_path(path_), ignored);
}

void JobLog::close() {
    std::unique_ptr<LogWriter> writer;
    {
        std::unique_lock lock(mutex_);
        if (writer_ && !begun_) {
            close_after_begin_ = true;
            return;
        }
        writer = take_writer(lock);
        if (!writer) return;
    }
    const WhenLeft done{[this] { closing_done(); }};
    writer->close();
    file_.close();
}

}  // namespace corvena

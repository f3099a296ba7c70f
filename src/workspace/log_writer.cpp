/*
 * Gathers log lines in one string, which a thread swaps out and passes on in batches. The
 * observer, release() and close() change the state under mutex_, then wake it. Closing overrides a
 * hold.
 */
#include "log_writer.h"

#include <utility>

namespace corvena {

LogWriter::LogWriter(Log& log, Sink sink, bool held)
    : log_(log), sink_(std::move(sink)), held_(held) {
    thread_ = std::thread([this] { run(); });
    subscription_ = log_.add_observer([this](const std::string& line) {
        {
            std::lock_guard lock(mutex_);
            pending_ += line;
        }
        wake_.notify_one();
    });
}

void LogWriter::release() {
    {
        std::lock_guard lock(mutex_);
        held_ = false;
    }
    wake_.notify_one();
}

void LogWriter::close() {
    std::lock_guard closing(close_mutex_);
    if (!thread_.joinable()) return;
    // Comes before closing_ is set, so that no line can reach pending_ after run() has returned.
    log_.remove_observer(subscription_);
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
        held_ = false;
    }
    wake_.notify_one();
    thread_.join();
}

void LogWriter::run() {
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return closing_ || (!held_ && !pending_.empty()); });
        if (pending_.empty()) return;  // closing, and everything written
        const std::string lines = std::exchange(pending_, {});
        // Lines appended while the sink works land in the next batch.
        lock.unlock();
        sink_(lines);
        lock.lock();
    }
}

}  // namespace corvena

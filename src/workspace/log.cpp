#include "log.h"

#include "util/clock_text.h"

namespace corvena {

void Log::append(std::string line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
    if (observer_) observer_(lines_.back());
}

void Log::stamped(std::string_view message) {
    append(log_time_stamp() + std::string(message));
}

std::vector<std::string> Log::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

std::string Log::text() const {
    std::lock_guard lock(mutex_);
    std::string all;
    for (const std::string& line : lines_)
        all += line;
    return all;
}

void Log::set_observer(Observer observer) {
    std::lock_guard lock(mutex_);
    observer_ = std::move(observer);
}

}  // namespace corvena

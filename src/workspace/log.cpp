/*
 * Holds the log's lines in memory and passes each new one to the subscribers. append stores and
 * announces a line under one lock, so observers hear lines in the order they are kept, on the
 * appending thread.
 */
#include "log.h"

#include "util/clock_text.h"

namespace corvena {

void Log::append(std::string line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
    for (const Subscriber& subscriber : observers_)
        subscriber.observer(lines_.back());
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
    // No separator is added: the lines bring their own endings.
    for (const std::string& line : lines_)
        all += line;
    return all;
}

int Log::add_observer(Observer observer) {
    std::lock_guard lock(mutex_);
    observers_.push_back({next_id_, std::move(observer)});
    // The counter only moves up, so a removed observer's id is not handed out again.
    return next_id_++;
}

void Log::remove_observer(int id) {
    std::lock_guard lock(mutex_);
    std::erase_if(observers_, [id](const Subscriber& s) { return s.id == id; });
}

}  // namespace corvena

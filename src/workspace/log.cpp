#include "log.h"

#include <algorithm>

#include "util/clock_text.h"

namespace corvena {

namespace {

constexpr std::size_t block_bytes = 1 << 20;

}  // namespace

void Log::append(std::string line) {
    std::lock_guard lock(mutex_);
    if (blocks_.empty() || blocks_.back().text.size() + line.size() > block_bytes) {
        blocks_.emplace_back();
        blocks_.back().text.reserve(std::max(block_bytes, line.size()));
    }
    Block& block = blocks_.back();
    block.text += line;
    block.ends.push_back(static_cast<std::uint32_t>(block.text.size()));
    kept_text_ += line.size();
    while (kept_text_ - blocks_.front().text.size() >= kept_bytes) {
        kept_text_ -= blocks_.front().text.size();
        blocks_.pop_front();
    }
    for (const Subscriber& subscriber : observers_)
        subscriber.observer(line);
}

void Log::stamped(std::string_view message) {
    append(log_time_stamp() + std::string(message));
}

std::vector<std::string> Log::lines() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> lines;
    for (const Block& block : blocks_) {
        std::uint32_t start = 0;
        for (const std::uint32_t end : block.ends) {
            lines.emplace_back(block.text, start, end - start);
            start = end;
        }
    }
    return lines;
}

std::string Log::text() const {
    std::lock_guard lock(mutex_);
    std::string all;
    for (const Block& block : blocks_)
        all += block.text;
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

#include "console_observer.h"

#include <chrono>
#include <cstdio>

#include "util/gbk_text.h"

namespace corvena::cli {

void ConsoleObserver::show_message(const std::string& text, const std::string& title) {
    std::fprintf(stderr, "%s %s\n", gbk_to_utf8(title).c_str(), gbk_to_utf8(text).c_str());
}

void ConsoleObserver::show_completion(const CopyReport& report) {
    {
        std::lock_guard lock(mutex_);
        report_ = report;
    }
    completed_.notify_all();
}

std::optional<CopyReport> ConsoleObserver::wait_for_completion(int timeout_ms) {
    std::unique_lock lock(mutex_);
    completed_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                        [this] { return report_.has_value(); });
    return report_;
}

}  // namespace corvena::cli

// The copy job's window effects on a terminal: messages go to standard
// error, and the completion report is kept for the waiting main thread.
#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>

#include "engine/copy_job.h"

namespace corvena::cli {

class ConsoleObserver : public CopyObserver {
  public:
    void set_command_states(bool, bool, bool) override {}
    void set_pause_caption(const std::string&) override {}
    void show_message(const std::string& text, const std::string& title) override;
    void show_completion(const CopyReport& report) override;

    // Waits at most `timeout_ms` for the completion report.
    std::optional<CopyReport> wait_for_completion(int timeout_ms);

  private:
    std::mutex mutex_;
    std::condition_variable completed_;
    std::optional<CopyReport> report_;  // guarded by mutex_
};

}  // namespace corvena::cli

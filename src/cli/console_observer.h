// The copy job's window effects on a terminal: messages go to standard
// error; the completion report is kept for the waiting main thread.
#pragma once

#include "engine/completion_waiter.h"

namespace corvena::cli {

class ConsoleObserver : public CompletionWaiter {
  public:
    void show_message(const std::string& text, const std::string& title) override;
};

}  // namespace corvena::cli

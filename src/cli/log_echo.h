// The log's lines on standard output as well (--verbose).
#pragma once

#include <memory>

#include "workspace/log_writer.h"

namespace corvena::cli {

// Null without `verbose`. The lines are printed on a thread of their own,
// never while the log is locked; closing the writer prints what is left.
std::unique_ptr<LogWriter> echo_log(Log& log, bool verbose);

}  // namespace corvena::cli

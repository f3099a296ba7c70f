/*
 * Connects a log to standard output through a writer that turns its GBK lines into UTF-8.
 */
#include "log_echo.h"

#include <cstdio>

#include "util/gbk_text.h"

namespace corvena::cli {

std::unique_ptr<LogWriter> echo_log(Log& log, bool verbose) {
    if (!verbose) return nullptr;
    return std::make_unique<LogWriter>(
        log, [](const std::string& lines) { std::fputs(gbk_to_utf8(lines).c_str(), stdout); });
}

}  // namespace corvena::cli

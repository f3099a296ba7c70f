/*
 * Prints a message as one standard error line, title first, turned from GBK to UTF-8.
 */
#include "console_observer.h"

#include <cstdio>

#include "util/gbk_text.h"

namespace corvena::cli {

void ConsoleObserver::show_message(const std::string& text, const std::string& title) {
    std::fprintf(stderr, "%s %s\n", gbk_to_utf8(title).c_str(), gbk_to_utf8(text).c_str());
}

}  // namespace corvena::cli

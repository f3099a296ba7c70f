// One headless sync of a signed-in shop's published items, once or, with
// --watch, a round every few minutes until Ctrl-C or SIGTERM.
#pragma once

#include <string>

#include "publishing/sync_job.h"

namespace corvena::cli {

struct SyncRun {
    std::string program_directory;
    bool verbose = false;
    std::string to_shop;    // nick, UTF-8
    std::string from_shop;  // nick, UTF-8; empty: every source
    std::string out;        // NAME, UTF-8; empty: <home>/sync/<user id>
    SyncOptions options;
    double watch_minutes = 0;  // 0: one round
};

// Exit codes: 0 done (items may have failed: see the report; a watch ended
// by Ctrl-C or SIGTERM), 2 refused before any write, 3 no credentials,
// 4 the report could not be written, 5 stopped by the day's budget (one
// round), 130 stopped.
int run_sync(const SyncRun& run);

}  // namespace corvena::cli

// One headless collection: an address in one of the three modes, the rows
// it leads to, with progress on a terminal.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "settings/host_settings.h"
#include "workspace/workspace.h"

namespace corvena::cli {

struct CollectRun {
    std::string program_directory;  // where options/hosts.ini lives
    CollectionMode mode = CollectionMode::none;
    std::string address;   // GBK
    bool verbose = false;  // also print the log lines
    // Host settings for this run only (the demo's); none: options/hosts.ini.
    std::optional<HostSettings> hosts;
};

struct CollectResult {
    int exit_code = 0;  // 0, or 2 with `reason` when nothing was recognised
    std::string reason;
    std::vector<ItemRow> rows;
};

CollectResult run_collect(const CollectRun& run);

}  // namespace corvena::cli

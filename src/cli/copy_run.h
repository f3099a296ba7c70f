// One headless copy: an item list in, a data package out, with a progress
// bar on a terminal and the log written beside the package.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "settings/host_settings.h"
#include "workspace/item_list.h"

namespace corvena::cli {

struct CopyRun {
    std::string program_directory;  // where options/ lives
    // Host settings for this run only (the demo's); none: options/hosts.ini.
    std::optional<HostSettings> hosts;
    std::vector<ItemRow> rows;  // GBK texts
    std::string save_path;      // the package file (GBK), its name already checked
    std::string list_path;      // the list file read (file-system path), or ""
    bool verbose = false;       // also print the log lines
    // Settings put over the options file (the demo turns description
    // pictures on); empty leaves them as loaded.
    bool download_description = false;
    bool resume = false;  // continue from the journal beside the package
    bool merge = false;   // keep the rows of the existing package
    // A signed-in shop (nick, UTF-8) whose items are read with its token;
    // empty: the platform's item.get with the credential pool.
    std::string from_shop;
};

// Runs the job to its end (or to Ctrl-C, which stops it as the stop command
// does). Returns the process exit code; prints a one-line reason on failure.
int run_copy(const CopyRun& run);

}  // namespace corvena::cli

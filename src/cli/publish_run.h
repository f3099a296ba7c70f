// One headless publish job: an item list in, its items published into a
// signed-in shop, the job's files beside NAME.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "publishing/publish_job.h"
#include "settings/host_settings.h"
#include "workspace/item_list.h"

namespace corvena::cli {

struct PublishRun {
    std::string program_directory;
    // Host settings for this run only (the demo's); none: options/hosts.ini.
    std::optional<HostSettings> hosts;
    std::vector<ItemRow> rows;  // GBK texts
    std::string save_path;      // NAME.csv (GBK): names the job files
    std::string list_path;      // the list file read, or ""
    bool verbose = false;
    std::string to_shop;    // nick, UTF-8
    std::string from_shop;  // nick, UTF-8; empty: item.get
    PublishOptions options;
};

// Runs the job to its end (or Ctrl-C, which stops it; --resume goes on).
// Exit codes: 0 done (items may have failed: see the report), 2 refused
// before any write, 3 no credentials or a shop that must sign in again,
// 4 the report could not be written, 5 stopped by the day's budget,
// 130 stopped.
int run_publish(const PublishRun& run);

}  // namespace corvena::cli

#include "demo.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "collect_run.h"
#include "copy_run.h"
#include "session/demo_marketplace.h"
#include "util/file_io.h"
#include "util/gbk_text.h"
#include "util/system.h"
#include "workspace/package_location.h"

namespace corvena::cli {

int run_demo(int items, const std::string& home, bool verbose) {
    std::string folder = home;
    if (folder.empty()) {
        folder = sys::make_unique_folder("corvena-demo-");
        if (folder.empty()) {
            std::perror("corvena-cli: cannot make the demo folder");
            return 1;
        }
    } else if (!make_folder(folder)) {
        std::fprintf(stderr, "corvena-cli: cannot make the folder %s\n", folder.c_str());
        return 1;
    }
    if (!sys::is_absolute_path(folder)) {
        const std::string current = sys::current_folder();
        folder = (current.empty() ? std::string(".") : current) + path_separator + folder;
    }

    // Every shop gets `items` items, so that collecting the first shop
    // gives exactly that many rows.
    DemoMarketplace market(items);
    if (!market.write_hosts(folder)) {
        std::fprintf(stderr, "corvena-cli: cannot write %s/options/hosts.ini\n", folder.c_str());
        return 1;
    }
    std::printf("Sandbox marketplace on 127.0.0.1:%d; demo shop %s\n", market.port(),
                market.shop_address(0).c_str());

    CopyRun run;
    run.program_directory = folder;
    run.verbose = verbose;
    run.download_description = true;
    run.save_path = utf8_to_gbk(folder + path_separator + "package" + path_separator + "demo.csv");
    const CollectResult collected =
        run_collect({folder, CollectionMode::shop, market.shop_address(0), verbose});
    if (collected.exit_code != 0) {
        std::fprintf(stderr, "corvena-cli: %s\n", collected.reason.c_str());
        return collected.exit_code;
    }
    std::printf("Collected %zu items from the shop.\n", collected.rows.size());
    run.rows = collected.rows;
    return run_copy(run);
}

}  // namespace corvena::cli

#include "demo.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "copy_run.h"
#include "marketplace.h"
#include "util/file_io.h"
#include "util/gbk_text.h"

namespace corvena::cli {

int run_demo(int items, const std::string& home, bool verbose) {
    std::string folder = home;
    if (folder.empty()) {
        std::vector<char> name_template{'c', 'o', 'r', 'v', 'e', 'n', 'a', '-', 'd', 'e',
                                        'm', 'o', '-', 'X', 'X', 'X', 'X', 'X', 'X', '\0'};
        if (!::mkdtemp(name_template.data())) {
            std::perror("corvena-cli: cannot make the demo folder");
            return 1;
        }
        folder = name_template.data();
    } else if (!make_folder(folder)) {
        std::fprintf(stderr, "corvena-cli: cannot make the folder %s\n", folder.c_str());
        return 1;
    }
    if (folder[0] != '/') {
        char* current = ::getcwd(nullptr, 0);
        folder = std::string(current ? current : ".") + "/" + folder;
        std::free(current);
    }

    sandbox::SandboxOptions options;
    options.catalog.items = std::max(200, items * options.catalog.shops);
    sandbox::Marketplace market(options);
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
    run.save_path = utf8_to_gbk(folder + "/package/demo.csv");
    const sandbox::SandboxShop& shop = market.catalog().shops().at(0);
    for (int index : shop.items) {
        if (static_cast<int>(run.rows.size()) >= items) break;
        const sandbox::SandboxItem& item =
            market.catalog().items().at(static_cast<std::size_t>(index));
        ItemRow row;
        row[column_name] = item.title;
        row[column_price] = item.price;
        row[column_address] = market.item_address(index);
        row[column_id] = item.num_iid;
        run.rows.push_back(std::move(row));
    }
    return run_copy(run);
}

}  // namespace corvena::cli

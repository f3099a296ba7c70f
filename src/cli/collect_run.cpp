#include "collect_run.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "collect/collector.h"
#include "settings/host_settings.h"
#include "util/gbk_text.h"
#include "workspace/workspace.h"

namespace corvena::cli {

CollectResult run_collect(const CollectRun& run) {
    const HostSettings hosts = load_host_settings(run.program_directory);
    Workspace workspace;
    workspace.collection_mode.set(run.mode);
    std::string last_line;
    workspace.log.set_observer([&](const std::string& line) {
        last_line = line;
        if (run.verbose) std::fputs(gbk_to_utf8(line).c_str(), stdout);
    });

    CollectResult result;
    {
        Collector collector(workspace, {hosts.item_host, hosts.tmall_host});
        if (!collector.add_to_list(run.address)) {
            workspace.log.set_observer(nullptr);
            // The log's last line says why, after its time stamp.
            const std::string line = gbk_to_utf8(last_line);
            const std::size_t reason = line.find("  ");
            result.exit_code = 2;
            result.reason =
                reason == std::string::npos
                    ? "the address was not recognised"
                    : trim_text(line.substr(reason, line.find_last_not_of("\r\n") + 1 - reason));
            return result;
        }
        const bool terminal = ::isatty(STDERR_FILENO) && !run.verbose;
        while (true) {
            const ListPlan plan = collector.plan_progress();
            if (plan.pages_done >= plan.page_count) break;
            if (terminal)
                std::fprintf(stderr, "\rpages %d/%d  items %d   ", plan.pages_done, plan.page_count,
                             workspace.items.count());
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        collector.wait_for_readers();
        if (terminal) std::fputs("\n", stderr);
    }
    workspace.log.set_observer(nullptr);
    result.rows = workspace.items.rows();
    return result;
}

}  // namespace corvena::cli

/*
 * Runs one collection on a session of its own: sets the mode, hands the address to the collector,
 * waits for the end and returns the rows gathered in the workspace. An address that is not
 * recognised returns early with code 2 and a reason in UTF-8.
 */
#include "collect_run.h"

#include <chrono>
#include <cstdio>

#include "ca_file_warning.h"
#include "log_echo.h"
#include "session/session.h"
#include "util/gbk_text.h"
#include "util/system.h"

namespace corvena::cli {

CollectResult run_collect(const CollectRun& run) {
    Session session({run.program_directory, run.hosts, {}});
    warn_of_ca_file(session);
    Workspace& workspace = session.workspace();
    workspace.collection_mode = run.mode;
    std::unique_ptr<LogWriter> echo = echo_log(workspace.log, run.verbose);

    CollectResult result;
    Collector& collector = session.collector();
    const CollectOutcome outcome = collector.add_to_list(run.address);
    if (!outcome.recognised) {
        result.exit_code = 2;
        result.reason =
            outcome.reason.empty() ? "the address was not recognised" : gbk_to_utf8(outcome.reason);
        return result;
    }
    const bool terminal = sys::standard_error_is_terminal() && !run.verbose;
    // The collector says when its last page is done; a terminal's progress
    // line is drawn again five times a second meanwhile.
    const auto redraw = terminal ? std::chrono::milliseconds(200) : std::chrono::hours(24);
    while (!collector.wait_for_end(redraw)) {
        if (!terminal) continue;
        const ListPlan plan = collector.plan_progress();
        std::fprintf(stderr, "\rpages %d/%d  items %d   ", plan.pages_done, plan.page_count,
                     workspace.items.count());
    }
    // Comes before the log echo is closed and the rows are copied out.
    collector.wait_for_readers();
    if (terminal) std::fputs("\n", stderr);
    if (echo) echo->close();
    result.rows = workspace.items.rows();
    return result;
}

}  // namespace corvena::cli

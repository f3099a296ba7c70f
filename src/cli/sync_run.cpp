#include "sync_run.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <thread>

#include "ca_file_warning.h"
#include "credential_load.h"
#include "ledger/beijing_day.h"
#include "log_echo.h"
#include "session/session.h"
#include "util/file_io.h"
#include "util/gbk_text.h"

namespace corvena::cli {

namespace {

// Set by Ctrl-C or SIGTERM, read by the job's workers and the wait between
// rounds (lock-free: safe in a handler).
std::atomic<bool> interrupted{false};
void on_interrupt(int) {
    interrupted = true;
}

// Waits out the interval between rounds; false once interrupted.
bool wait_between_rounds(double minutes) {
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(static_cast<long long>(minutes * 60000));
    while (std::chrono::steady_clock::now() < end) {
        if (interrupted) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return !interrupted;
}

void print_round(const SyncReport& report, bool dry_run) {
    if (dry_run)
        std::printf("Checked %d items: %d would change, %d failed.\n", report.checked,
                    report.changed, report.failed);
    else
        std::printf(
            "Checked %d items: %d changed, %d updated, %d delisted, %d relisted, %d failed.\n",
            report.checked, report.changed, report.updated, report.delisted, report.relisted,
            report.failed);
    if (report.resumed > 0)
        std::printf("Resumed: %d items came from the journal of the earlier run.\n",
                    report.resumed);
    if (!report.failed_list.empty())
        std::printf("Failed items: %s\n", native_path(report.failed_list).c_str());
    if (!report.report_file.empty())
        std::printf("Report: %s\n", native_path(report.report_file).c_str());
    std::fflush(stdout);
}

}  // namespace

int run_sync(const SyncRun& run) {
    Session session({run.program_directory, {}, {}});
    session.load_options();
    if (const std::optional<RuleProblem> problem = session.settings().get().rules_problem) {
        std::fprintf(stderr, "corvena-cli: %s\n", gbk_to_utf8(rule_problem_text(*problem)).c_str());
        return 2;
    }
    warn_of_ca_file(session);
    if (!load_credentials(session)) return 3;
    std::unique_ptr<LogWriter> echo = echo_log(session.workspace().log, run.verbose);
    interrupted = false;
    std::signal(SIGINT, on_interrupt);
    std::signal(SIGTERM, on_interrupt);
    const bool watching = run.watch_minutes > 0;
    Session::SyncRequest request{utf8_to_gbk(run.to_shop), utf8_to_gbk(run.from_shop), run.options,
                                 utf8_to_gbk(run.out)};
    request.options.quiet = watching;
    // Unattended rounds always go on from a journal an earlier one left.
    request.options.resume = request.options.resume || watching;
    int status = 0;
    // The Beijing day on which a watch said that the day's calls are spent:
    // the rounds after it, stopped the same way, say it no more that day.
    std::string spent_said_on;
    for (int round = 1;; ++round) {
        const SyncReport report = session.sync(request, &interrupted);
        if (!report.refusal.empty()) {
            std::fprintf(stderr, "corvena-cli: %s\n", gbk_to_utf8(report.refusal).c_str());
            status = 2;
            break;
        }
        const bool spent = report.budget_spent || report.day_banned;
        const std::string today = beijing_day(static_cast<std::int64_t>(std::time(nullptr)));
        const bool said = spent && watching && spent_said_on == today;
        if (spent) spent_said_on = today;
        // Unattended rounds say something only when something changed.
        const bool news = report.changed + report.failed > 0 || (report.stopped && !said);
        if (!watching || news) {
            if (watching) std::printf("Round %d:\n", round);
            print_round(report, run.options.dry_run);
        }
        if (report.report_file.empty()) {
            std::fprintf(stderr, "corvena-cli: the report could not be written\n");
            status = 4;
            break;
        }
        if (spent) {
            if (!said)
                std::fprintf(stderr, "corvena-cli: %s; %d items were not synced. %s: %s\n",
                             report.budget_spent
                                 ? "the day's budget of calls ([LIMITS] daily_calls) is spent"
                                 : "the platform banned the app's calls until midnight "
                                   "Beijing time: the day's calls are spent",
                             report.not_done,
                             watching ? "The next Beijing day goes on where this stopped"
                                      : "Run again with --resume another day (Beijing time)",
                             native_path(report.journal).c_str());
            if (!watching) {
                status = 5;
                break;
            }
        } else if (report.stopped && !interrupted) {
            status = 130;
            break;
        }
        if (interrupted) {
            if (!watching) {
                std::fprintf(stderr, "corvena-cli: stopped; --resume continues from %s\n",
                             native_path(report.journal).c_str());
                status = report.stopped ? 130 : 0;
            }
            break;
        }
        if (!watching) break;
        if (!wait_between_rounds(run.watch_minutes)) break;
    }
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    if (echo) echo->close();
    if (watching && status == 0) std::printf("Watch ended.\n");
    return status;
}

}  // namespace corvena::cli

#include "publish_run.h"

#include <atomic>
#include <csignal>
#include <cstdio>

#include "credential_load.h"
#include "job_session.h"
#include "log_echo.h"
#include "session/session.h"
#include "util/file_io.h"
#include "util/gbk_text.h"

namespace corvena::cli {

namespace {

// Set by Ctrl-C, read by the job's workers (lock-free: safe in a handler).
std::atomic<bool> interrupted{false};
void on_interrupt(int) {
    interrupted = true;
}

}  // namespace

int run_publish(const PublishRun& run) {
    const std::unique_ptr<Session> started_session =
        start_job_session(run.program_directory, run.hosts, run.rows, run.save_path);
    if (!started_session) return 2;
    Session& session = *started_session;
    Workspace& workspace = session.workspace();
    if (!load_credentials(session)) return 3;
    std::unique_ptr<LogWriter> echo = echo_log(workspace.log, run.verbose);
    interrupted = false;
    std::signal(SIGINT, on_interrupt);
    const PublishReport report = session.publish(
        {utf8_to_gbk(run.to_shop), utf8_to_gbk(run.from_shop), run.options, run.list_path},
        &interrupted);
    std::signal(SIGINT, SIG_DFL);
    if (echo) echo->close();
    if (!report.refusal.empty()) {
        std::fprintf(stderr, "corvena-cli: %s\n", gbk_to_utf8(report.refusal).c_str());
        // The codes mean what they mean for copy.
        switch (report.refusal_kind) {
            case PublishRefusal::sign_in:
                return 3;
            case PublishRefusal::files:
                return 4;
            case PublishRefusal::none:
            case PublishRefusal::arguments:
                break;
        }
        return 2;
    }
    if (run.options.dry_run)
        std::printf("Checked %d items: %d would publish, %d with findings, %d skipped.\n",
                    report.total, report.would_publish, report.failed, report.skipped);
    else
        std::printf("Published %d of %d items (%d updated, %d skipped, %d failed).\n",
                    report.published, report.total, report.updated, report.skipped, report.failed);
    if (!run.options.dry_run)
        std::printf("Pictures: %d uploaded, %d already in the shop.\n", report.uploads,
                    report.pictures_reused);
    if (report.resumed > 0)
        std::printf("Resumed: %d items came from the journal of the earlier run.\n",
                    report.resumed);
    if (!report.failed_list.empty())
        std::printf("Failed items: %s\n", native_path(report.failed_list).c_str());
    if (!report.check_file.empty())
        std::printf("Broken rules: %s\n", native_path(report.check_file).c_str());
    std::printf("Log: %s\n", session.job_log_path().c_str());
    if (report.report_file.empty()) {
        std::fprintf(stderr, "corvena-cli: the report could not be written\n");
        return 4;
    }
    std::printf("Report: %s\n", native_path(report.report_file).c_str());
    if (report.budget_spent || report.day_banned) {
        std::fprintf(stderr,
                     "corvena-cli: %s; %d items were not published. Run again with --resume "
                     "another day (Beijing time): %s\n",
                     report.budget_spent
                         ? "the day's budget of calls ([LIMITS] daily_calls) is spent"
                         : "the platform banned the app's calls until midnight "
                           "Beijing time: the day's calls are spent",
                     report.not_done, native_path(report.journal).c_str());
        return 5;
    }
    if (report.stopped) {
        std::fprintf(stderr, "corvena-cli: stopped; --resume continues from %s\n",
                     native_path(report.journal).c_str());
        return 130;
    }
    if (report.failed_signed_out > 0) {
        std::fprintf(stderr,
                     "corvena-cli: the sign-in of the shop %s is no longer valid (the platform "
                     "said so during the job); %d items were not published. Sign in again with "
                     "corvena-cli shop add, then publish %s\n",
                     run.from_shop.c_str(), report.failed_signed_out,
                     native_path(report.failed_list).c_str());
        return 3;
    }
    return 0;
}

}  // namespace corvena::cli

/*
 * Runs one copy job from the command line and turns its outcome into an exit code. The list, the
 * credentials, the shop's sign-in and the journal are checked before the job starts; after that
 * the main thread only waits, draws progress and watches for Ctrl-C while workers copy. The
 * observer carries the completion report from the job to this thread. Code 2 means the job was
 * refused, 3 a credential or sign-in problem, 4 a log, start or package failure, and 130 an
 * interruption.
 */
#include "copy_run.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>

#include "console_observer.h"
#include "credential_load.h"
#include "engine/package_files.h"
#include "job_session.h"
#include "log_echo.h"
#include "session/job_progress.h"
#include "session/session.h"
#include "util/file_io.h"
#include "util/gbk_text.h"
#include "util/system.h"

namespace corvena::cli {

namespace {

// Set by the Ctrl-C handler, which runs on whichever thread the signal
// finds (a log writer's as often as the main one), and read by the main
// thread: a lock-free atomic is both safe in a handler and seen across
// threads, where a volatile sig_atomic_t is only the former.
std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);
// The first Ctrl-C stops the job (reads in flight end within a second); a
// second one ends the program at once. A stopped job writes no package, so
// no temporary file of one is left behind.
void on_interrupt(int) {
    // exchange returns the earlier value, so the first signal only sets the flag and the second
    // exits. _exit may be called in a signal handler, where exit may not; 130 is the shell's 128
    // plus SIGINT's 2.
    if (interrupted.exchange(true)) ::_exit(130);
}

// Redraws one line in place: the carriage return goes back to its start and the trailing spaces
// cover the remains of a longer one. With 45 of 60 items done after 30 seconds, 45 * 30 / 60 gives
// 22 marks and 8 dots, at 1.5 items/s. A total or a time of zero is kept out of the divisions.
void draw_progress(const CopyCommands::Progress& p, std::chrono::milliseconds elapsed) {
    constexpr int width = 30;
    const int filled = p.total > 0 ? p.done * width / p.total : 0;
    const double elapsed_seconds = std::chrono::duration<double>(elapsed).count();
    const double rate = elapsed_seconds > 0 ? p.done / elapsed_seconds : 0;
    const std::optional<std::chrono::milliseconds> remaining =
        remaining_time(p.total, p.done, elapsed);
    const std::string left = remaining ? duration_text(*remaining) : "--:--";
    std::fprintf(stderr, "\r[%s%s] %d/%d  ok %d  failed %d  %.1f items/s  left %s   ",
                 std::string(static_cast<std::size_t>(filled), '#').c_str(),
                 std::string(static_cast<std::size_t>(width - filled), '.').c_str(), p.done,
                 p.total, p.succeeded, p.done - p.succeeded, rate, left.c_str());
}

}  // namespace

int run_copy(const CopyRun& run) {
    const std::unique_ptr<Session> started_session =
        start_job_session(run.program_directory, run.hosts, run.rows, run.save_path);
    if (!started_session) return 2;
    Session& session = *started_session;
    Workspace& workspace = session.workspace();
    // A check without a start, so that an empty list or another refusal is reported before
    // credentials are loaded.
    const CopyStart checked = session.check_copy_job(run.list_path);
    if (checked.refusal == CopyStart::Refusal::empty_list) {
        std::fprintf(stderr, "corvena-cli: the item list holds no item\n");
        return 2;
    }
    if (!checked.started()) {
        std::fprintf(stderr, "corvena-cli: %s\n", gbk_to_utf8(checked.message).c_str());
        return 2;
    }
    if (!load_credentials(session)) return 3;

    // A shop that must sign in again is refused before any request.
    std::shared_ptr<const ItemSource> source;
    if (!run.from_shop.empty()) {
        std::string message;
        const std::optional<ShopAccess> access =
            session.shop_accounts().access(utf8_to_gbk(run.from_shop), message);
        if (!access) {
            std::fprintf(stderr, "corvena-cli: %s\n", gbk_to_utf8(message).c_str());
            return 3;
        }
        source = session.shop_accounts().item_source(*access);
    }

    // Can only switch the setting on; false keeps what the options file says.
    if (run.download_description)
        session.settings().update([](CopySettings& s) { s.download_description = true; });

    CopyCommands& commands = session.copy_commands();
    // Asked before `resume` is looked at, so a journal that belongs to another job stops the run
    // even with --resume.
    if (const std::string refusal = commands.other_jobs_journal(); !refusal.empty()) {
        std::fprintf(stderr, "corvena-cli: %s\n", gbk_to_utf8(refusal).c_str());
        return 2;
    }
    if (!run.resume && commands.journal_exists()) {
        // The earlier run's finished items are never thrown away unasked.
        std::fprintf(stderr,
                     "corvena-cli: an unfinished job's journal lies beside the package: %s\n"
                     "corvena-cli: --resume continues that job; remove the journal to start "
                     "afresh\n",
                     native_path(commands.journal_path()).c_str());
        return 2;
    }
    ConsoleObserver observer;
    // Set before the job starts, so that a quick job's report is not missed. The observer is a
    // local of this function, so every later return must first clear the pointer.
    session.set_copy_observer(&observer);
    std::unique_ptr<LogWriter> echo = echo_log(workspace.log, run.verbose);
    // Cleared before the handler is installed, or a Ctrl-C from an earlier run in this process
    // would stop this job at once.
    interrupted = false;
    std::signal(SIGINT, on_interrupt);
    const auto started = std::chrono::steady_clock::now();
    const std::string log_path = session.job_log_path();
    const CopyStart start = session.start_copy_job({run.resume, run.merge, source}, run.list_path);
    if (!start.started()) {
        session.set_copy_observer(nullptr);
        if (start.refusal == CopyStart::Refusal::log_not_writable)
            std::fprintf(stderr, "corvena-cli: cannot write the log %s\n", log_path.c_str());
        else
            std::fprintf(stderr, "corvena-cli: %s\n", gbk_to_utf8(start.message).c_str());
        return 4;
    }
    const bool terminal = sys::standard_error_is_terminal() && !run.verbose;
    CopyReport report;
    bool stop_asked = false;
    while (true) {
        // The short timeout is what lets this loop notice Ctrl-C and redraw the bar, about five
        // times a second.
        const std::vector<CopyReport> reports =
            observer.wait_for(1, std::chrono::milliseconds(200));
        if (!reports.empty()) {
            report = reports.front();
            break;
        }
        // stop_asked makes the stop a single request. When it is refused, the loop goes on waiting
        // for the report, without drawing progress.
        if (interrupted && !stop_asked) {
            stop_asked = true;
            // Too late once the last worker writes the package: its report follows.
            if (!commands.stop_copy_job()) continue;
            // Workers may still be using the observer, so they are waited for before it is taken
            // away.
            commands.wait_for_workers();
            session.set_copy_observer(nullptr);
            if (echo) echo->close();
            std::fprintf(stderr,
                         "\ncorvena-cli: stopped; no package was written (--resume continues "
                         "from %s)\n",
                         native_path(commands.journal_path()).c_str());
            std::signal(SIGINT, SIG_DFL);
            return 130;
        }
        if (terminal && !stop_asked)
            draw_progress(commands.progress(),
                          std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now() - started));
    }
    // The report can arrive while workers are still ending; they finish before the observer is
    // cleared and the echo closed.
    commands.wait_for_workers();
    session.set_copy_observer(nullptr);
    std::signal(SIGINT, SIG_DFL);
    if (terminal) std::fputs("\n", stderr);
    if (echo) echo->close();
    const std::string package = native_path(report.save_path);
    std::printf("Copied %d of %d items (%d failed).\n", report.succeeded, report.total,
                report.failed);
    if (report.resumed > 0)
        std::printf("Resumed: %d items came from the journal of the earlier run.\n",
                    report.resumed);
    if (!report.failed_list.empty())
        std::printf(
            "Failed items: %s (%d with no item in the reply, %d with an item number "
            "that is not a number, %d with every app credential rate-limited)\n",
            native_path(report.failed_list).c_str(), report.failed_no_item,
            report.failed_not_a_number, report.failed_rate_limited);
    if (report.failed_signed_out > 0)
        std::fprintf(stderr,
                     "corvena-cli: the sign-in of the shop %s is no longer valid (the platform "
                     "said so during the job); %d items were not read. Sign in again with "
                     "corvena-cli shop add, then copy %s\n",
                     run.from_shop.c_str(), report.failed_signed_out,
                     native_path(report.failed_list).c_str());
    if (report.check_findings > 0)
        std::printf("Pre-import check: %d findings, %d fixed: %s\n", report.check_findings,
                    report.check_fixes, native_path(report.check_file).c_str());
    if (report.items_with_failed_pictures > 0)
        std::printf("Pictures not written for %d items (see the log).\n",
                    report.items_with_failed_pictures);
    std::printf("Log: %s\n", log_path.c_str());
    // Tested after the counts and the lists are printed, so a failed write still tells what was
    // copied. It also outranks the sign-in code below: with both, the result is 4.
    if (!report.written) {
        std::fprintf(stderr, "corvena-cli: the package could not be written to %s\n",
                     package.c_str());
        return 4;
    }
    // No parts means a single file under the name asked for; otherwise the first and last part
    // names are shown, with the number of files.
    const std::string written =
        report.parts == 0 ? package
                          : native_path(package_part_path(report.save_path, 1)) + " ... " +
                                native_path(package_part_path(report.save_path, report.parts)) +
                                " (" + std::to_string(report.parts) + " files)";
    std::printf("Package: %s\nPictures: %s\n", written.c_str(),
                native_path(workspace.package.package_folder()).c_str());
    // Code 3 here comes with a package that was written, but lacks the items left unread when the
    // sign-in ended.
    return report.failed_signed_out > 0 ? 3 : 0;
}

}  // namespace corvena::cli

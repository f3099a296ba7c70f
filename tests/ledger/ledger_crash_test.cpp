// A job killed at any moment leaves a ledger that opens and says, for every
// item, either that it was published or that its submit is pending, never
// both and never neither; and the file is its owner's alone, seen from
// outside.
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "ledger_fixture.h"
#include "util/file_io.h"

namespace corvena {
namespace {

using test::LedgerFile;

const std::string target = "2200001";

SourceItem item(int n) {
    return {SourceKind::pooled_item_get, "", std::to_string(n)};
}

// In a child process: publishes items 0, 1, 2, ... one after another (a
// pending submit, then its result), telling the parent through `report`
// after each step, until it is killed; with `stop_after_pending`, it waits
// to be killed after the first pending submit of item `stop_after_pending`.
[[noreturn]] void publish_until_killed(const std::string& file, int report,
                                       int stop_after_pending) {
    auto opened = Ledger::open(file);
    if (!opened.ok()) _exit(3);
    Ledger& ledger = *opened.value();
    for (int n = 0;; ++n) {
        PendingSubmit submit;
        submit.source = item(n);
        submit.outer_id = "OUT-" + std::to_string(n);
        if (!ledger.begin_submit(target, submit).ok()) _exit(4);
        if (n == stop_after_pending) {
            const char pending = 'p';
            if (::write(report, &pending, 1) != 1) _exit(5);
            while (true)
                ::pause();
        }
        PublishedItem published;
        published.source = item(n);
        published.target_number = "9" + std::to_string(n);
        published.sent.skus = {{"1:1", "", "", "1.00", 1}, {"1:2", "", "", "2.00", 2}};
        if (!ledger.record_published(target, published).ok()) _exit(6);
        const char done = 'd';
        if (::write(report, &done, 1) != 1) _exit(7);
    }
}

// Starts the child, reads `steps` reports and kills it with SIGKILL.
void kill_after(const std::string& file, int steps, int stop_after_pending) {
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipe_ends[0]);
        publish_until_killed(file, pipe_ends[1], stop_after_pending);
    }
    ::close(pipe_ends[1]);
    char step = 0;
    for (int n = 0; n < steps; ++n)
        ASSERT_EQ(::read(pipe_ends[0], &step, 1), 1) << "the child ended early";
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    ::close(pipe_ends[0]);
}

std::string integrity(const std::string& file) {
    sqlite3* db = nullptr;
    std::string answer = "cannot open";
    if (sqlite3_open(file.c_str(), &db) == SQLITE_OK) {
        sqlite3_stmt* check = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr);
        if (sqlite3_step(check) == SQLITE_ROW)
            answer = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
        sqlite3_finalize(check);
    }
    sqlite3_close(db);
    return answer;
}

TEST_F(LedgerFile, AJobKilledAfterASubmitWentOutLeavesItPending) {
    ASSERT_TRUE(open());
    kill_after(file(), 4, 3);  // items 0 to 2 published, item 3 sent
    EXPECT_EQ(integrity(file()), "ok");
    auto ledger = open();
    ASSERT_TRUE(ledger);
    EXPECT_EQ(ledger->published_items(target).value().size(), 3u);
    auto pending = ledger->pending_submits(target);
    ASSERT_TRUE(pending.ok());
    ASSERT_EQ(pending.value().size(), 1u);
    EXPECT_EQ(pending.value()[0].source, item(3));
    EXPECT_EQ(pending.value()[0].outer_id, "OUT-3");
    EXPECT_FALSE(ledger->find_published(target, item(3)).value());
    PendingSubmit again;
    again.source = item(3);
    EXPECT_EQ(ledger->begin_submit(target, again).value(), SubmitClaim::already_pending)
        << "looked up before it is sent again";
}

// Killed wherever it happens to be, mid-transaction included.
TEST_F(LedgerFile, AJobKilledAnywhereLeavesEachItemPublishedOrPending) {
    ASSERT_TRUE(open());
    kill_after(file(), 40, -1);
    EXPECT_EQ(integrity(file()), "ok");
    auto ledger = open();
    ASSERT_TRUE(ledger);
    const auto published = ledger->published_items(target);
    const auto pending = ledger->pending_submits(target);
    ASSERT_TRUE(published.ok() && pending.ok());
    const std::size_t held = published.value().size();
    ASSERT_GE(held, 40u);
    ASSERT_LE(pending.value().size(), 1u);
    for (std::size_t n = 0; n < held; ++n) {
        EXPECT_EQ(published.value()[n].source, item(static_cast<int>(n)));
        EXPECT_EQ(published.value()[n].sent.skus.size(), 2u) << "the item and its SKUs together";
        EXPECT_FALSE(ledger->find_pending(target, item(static_cast<int>(n))).value());
    }
    if (!pending.value().empty()) {
        EXPECT_EQ(pending.value()[0].source, item(static_cast<int>(held)));
    }
}

mode_t mode_of(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Whatever the umask, and for a file an earlier run left open to all; the
// journal of a write under way takes the same rights.
TEST_F(LedgerFile, TheFileAndItsJournalAreTheOwnersAlone) {
    const mode_t saved = ::umask(0);
    ASSERT_TRUE(open());
    EXPECT_EQ(mode_of(file()), 0600u);
    ASSERT_EQ(::chmod(file().c_str(), 0644), 0);
    ::umask(022);
    ASSERT_TRUE(open());
    EXPECT_EQ(mode_of(file()), 0600u);

    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(file().c_str(), &writer), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(writer, "BEGIN IMMEDIATE; INSERT INTO daily_calls VALUES ('a', 'b', 1, 0);",
                     nullptr, nullptr, nullptr),
        SQLITE_OK);
    EXPECT_EQ(mode_of(file() + "-journal"), 0600u);
    sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(writer);
    ::umask(saved);
}

}  // namespace
}  // namespace corvena

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "support/gbk_literal.h"
#include "workspace/log_writer.h"
#include "workspace/workspace.h"

namespace corvena {
namespace {

// The base name ends at the first dot of the file name, so "items.v2.csv" gives "items", while a
// dot in a directory such as "/my.shop/" does not count. The directory keeps its trailing slash,
// which lets the folder be a plain joining of the two.
TEST(PackageLocation, DirectoryBaseNameAndFolder) {
    struct Case {
        const char* save_path;
        const char* directory;
        const char* base_name;
    } cases[] = {
        {"/shop/items.csv", "/shop/", "items"},
        {"/shop/items.v2.csv", "/shop/", "items"},
        {"/my.shop/items", "/my.shop/", "items"},
        {"items.csv", "", "items"},
        {"/shop/.csv", "/shop/", ""},
    };
    for (const Case& c : cases) {
        PackageLocation location;
        location.set_save_path(c.save_path);
        EXPECT_EQ(location.package_directory(), c.directory) << c.save_path;
        EXPECT_EQ(location.base_name(), c.base_name) << c.save_path;
        EXPECT_EQ(location.package_folder(), std::string(c.directory) + c.base_name);
    }
}

TEST(ItemList, FindsNamesRegardlessOfCaseAndReportsChanges) {
    ItemList list;
    std::vector<ItemListChange> changes;
    list.set_observer([&](const ItemListChange& change) { changes.push_back(change); });
    list.append({"Shirt", "1.00", "http://a", "1"});
    list.append({test::gbk("衬衫 ABC"), "", "http://b", "2"});
    list.append({"shirt", "", "http://c", "3"});
    EXPECT_EQ(list.find_by_name("SHIRT"), 0);
    EXPECT_EQ(list.find_by_name(test::gbk("衬衫 abc")), 1);
    EXPECT_EQ(list.find_by_name("shir"), -1);
    EXPECT_TRUE(list.remove(0));
    EXPECT_FALSE(list.remove(5));
    // Removing row 0 moved the later rows up, so the item with id 3 is now in row 1.
    EXPECT_EQ(list.cell(1, column_id), "3");
    EXPECT_EQ(list.cell(2, column_id), "");  // gone rows read as empty texts
    list.clear();
    // Three appends, one removal and one clear make five changes; the failed remove(5) reports
    // nothing.
    ASSERT_EQ(changes.size(), 5u);
    EXPECT_EQ(changes[3].kind, ItemListChange::removed);
    EXPECT_EQ(changes[4].kind, ItemListChange::cleared);
}

TEST(ItemList, RemovingByNamesTakesTheFirstRowOfEachNameInTurn) {
    // The same rows as removing one name after the other with find_by_name,
    // and observers that replay the changes in order end with the same list.
    struct Case {
        const char* what;
        std::vector<std::string> names;
        std::vector<std::string> left;
    };
    // Rows close up after each removal. For "a", "A", "a" the list A b a c A loses row 0, then row
    // 1 of b a c A, then row 2 of b c A, leaving b c.
    const std::vector<Case> cases = {
        {"case is not significant", {"a"}, {"b", "a", "c", "A"}},
        {"a name twice takes two rows", {"a", "A", "a"}, {"b", "c"}},
        {"more names than rows", {"c", "c"}, {"A", "b", "a", "A"}},
        {"unknown names remove nothing", {"x", ""}, {"A", "b", "a", "c", "A"}},
        {"everything", {"A", "b", "a", "c", "A"}, {}},
    };
    for (const Case& c : cases) {
        ItemList list;
        for (const char* name : {"A", "b", "a", "c", "A"})
            list.append({name, "", "", ""});
        std::vector<std::string> replayed;
        for (const ItemRow& row : list.rows())
            replayed.push_back(row[column_name]);
        // Set after the appends, so that only removals arrive. Each reported row must count in the
        // list as the earlier removals left it, or the erase would hit the wrong name.
        list.set_observer([&](const ItemListChange& change) {
            ASSERT_EQ(change.kind, ItemListChange::removed);
            replayed.erase(replayed.begin() + change.row);
        });
        EXPECT_EQ(list.remove_by_names(c.names), static_cast<int>(5 - c.left.size())) << c.what;
        std::vector<std::string> left;
        for (const ItemRow& row : list.rows())
            left.push_back(row[column_name]);
        EXPECT_EQ(left, c.left) << c.what;
        EXPECT_EQ(replayed, c.left) << c.what;
    }
}

TEST(Log, LinesFromManyThreadsStayWhole) {
    Log log;
    std::vector<std::thread> threads;
    for (int t = 0; t < 5; ++t) {
        threads.emplace_back([&log, t] {
            for (int i = 0; i < 200; ++i)
                log.append(std::string(100, static_cast<char>('a' + t)) + "\r\n");
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    const std::vector<std::string> lines = log.lines();
    ASSERT_EQ(lines.size(), 1000u);
    // Each thread writes one letter only, so a line mixed from two threads would differ from a run
    // of its own first letter.
    for (const std::string& line : lines)
        EXPECT_EQ(line, std::string(100, line[0]) + "\r\n");
}

// The log keeps its newest lines for reading back, all of them up to the
// kept size and whole lines in order past it, while its observers get every
// line.
TEST(Log, KeepsItsNewestLinesAndHandsOnEvery) {
    Log log;
    std::size_t observed = 0;
    std::string last_observed;
    log.add_observer([&](const std::string& line) {
        ++observed;
        last_observed = line;
    });
    // Lines of 128 bytes, each numbered, so that a lost or torn one shows.
    const auto line = [](std::size_t n) {
        std::string text = std::to_string(n);
        text.resize(126, '.');
        return text + "\r\n";
    };
    constexpr std::size_t kept_bytes = 8u << 20;  // as the docs give it
    const std::size_t at_the_limit = kept_bytes / 128;
    for (std::size_t n = 0; n < at_the_limit; ++n)
        log.append(line(n));
    std::vector<std::string> kept = log.lines();
    ASSERT_EQ(kept.size(), at_the_limit);
    EXPECT_EQ(kept.front(), line(0));

    // Past it by a line (within the block's slack: nothing goes yet) and by
    // two megabytes (the oldest go): at least the newest kept_bytes stay,
    // none torn, none out of order.
    for (const auto& [more, oldest_gone] :
         std::vector<std::pair<std::size_t, bool>>{{1, false}, {(2u << 20) / 128, true}}) {
        const std::size_t from = observed;
        for (std::size_t n = from; n < from + more; ++n)
            log.append(line(n));
        kept = log.lines();
        const std::size_t total = from + more;
        ASSERT_GE(kept.size(), at_the_limit);
        EXPECT_LE(kept.size() * 128, kept_bytes + (1u << 20));
        EXPECT_EQ(kept.size() < total, oldest_gone);
        const std::size_t first = total - kept.size();
        for (std::size_t i = 0; i < kept.size(); ++i)
            ASSERT_EQ(kept[i], line(first + i)) << i;
        EXPECT_EQ(log.text().size(), kept.size() * 128);
        EXPECT_EQ(observed, total);
        EXPECT_EQ(last_observed, line(total - 1));
    }
}

// A sink that is stuck (a full disk, a terminal nobody reads) never holds
// up the threads that append: they all finish while it waits, and the sink
// then gets every line in the log's order.
TEST(LogWriter, AStuckSinkNeverHoldsUpTheLogAndGetsEveryLineInOrder) {
    Log log;
    std::mutex mutex;
    std::condition_variable changed;
    bool stuck = true, entered = false;
    std::string written;
    // The sink uses the locals above by reference, so they are declared before the writer and
    // outlive it.
    LogWriter writer(log, [&](const std::string& lines) {
        std::unique_lock lock(mutex);
        entered = true;
        changed.notify_all();
        // The wait gives up the mutex, which lets the test see entered and later clear stuck. Once
        // stuck is false, later calls pass straight through.
        changed.wait(lock, [&] { return !stuck; });
        written += lines;
    });
    log.append("first\r\n");
    {
        // Without this wait the threads could finish before the sink is stuck, and the test would
        // prove nothing.
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return entered; });  // the sink holds the first line
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < 5; ++t)
        threads.emplace_back([&log, t] {
            for (int i = 0; i < 200; ++i)
                log.append(std::to_string(t) + ":" + std::to_string(i) + "\r\n");
        });
    // These joins are the real check: stuck is cleared only afterwards, so an append that waited
    // for the sink would hang here.
    for (std::thread& thread : threads)
        thread.join();
    {
        std::lock_guard lock(mutex);
        stuck = false;
    }
    changed.notify_all();
    writer.close();
    // Read without the mutex, which relies on close() having delivered the pending lines and ended
    // the sink calls.
    EXPECT_EQ(written, log.text());
    log.append("after the close\r\n");
    EXPECT_EQ(written.find("after"), std::string::npos);
}

TEST(LogWriter, AHeldWriterKeepsItsLinesUntilReleased) {
    Log log;
    log.append("before\r\n");
    std::mutex mutex;
    std::string written;
    // The final true starts the writer held. "before" is already in the log at this point and
    // never reaches the sink.
    LogWriter writer(
        log,
        [&](const std::string& lines) {
            std::lock_guard lock(mutex);
            written += lines;
        },
        true);
    log.append("one\r\n");
    log.append("two\r\n");
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(written, "");
    }
    writer.release();
    writer.close();
    writer.close();  // a second close does nothing
    EXPECT_EQ(written, "one\r\ntwo\r\n");
}

}  // namespace
}  // namespace corvena

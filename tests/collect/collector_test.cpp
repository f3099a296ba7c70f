#include "collect/collector.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "sandbox/marketplace.h"
#include "support/bounded_wait.h"
#include "support/gbk_literal.h"
#include "support/raw_http_server.h"
#include "util/gbk_text.h"

namespace corvena {
namespace {

using test::gbk;
using test::RawHttpServer;

// Lines of the log holding `text`.
int count_lines(const Workspace& workspace, const std::string& text) {
    int n = 0;
    // The comparison adds 0 or 1, so a line that holds the text twice still counts once.
    for (const std::string& line : workspace.log.lines())
        n += line.find(text) != std::string::npos;
    return n;
}

// Holds the marketplace and the workspace but no collector. Each test creates its own as a local,
// so the collector and its readers are gone before the workspace they fill.
class SandboxCollect : public ::testing::Test {
  protected:
    explicit SandboxCollect(int items = 400) : market(options(items)) {}
    static sandbox::SandboxOptions options(int items) {
        sandbox::SandboxOptions o;
        o.catalog.items = items;
        return o;
    }
    CollectHosts hosts() const {
        return {market.host_settings().item_host, market.host_settings().tmall_host};
    }
    // Search page requests of one shop, by page number (0: the first read).
    std::multiset<int> pages_read(const std::string& shop_host) const {
        // A multiset keeps repeats, so a page that was read twice shows up as a difference.
        std::multiset<int> pages;
        for (const sandbox::LoggedRequest& r : market.requests()) {
            // Item pages and other hosts are left out, so what remains are this shop's list pages.
            if (r.host != shop_host || r.path == "/item.htm") continue;
            const std::size_t at = r.query.find("pageNum=");
            // "pageNum=" is 8 characters long and atoi stops at the first character that is no
            // digit: "pageNum=12&x=1" gives 12.
            pages.insert(at == std::string::npos ? 0 : std::atoi(r.query.c_str() + at + 8));
        }
        return pages;
    }
    int shop_size(int shop) const {
        return static_cast<int>(
            market.catalog().shops().at(static_cast<std::size_t>(shop)).items.size());
    }

    sandbox::Marketplace market;
    Workspace workspace;
};

TEST_F(SandboxCollect, AWholeShopOfMoreThanFivePages) {
    workspace.collection_mode = CollectionMode::shop;
    Collector collector(workspace, hosts());
    ASSERT_TRUE(collector.add_to_list(market.shop_address(0)).recognised);
    collector.wait_for_readers();
    // Rounds up at 40 items a page: 80 items give 119 / 40 = 2 pages, and 81 give 120 / 40 = 3.
    const int pages = (shop_size(0) + 39) / 40;
    ASSERT_GT(pages, 2);
    EXPECT_EQ(workspace.items.count(), shop_size(0));
    // The first read carries no page number and serves to learn the page count. Page 1 is then
    // read again under its number, so the set holds 0 as well as 1.
    std::multiset<int> expected{0};
    for (int p = 1; p <= pages; ++p)
        expected.insert(p);
    EXPECT_EQ(pages_read(market.catalog().shops()[0].host), expected);  // each page once
    EXPECT_EQ(count_lines(workspace,
                          gbk("  共搜索到：") + std::to_string(shop_size(0)) + gbk(" 个商品\r\n")),
              1);
    EXPECT_EQ(count_lines(workspace, gbk("  宝贝页码从第 1 页到第  ") + std::to_string(pages) +
                                         gbk("  页下载，总页码数是 ") + std::to_string(pages) +
                                         gbk(" 页！\r\n")),
              1);
    // One such line is expected for each numbered page; the first read without a number does not
    // log one.
    EXPECT_EQ(count_lines(workspace, gbk("  正在读取宝贝列表 第：  ")), pages);
    EXPECT_EQ(count_lines(workspace, gbk("  宝贝下载完成 【共提取了：  ") +
                                         std::to_string(shop_size(0)) + gbk("  个宝贝】\r\n")),
              1);
    // Every row points at the Taobao item host with its number.
    const ItemRow row = workspace.items.row(0);
    EXPECT_EQ(row[column_address],
              "http://" + hosts().item_host + "/item.htm?id=" + row[column_id]);
    EXPECT_FALSE(row[column_price].empty());
}

// Tries four ways to write the same category against four shops, so address reading and item
// reading are checked in each combination.
TEST_F(SandboxCollect, EveryTemplateAndCategoryForm) {
    Collector collector(workspace, hosts());
    workspace.collection_mode = CollectionMode::category;
    for (int shop = 0; shop < 4; ++shop) {  // each shop has its own template
        const std::string host = market.catalog().shops()[static_cast<std::size_t>(shop)].host;
        const int before = workspace.items.count();
        const int expected = static_cast<int>(market.catalog().shop_items(shop, 2).size());
        const std::string forms[] = {
            "http://" + host + "/search.htm?search=y&scid=2&viewType=grid",
            "http://" + host + "/search.htm?search=y&catId=2&x=1",
            "http://" + host + "/category-2.htm?search=y",
            "http://" + host + "/search.htm?categoryp=2&searcy_type=item",
        };
        for (const std::string& form : forms) {
            // The workspace is not emptied between forms, so each form is measured from the count
            // before it. The same items come again with each form and must be added again: a
            // number already listed is not skipped.
            const int start = workspace.items.count();
            ASSERT_TRUE(collector.add_to_list(form).recognised) << form;
            collector.wait_for_readers();
            EXPECT_EQ(workspace.items.count() - start, expected) << form;
            EXPECT_FALSE(workspace.items.row(workspace.items.count() - 1)[column_price].empty());
        }
        // Were the category empty, the equal counts above would prove nothing; this demands that
        // rows were really added.
        EXPECT_GT(workspace.items.count(), before);
    }
}

TEST_F(SandboxCollect, SingleItemsAndRefusedAddresses) {
    Collector collector(workspace, hosts());
    workspace.collection_mode = CollectionMode::single_item;
    for (int i : {0, 1, 2, 3, 4, 5})
        ASSERT_TRUE(collector.add_to_list(market.item_address(i)).recognised);
    ASSERT_EQ(workspace.items.count(), 6);
    const sandbox::SandboxItem& first = market.catalog().items()[0];
    // The page escapes the title once; the row holds it as typed.
    ASSERT_NE(first.title.find("&"), std::string::npos);
    EXPECT_EQ(workspace.items.row(0),
              (ItemRow{first.title + gbk("-淘宝网"), "", market.item_address(0), first.num_iid}));
    // A page that is read but is no item page (an error status is said as
    // such: AFirstPageThatCannotBeReadNamesTheCause).
    const CollectOutcome refused =
        collector.add_to_list("http://" + market.catalog().shops()[0].host + "/search.htm");
    EXPECT_FALSE(refused.recognised);
    EXPECT_EQ(refused.reason, gbk("地址输入不正确，未识别到宝贝！"));
    EXPECT_EQ(count_lines(workspace, gbk("  地址输入不正确，未识别到宝贝！\r\n")), 1);
    EXPECT_FALSE(collector.add_to_list("   ").recognised);  // blanks: nothing at all
    EXPECT_EQ(workspace.log.lines().size(), 1u);

    workspace.collection_mode = CollectionMode::shop;
    for (const std::string& address :
         {market.item_address(0), "http://" + market.catalog().shops()[0].host}) {
        EXPECT_FALSE(collector.add_to_list(address).recognised) << address;
    }
    EXPECT_EQ(count_lines(workspace, gbk("  店铺地址输入不正确，未识别到宝贝！\r\n")), 2);

    workspace.collection_mode = CollectionMode::category;
    const std::string host = "http://" + market.catalog().shops()[0].host;
    for (const std::string& address : {host + "/search.htm?scid=5&x=1",
                                       host + "/search.htm?a=1&scid=5", host + "/search.htm?x=1"}) {
        EXPECT_FALSE(collector.add_to_list(address).recognised) << address;
    }
    EXPECT_EQ(count_lines(workspace, gbk("  分类地址输入不正确，未识别到宝贝！\r\n")), 3);
    workspace.collection_mode = CollectionMode::none;
    EXPECT_FALSE(collector.add_to_list(market.shop_address(0)).recognised);
}

TEST_F(SandboxCollect, AStopEndsTheFirstPageReadAtOnce) {
    // The shop's page stalls until the server stops, and the read may take
    // an hour: a stop that waited for it would outlast the test's time limit.
    market.faults().on(sandbox::Route::search_page).stall_percent = 100;
    workspace.collection_mode = CollectionMode::shop;
    Collector collector(workspace, hosts(), 3600);
    CollectOutcome outcome{true, "not returned"};
    std::thread adding([&] { outcome = collector.add_to_list(market.shop_address(0)); });
    EXPECT_TRUE(
        test::wait_until([&] { return market.requests_of(sandbox::Route::search_page) > 0; },
                         "the shop's first page to be asked for"));
    collector.stop();
    adding.join();
    EXPECT_FALSE(outcome.recognised);
    EXPECT_EQ(outcome.reason, "");  // nothing to tell the operator
    EXPECT_TRUE(workspace.log.lines().empty());
    EXPECT_FALSE(collector.add_to_list(market.shop_address(1)).recognised);
    EXPECT_EQ(market.requests_of(sandbox::Route::search_page), 1);  // nothing read after the stop
}

// A shop whose result pages are written by the test: page N of the map is
// served for "pageNum=N", page 0 for the first read; a page missing from the
// map closes the connection without an answer.
class ScriptedShop {
  public:
    explicit ScriptedShop(std::map<int, std::string> pages, bool gated = false)
        : pages_(std::move(pages)), gated_(gated), server_([this](const test::RawRequest& request) {
              const std::string line = request.request_line();
              const std::size_t at = line.find("pageNum=");
              const int page = at == std::string::npos ? 0 : std::atoi(line.c_str() + at + 8);
              {
                  // The lock covers the record and the wait only. The pages are not changed after
                  // construction, so the lookup below needs no lock.
                  std::unique_lock lock(mutex_);
                  // The first read is never held, so add_to_list can return while the gate is
                  // still closed.
                  if (page > 0) {
                      // Noted before the wait, so requested() also names pages that are still
                      // held.
                      requested_.insert(page);
                      ++waiting_;
                      // Wakes wait_for_held. Both waits share one condition variable, so every
                      // change notifies all threads and each checks its own condition again.
                      changed_.notify_all();
                      changed_.wait(lock, [this] { return !gated_; });
                  }
              }
              const auto found = pages_.find(page);
              if (found == pages_.end()) return test::RawReply{"", test::RawReply::Then::close};
              return RawHttpServer::reply(200, found->second);
          }) {}
    std::string address() const { return server_.base() + "/"; }
    // Waits until `count` page requests are held at the gate.
    void wait_for_held(int count) {
        std::unique_lock lock(mutex_);
        // The counter is never lowered: it tells how many page requests have arrived, which equals
        // the number held as long as the gate is closed.
        changed_.wait(lock, [&] { return waiting_ >= count; });
    }
    void open_gate() {
        std::lock_guard lock(mutex_);
        // The gate cannot be closed again, so requests that arrive later pass without waiting.
        gated_ = false;
        changed_.notify_all();
    }
    std::set<int> requested() const {
        std::lock_guard lock(mutex_);
        return requested_;
    }

  private:
    std::map<int, std::string> pages_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool gated_;               // guarded by mutex_: page requests wait while set
    int waiting_ = 0;          // guarded by mutex_
    std::set<int> requested_;  // guarded by mutex_
    // Declared last on purpose: the handler uses the members above from the server's threads, so
    // they have to exist before the server starts and outlive it.
    RawHttpServer server_;
};

// The "1/N" gives the collector its page count, and the items have to stand between the two marks
// around the list. The 9 is fixed and fits none of the lists used here, so a test must not expect
// it as the number of rows.
std::string shop_page(int pages, const std::string& list) {
    return gbk("<html>共搜索到<span>9</span>个符合条件的商品。<span class=\"page-info\">1/") +
           std::to_string(pages) + "</span>" + gbk("排序") + list + gbk("到第") + "</html>";
}

TEST(ScriptedCollect, TemplateEdgeCasesAndBrokenPages) {
    // Three items but two prices. Item 12 is dropped because no "&" follows its number, yet it
    // still takes up the second price, 2.50; item 13 is third in line and gets none. Item 13 is
    // written in capitals to show that tags are matched in either case.
    const std::string plain_items =
        "<a target=\"_blank\" href=\"http://x/item.htm?id=11&a=1\" class=\"permalink\" "
        "style=\"\">\n"
        "First\n  </a>&yen;</s><strong>1.50</strong>\n"
        "<a target=\"_blank\" href=\"http://x/item.htm?id=12\" class=\"permalink\" style=\"\">\n"
        "No amp\n  </a>&yen;</s><strong>2.50</strong>\n"
        "<A TARGET=\"_blank\" HREF=\"http://x/item.htm?id=13&b\" CLASS=\"permalink\" STYLE=\"\">\n"
        "Upper\n</A>";
    // Another template: the name stands in the title attribute, and the price is the part before
    // the currency sign, so "9 " with the sign after it gives "9".
    const std::string street_items = "<a title=\"Street " + gbk("名") +
                                     "\"  href=\"http://x/item.htm?id=21\" target=\"_blank\">"
                                     "<strong>9 " +
                                     gbk("元") + "</strong>";
    ScriptedShop shop({{0, shop_page(4, "")},
                       {1, shop_page(4, plain_items)},
                       {2, shop_page(4, street_items)},
                       // page 3 is missing: the connection closes
                       {4, "<html>" + gbk("排序") + plain_items + "</html>"}});  // no "到第"
    Workspace workspace;
    workspace.collection_mode = CollectionMode::shop;
    // The pages link to host "x", while the expected row address uses the host given here:
    // addresses are built anew from the item number.
    Collector collector(workspace, {"item.example", "detail.example"});
    ASSERT_TRUE(collector.add_to_list(shop.address()).recognised);
    collector.wait_for_readers();

    // The map would hide items 11 and 13 coming a second time from page 4, which repeats page 1's
    // list. The total of 3 in the last log line rules that out.
    std::map<std::string, ItemRow> rows;
    for (const ItemRow& row : workspace.items.rows())
        rows[row[column_id]] = row;
    ASSERT_EQ(rows.size(), 3u);  // 11, 13 and 21; 12 has no "&" after its number
    EXPECT_EQ(rows["11"], (ItemRow{"First", "1.50", "http://item.example/item.htm?id=11", "11"}));
    EXPECT_EQ(rows["13"][column_price], "");  // fewer prices than items
    EXPECT_EQ(rows["13"][column_name], "Upper");
    EXPECT_EQ(rows["21"][column_name], "Street " + gbk("名"));
    EXPECT_EQ(rows["21"][column_price], "9");
    // The page whose connection closed and the one without an end mark are logged like the others,
    // so a broken page does not keep the plan from finishing.
    EXPECT_EQ(count_lines(workspace, gbk("  正在读取宝贝列表 第：  ")), 4);
    EXPECT_EQ(count_lines(workspace, gbk("  读取成功，成功提取了：  ")), 4);
    EXPECT_EQ(count_lines(workspace, gbk("  宝贝下载完成 【共提取了：  3  个宝贝】\r\n")), 1);
}

TEST(ScriptedCollect, AReplacedPlanLeavesItsUnclaimedPagesUnread) {
    std::map<int, std::string> twenty{{0, shop_page(20, "")}};
    for (int p = 1; p <= 20; ++p)
        twenty[p] = shop_page(20, "");
    // The gate is closed from the start, so the readers stay on their first pages until the test
    // has replaced the plan.
    ScriptedShop first(twenty, true);
    ScriptedShop second({{0, shop_page(2, "")}, {1, shop_page(2, "")}, {2, shop_page(2, "")}});
    Workspace workspace;
    workspace.collection_mode = CollectionMode::shop;
    Collector collector(workspace, {"item.example", "detail.example"});
    ASSERT_TRUE(collector.add_to_list(first.address()).recognised);
    first.wait_for_held(5);  // the five readers hold pages 1 to 5
    // This returns although all five readers are held, because the first page of the new shop is
    // read by the calling thread. Pages 6 to 20 of the first shop are unclaimed at this moment.
    ASSERT_TRUE(collector.add_to_list(second.address()).recognised);
    first.open_gate();
    // Has to come after the gate is opened, as the held readers are the ones that go on to the
    // second plan.
    collector.wait_for_readers();
    EXPECT_EQ(first.requested(), (std::set<int>{1, 2, 3, 4, 5}));
    // Five pages of the first plan that were already claimed and two of the second make 7. Claimed
    // pages are still finished and logged, but a replaced plan writes no closing line.
    EXPECT_EQ(count_lines(workspace, gbk("  正在读取宝贝列表 第：  ")), 7);
    EXPECT_EQ(count_lines(workspace, gbk("  宝贝下载完成 【共提取了：  ")), 1);  // the second plan
}

TEST(ScriptedCollect, AStopEndsTheReadersPageReadsAtOnce) {
    // The readers' pages are held by the server, and a read may take an
    // hour: a stop that waited for them would outlast the test's time limit.
    std::map<int, std::string> twenty{{0, shop_page(20, "")}};
    for (int p = 1; p <= 20; ++p)
        twenty[p] = shop_page(20, "");
    ScriptedShop shop(twenty, true);
    Workspace workspace;
    workspace.collection_mode = CollectionMode::shop;
    {
        // The inner scope ends the collector while the gate is still closed, so its end cannot
        // depend on the server's answer.
        Collector collector(workspace, {"item.example", "detail.example"}, 3600);
        ASSERT_TRUE(collector.add_to_list(shop.address()).recognised);
        // All five readers must be inside a read when the stop comes; otherwise it might just keep
        // them from starting.
        shop.wait_for_held(5);
        collector.stop();
        collector.wait_for_readers();
        // A page whose read was broken off does not count as done.
        EXPECT_EQ(collector.plan_progress().pages_done, 0);
    }
    shop.open_gate();
    // Checked after the gate is open: no reader went on to page 6 once its read had ended.
    EXPECT_EQ(shop.requested(), (std::set<int>{1, 2, 3, 4, 5}));
    // A stopped reader says nothing of the page it did not read.
    EXPECT_EQ(count_lines(workspace, gbk("  正在读取宝贝列表 第：  ")), 0);
    EXPECT_EQ(count_lines(workspace, gbk("  宝贝下载完成")), 0);
}

// A first page that could not be read is refused with its cause and the
// address read, in each mode; never as an address with no items.
TEST_F(SandboxCollect, AFirstPageThatCannotBeReadNamesTheCause) {
    const std::string shop = "http://" + market.catalog().shops()[0].host;
    const std::string category = shop + "/search.htm?search=y&scid=1&viewType=grid";
    const struct {
        const char* fault;
        const char* cause;
        std::string base;  // the shop's address; "" for the sandbox's own
    } faults[] = {
        {"status", "（HTTP 状态 404）", ""},
        {"time-out", "（连接超时）", ""},
        {"no connection", "（无法连接）", "http://127.0.0.1:1"},
    };
    for (const auto& f : faults) {
        SCOPED_TRACE(f.fault);
        market.faults().not_found_percent = std::string(f.fault) == "status" ? 100 : 0;
        market.faults().latency_ms = std::string(f.fault) == "time-out" ? 1500 : 0;
        const std::string base = f.base.empty() ? shop : f.base;
        const struct {
            CollectionMode mode;
            std::string address, read, kind;
        } modes[] = {
            {CollectionMode::shop, base + "/", base + "/search.htm?search=y", "店铺页面"},
            {CollectionMode::category, base + category.substr(shop.size()),
             base + category.substr(shop.size()), "分类页面"},
            {CollectionMode::single_item, base + "/item.htm?id=1", base + "/item.htm?id=1",
             "宝贝页面"},
        };
        for (const auto& m : modes) {
            workspace.collection_mode = m.mode;
            Collector collector(workspace, hosts(), 1);
            const CollectOutcome refused = collector.add_to_list(m.address);
            EXPECT_FALSE(refused.recognised);
            EXPECT_EQ(gbk_to_utf8(refused.reason), m.kind + "没有读取到" + f.cause + "：" + m.read);
        }
    }
    market.faults().not_found_percent = 0;
    market.faults().latency_ms = 0;
    workspace.collection_mode = CollectionMode::shop;
    Collector collector(workspace, hosts());
    EXPECT_TRUE(collector.add_to_list(shop + "/").recognised);  // the same shop, read

    // Both sides of the error statuses: 399 is a page that was read.
    for (const int status : {399, 400}) {
        RawHttpServer server([status](const test::RawRequest&) {
            return RawHttpServer::reply(status, "<html></html>");
        });
        Collector reading(workspace, hosts());
        const CollectOutcome refused = reading.add_to_list(server.base() + "/");
        EXPECT_FALSE(refused.recognised);
        EXPECT_EQ(gbk_to_utf8(refused.reason), status == 400
                                                   ? "店铺页面没有读取到（HTTP 状态 400）：" +
                                                         server.base() + "/search.htm?search=y"
                                                   : std::string("该店铺未识别到宝贝！"))
            << status;
    }
}

TEST(ScriptedCollect, PageCountsThatAreNotRecognised) {
    for (const std::string& info : {std::string("12"), std::string("1/x"), std::string("")}) {
        ScriptedShop shop({{0, gbk("<span class=\"page-info\">") + info + "</span>"}});
        Workspace workspace;
        workspace.collection_mode = CollectionMode::shop;
        Collector collector(workspace, {"item.example", "detail.example"});
        EXPECT_FALSE(collector.add_to_list(shop.address()).recognised) << info;
        // A shop is never called a category.
        EXPECT_EQ(count_lines(workspace, gbk("  该店铺未识别到宝贝！\r\n")), 1);
    }
    {
        // A page count no int holds is read as the largest int; the readers
        // end with the collector.
        ScriptedShop shop({{0, gbk("<span class=\"page-info\">1/99999999999</span>")}});
        Workspace workspace;
        workspace.collection_mode = CollectionMode::shop;
        Collector collector(workspace, {"item.example", "detail.example"});
        ASSERT_TRUE(collector.add_to_list(shop.address()).recognised);
        EXPECT_EQ(collector.plan_progress().page_count, 2147483647);
    }
    // The second page-information form, and a single page.
    ScriptedShop shop({{0, gbk("<b class=\"ui-page-s-len\">1/1</b>")}, {1, shop_page(1, "")}});
    Workspace workspace;
    workspace.collection_mode = CollectionMode::shop;
    Collector collector(workspace, {"item.example", "detail.example"});
    ASSERT_TRUE(collector.add_to_list(shop.address()).recognised);
    collector.wait_for_readers();
    EXPECT_EQ(count_lines(workspace, gbk("  正在读取宝贝列表 第：  1 /1 页\r\n")), 1);
    EXPECT_EQ(count_lines(workspace, gbk("  宝贝下载完成 【共提取了：  0  个宝贝】\r\n")), 1);
}

}  // namespace
}  // namespace corvena

#include "collector.h"

#include "list_reader.h"
#include "page_text.h"
#include "util/clock_text.h"
#include "util/gbk_text.h"
#include "web/fetch_page.h"

namespace corvena {

namespace {

// The shop's host from a typed address: after its first "http://" or
// "https://" (whichever comes first, letter case ignored) up to the next "/".
// Its pages are read with that scheme.
void read_shop_host(const std::string& address, ListPlan& plan) {
    const std::size_t http = find_text(address, "http://", 0, LetterCase::ignore);
    const std::size_t https = find_text(address, "https://", 0, LetterCase::ignore);
    plan.scheme =
        https != not_found && (http == not_found || https < http) ? "https://" : "http://";
    plan.shop_host = trim_text(page_text_between(address, plan.scheme, "/"));
}

// Why a first page gave nothing to read, in the refusal's words (GBK); ""
// for a page that came.
std::string unread_cause(const Reply& reply) {
    switch (reply.error) {
        case ReplyError::none:
            return reply.status >= 400 ? gbk("HTTP 状态 ") + std::to_string(reply.status) : "";
        case ReplyError::connection:
            return gbk("无法连接");
        case ReplyError::timed_out:
            return gbk("连接超时");
        case ReplyError::certificate:
            return gbk("证书验证失败");
        case ReplyError::too_large:
            return gbk("页面太大");
        case ReplyError::aborted:
            return {};
        case ReplyError::refused_method:
        case ReplyError::other:
            break;
    }
    return gbk("读取失败");
}

// The refusal of an address whose first page could not be read.
std::string unread_refusal(const char* page_kind, const std::string& cause,
                           const std::string& address) {
    return gbk(page_kind) + gbk("没有读取到（") + cause + gbk("）：") + address;
}

}  // namespace

Collector::Collector(Workspace& workspace, CollectHosts hosts, int page_timeout_seconds)
    : workspace_(workspace),
      hosts_(std::move(hosts)),
      page_timeout_seconds_(page_timeout_seconds) {}

Collector::~Collector() {
    // Stopping comes first, or the join would last until the readers had worked through the whole
    // plan. The join itself is required: destroying a std::thread that is still joinable
    // terminates the program.
    stop();
    join_ended_readers(true);
}

// The flag cancels reads in flight and the closed board refuses further claims. A page claimed
// between the two steps is harmless, because its read already sees the flag.
void Collector::stop() {
    *stopped_ = true;
    board_.close();
}

void Collector::log(const std::string& message) {
    workspace_.log.append(log_time_stamp() + message);
}

void Collector::wait_for_readers() {
    join_ended_readers(true);
}

// With `all` false only threads that have set their `ended` flag are joined. That flag is the last
// thing a thread sets, so the join hardly waits.
void Collector::join_ended_readers(bool all) {
    for (auto it = readers_.begin(); it != readers_.end();) {
        if (all || it->ended->load()) {
            it->thread.join();
            it = readers_.erase(it);
        } else {
            ++it;
        }
    }
}

std::string Collector::read_page(const std::string& address, std::string* unread) {
    PageOptions options;
    options.timeout_seconds = page_timeout_seconds_;
    options.cancel = stopped_;
    Reply reply = fetch_reply(address, options);
    if (unread) *unread = unread_cause(reply);
    if (reply.error == ReplyError::certificate) {
        std::string line = gbk("  证书验证失败（") + std::string(reply_error_text(reply.error)) +
                           gbk("），没有读取：") + address;
        if (!reply.detail.empty()) line += "  " + reply.detail;
        log(line + "\r\n");
    }
    return page_delivered(reply) ? std::move(reply.body) : std::string();
}

CollectOutcome Collector::refuse(const std::string& reason) {
    log("  " + reason + "\r\n");
    return {false, reason};
}

CollectOutcome Collector::add_to_list(const std::string& address) {
    if (trim_text(address).empty() || *stopped_) return {};
    // Loaded once, so a mode changed during the page read does not affect a collection already
    // under way.
    const CollectionMode mode = workspace_.collection_mode.load();
    switch (mode) {
        case CollectionMode::single_item:
            return add_single_item(address);
        case CollectionMode::category:
        case CollectionMode::shop:
            return add_plan(address, mode);
        case CollectionMode::none:
            break;
    }
    return {};
}

CollectOutcome Collector::add_single_item(const std::string& address) {
    std::string unread;
    const std::string page = page_text(read_page(address, &unread));
    if (*stopped_) return {};
    std::string number = page_text_between(page, "itemId:\"", "\",");
    if (trim_text(number).empty()) number = page_text_between(page, "itemId:'", "',");
    if (!trim_text(number).empty()) {
        const std::string title = page_text_between(page, "<title>", "</title>");
        if (!trim_text(title).empty()) {
            ItemRow row;
            row[column_name] = decode_character_references(title);
            row[column_address] = address;
            row[column_id] = number;
            workspace_.items.append(std::move(row));
            return {true, {}};
        }
    }
    if (!unread.empty()) return refuse(unread_refusal("宝贝页面", unread, address));
    return refuse(gbk("地址输入不正确，未识别到宝贝！"));
}

CollectOutcome Collector::add_plan(const std::string& address, CollectionMode mode) {
    auto plan = std::make_shared<ListPlan>();
    plan->mode = mode;
    std::string page;
    std::string unread;
    std::string first_page = address;
    if (mode == CollectionMode::category) {
        // Each later test that matches overrides an earlier one.
        if (contains_text(address, "scid=")) {
            plan->address_kind = AddressKind::shop_category;
            plan->category = trim_text(page_text_between(address, "&scid=", "&"));
        }
        if (contains_text(address, "catId=")) {
            plan->address_kind = AddressKind::catalogue_category;
            plan->category = trim_text(page_text_between(address, "&catId=", "&"));
        }
        if (contains_text(address, "category-")) {
            plan->address_kind = AddressKind::catalogue_category;
            plan->category = trim_text(page_text_between(address, "category-", "."));
        }
        if (contains_text(address, "searcy_type") || contains_text(address, "categoryp")) {
            plan->address_kind = AddressKind::typed_address;
            plan->category = trim_text(address);
        }
        if (plan->category.empty()) return refuse(gbk("分类地址输入不正确，未识别到宝贝！"));
        page = page_text(read_page(address, &unread));
        if (*stopped_) return {};
        if (page.empty()) log(gbk("  店铺地址输入不正确，未识别到宝贝！1\r\n"));
        read_shop_host(address, *plan);
    } else {
        read_shop_host(address, *plan);
        if (plan->shop_host.empty() || plan->shop_host == hosts_.item_host ||
            plan->shop_host == hosts_.tmall_host)
            return refuse(gbk("店铺地址输入不正确，未识别到宝贝！"));
        first_page = plan->scheme + plan->shop_host + "/search.htm?search=y";
        page = page_text(read_page(first_page, &unread));
        if (*stopped_) return {};
        if (page.empty()) log(gbk("  店铺地址输入不正确，未识别到宝贝！\r\n"));
    }
    return count_pages_and_start(page, std::move(plan), first_page, unread);
}

CollectOutcome Collector::count_pages_and_start(const std::string& page,
                                                std::shared_ptr<ListPlan> plan,
                                                const std::string& address,
                                                const std::string& unread) {
    const std::string total =
        trim_text(page_text_between(page, gbk("共搜索到<span>"), gbk("</span>个符合条件的商品。")));
    log(gbk("  共搜索到：") + total + gbk(" 个商品\r\n"));
    std::string info = page_text_between(page, "<span class=\"page-info\">", "</span>");
    if (info.empty()) info = page_text_between(page, "<b class=\"ui-page-s-len\">", "</b>");
    const double pages = text_to_number(text_after_last(info, "/"));
    // A page that could not be read is said as such, and a shop is never
    // called a category.
    const bool shop = plan->mode == CollectionMode::shop;
    if (pages == 0 && !unread.empty())
        return refuse(unread_refusal(shop ? "店铺页面" : "分类页面", unread, address));
    if (pages == 0) return refuse(gbk(shop ? "该店铺未识别到宝贝！" : "该分类未识别到宝贝！"));
    const std::string pages_text = number_to_text(pages);
    log(gbk("  宝贝页码从第 1 页到第  ") + pages_text + gbk("  页下载，总页码数是 ") + pages_text +
        gbk(" 页！\r\n"));
    // A page count no int holds is read as the largest one.
    plan->page_count = pages >= 2147483647.0 ? 2147483647 : static_cast<int>(pages);
    board_.replace(std::move(plan));
    join_ended_readers(false);
    for (int n = 1; n <= list_reader_count; ++n) {
        auto ended = std::make_shared<std::atomic<bool>>(false);
        readers_.push_back({std::thread([this, n, ended] {
                                run_list_reader(n);
                                *ended = true;
                            }),
                            ended});
    }
    return {true, {}};
}

void Collector::run_list_reader(int reader_number) {
    // Each reader needs its own templates, because a pattern keeps the matches of its last run for
    // group_text.
    ListTemplates templates;
    const std::string reader = gbk("  线程：") + std::to_string(reader_number);
    ClaimedPage page;
    while (board_.claim(page)) {
        // The copy is used so that the address can be built without the plan lock.
        const std::string address = list_page_address(page.copy, page.number);
        const std::string text = page_text(read_page(address));
        if (*stopped_) return;  // the page stays unread, and nothing is said
        log(reader + gbk("  正在读取宝贝列表 第：  ") + std::to_string(page.number) + " /" +
            std::to_string(page.copy.page_count) + gbk(" 页\r\n"));
        templates.read_rows(list_area(text), hosts_.item_host,
                            [this](ItemRow row) { workspace_.items.append(std::move(row)); });
        // This is the size of the whole list, with rows from other readers and from before, not
        // the number found on this page.
        log(reader + gbk("  读取成功，成功提取了：  ") + std::to_string(workspace_.items.count()) +
            gbk("  个宝贝\r\n"));
        if (board_.finish(page))
            log(gbk("  宝贝下载完成 【共提取了：  ") + std::to_string(workspace_.items.count()) +
                gbk("  个宝贝】\r\n"));
    }
}

}  // namespace corvena

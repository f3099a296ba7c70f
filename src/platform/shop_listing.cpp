#include "shop_listing.h"

#include <ctime>
#include <unordered_set>

#include "platform/request_signing.h"
#include "util/gbk_text.h"
#include "util/xml_document.h"
#include "web/fetch_page.h"

namespace corvena {
namespace {

constexpr const char listing_fields[] = "num_iid,title,price,num,modified,approve_status";

// Readings of one window before its shortfall is left to the shop's count:
// an item modified while a window is read moves the items after it by one.
constexpr int window_readings = 3;

// One listing method (and banner) over windows of modified time.
class Lister {
  public:
    // Only references are kept, so the host, shop, listing and progress function must outlive the
    // Lister.
    Lister(const std::string& gateway_host, const ShopAccess& shop, ShopListing& out,
           const std::function<void(int, int)>& progress)
        : gateway_host_(gateway_host), shop_(shop), out_(out), progress_(progress) {}

    // Lists every item of `method` from `from` to `to` (seconds on China's
    // clock, both ends included); false once the listing failed or cannot
    // account for the items the shop counts. `what` names them (GBK).
    bool list_all(const std::string& method, const std::string& banner, const std::string& what,
                  long long from, long long to) {
        method_items_.clear();
        shop_total_ = -1;
        if (!list(method, banner, from, to)) return false;
        const auto listed = static_cast<long long>(method_items_.size());
        if (listed >= shop_total_) return true;
        // Items taken off while the shop was listed count in the first
        // total: the shop's count as it is now decides.
        XmlDocument page;
        if (!read_page(method, banner, from, to, 1, page)) return false;
        const long long total = total_of(page);
        if (listed >= total) return true;
        out_.message = gbk("店铺的宝贝列表不完整：平台说有 ") + std::to_string(total) + what +
                       gbk("，只列出了 ") + std::to_string(listed) + gbk(" 个");
        return false;
    }

  private:
    enum class Window { read, failed, too_large };

    bool list(const std::string& method, const std::string& banner, long long from, long long to) {
        for (int reading = 1;; ++reading) {
            std::unordered_set<std::string> given;  // the items this window's pages gave
            long long total = 0;
            const Window window = read_window(method, banner, from, to, given, total);
            if (window == Window::failed) return false;
            if (window == Window::too_large) return split(method, banner, from, to);
            // An item that left the window, or moved to its first page, while
            // later pages were read shifted an item past them: read it again.
            if (static_cast<long long>(given.size()) >= total || reading == window_readings)
                return true;
        }
    }

    Window read_window(const std::string& method, const std::string& banner, long long from,
                       long long to, std::unordered_set<std::string>& given, long long& total) {
        XmlDocument page;
        if (!read_page(method, banner, from, to, 1, page)) return Window::failed;
        total = total_of(page);
        if (shop_total_ < 0) shop_total_ = total;
        if (known_limit_ > 0 && total > known_limit_) return Window::too_large;
        take_items(page, given);
        const long long pages = (total + listing_page_size - 1) / listing_page_size;
        for (long long number = 2; number <= pages; ++number) {
            if (!read_page(method, banner, from, to, static_cast<int>(number), page)) {
                if (!past_limit_) return Window::failed;
                // The platform's page limit, learnt: this window is halved.
                past_limit_ = false;
                known_limit_ = (number - 1) * listing_page_size;
                out_.message.clear();
                return Window::too_large;
            }
            take_items(page, given);
        }
        return Window::read;
    }

    bool split(const std::string& method, const std::string& banner, long long from, long long to) {
        // A window of one second cannot be halved further; this also ends the recursion.
        if (from >= to) {
            out_.message = gbk("同一秒内修改的宝贝超过平台的翻页上限 ") +
                           std::to_string(known_limit_) + gbk(" 个，无法全部列出");
            return false;
        }
        // Both ends are inclusive, so the second half starts at middle + 1: 10 to 13 becomes 10 to
        // 11 and 12 to 13, with no gap or overlap. If the first half fails, the second is not
        // read.
        const long long middle = from + (to - from) / 2;
        return list(method, banner, from, middle) && list(method, banner, middle + 1, to);
    }

    static long long total_of(const XmlDocument& page) {
        return std::atoll(page.text_at(page.root_name() + "/total_results").c_str());
    }

    bool read_page(const std::string& method, const std::string& banner, long long from,
                   long long to, int number, XmlDocument& page) {
        SignedRequest request;
        request.gateway_host = gateway_host_;
        request.app_key = shop_.app.app_key;
        request.app_secret = shop_.app.app_secret;
        request.session_key = shop_.access_token;
        request.method = method;
        // `from` and `to` are already on China's clock, and china_time_stamp() adds 8 hours
        // itself, so 8 hours come off first.
        request.params = {
            {"fields", listing_fields},
            {"page_no", std::to_string(number)},
            {"page_size", std::to_string(listing_page_size)},
            {"start_modified", china_time_stamp(static_cast<std::time_t>(from) - 8 * 3600)},
            {"end_modified", china_time_stamp(static_cast<std::time_t>(to) - 8 * 3600)}};
        if (!banner.empty()) request.params.push_back({"banner", banner});
        PageOptions options;
        options.timeout_seconds = 90;
        const Reply reply = fetch_reply(signed_request_address(request), options);
        // Counts each request, including those that fail.
        ++out_.pages;
        if (!page_delivered(reply) || !page.load(reply.body)) {
            out_.message = gbk("店铺的宝贝列表没有读到（") +
                           std::string(reply_error_text(reply.error)) + gbk("）");
            return false;
        }
        // A reply without an error message counts as a page; only past this point is it treated as
        // a refusal.
        if (page.text_at("@1/msg").empty()) return true;
        const std::string code = page.text_at("@1/code");
        // This flag lets list() tell a page beyond the limit, which splitting can cure, from
        // refusals that end the listing.
        past_limit_ = page.text_at("@1/sub_code") == "isv.invalid-parameter:page_no";
        out_.signed_out = code == "27" || code == "26";
        out_.message = out_.signed_out ? gbk("店铺 ") + shop_.nick + gbk(" 的授权已失效（") +
                                             page.text_at("@1/msg") + gbk("），请重新授权")
                       : code == "11" ? gbk("这个App没有调用 ") + method + gbk(" 的权限（") +
                                            page.text_at("@1/msg") + gbk("）")
                                      : gbk("淘宝接口拒绝了列表请求：") + page.text_at("@1/msg") +
                                            " " + page.text_at("@1/sub_msg");
        return false;
    }

    void take_items(const XmlDocument& page, std::unordered_set<std::string>& given) {
        const std::string items = page.root_name() + "/items";
        const int count = page.child_count_at(items);
        for (int i = 1; i <= count; ++i) {
            const std::string at = items + "/@" + std::to_string(i) + "/";
            ListedItem item{page.text_at(at + "num_iid"), page.text_at(at + "title"),
                            page.text_at(at + "price")};
            if (item.num_iid.empty()) continue;
            given.insert(item.num_iid);
            method_items_.insert(item.num_iid);
            // An item modified while the shop is listed can show up twice.
            if (seen_.insert(item.num_iid).second) out_.items.push_back(std::move(item));
        }
        if (progress_) progress_(out_.pages, static_cast<int>(out_.items.size()));
    }

    const std::string& gateway_host_;
    const ShopAccess& shop_;
    ShopListing& out_;
    const std::function<void(int, int)>& progress_;
    std::unordered_set<std::string> seen_;          // every item listed
    std::unordered_set<std::string> method_items_;  // the items of the method being listed
    long long shop_total_ = -1;  // total_results of its first page; -1 before it is read
    long long known_limit_ = 0;  // 0 until a page past the limit was refused
    bool past_limit_ = false;
};

}  // namespace

ShopListing list_shop_items(const std::string& gateway_host, const ShopAccess& shop,
                            ShopStatus status, const std::function<void(int, int)>& progress) {
    ShopListing listing;
    Lister lister(gateway_host, shop, listing, progress);
    // From the platform's first years to a day past now, on China's clock.
    const long long from = 946684800;  // 2000-01-01 00:00:00
    const long long to = static_cast<long long>(std::time(nullptr)) + 8 * 3600 + 86400;
    bool ok = true;
    if (status != ShopStatus::inventory)
        ok = lister.list_all("taobao.items.onsale.get", "", gbk(" 个在售的宝贝"), from, to);
    if (ok && status != ShopStatus::onsale)
        ok = lister.list_all("taobao.items.inventory.get", "for_shelved,sold_out",
                             gbk(" 个仓库中的宝贝"), from, to);
    listing.complete = ok;
    return listing;
}

}  // namespace corvena

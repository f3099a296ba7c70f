#include "item_request.h"

#include <cmath>
#include <cstdio>
#include <optional>

#include "platform/request_signing.h"
#include "util/clock_text.h"
#include "util/gbk_text.h"
#include "web/fetch_page.h"

namespace corvena {

namespace {

std::string worker_prefix(int worker) {
    return log_time_stamp() + gbk("线程：") + std::to_string(worker);
}

void load_reply(const CopyServices& services, WorkerContext& worker, const std::string& num_iid) {
    if (worker.credential_index < 1 || worker.credential_index > services.pool.size()) {
        worker.document.load("");  // no pair to sign with: an empty reply
        return;
    }
    const Credential& pair = services.pool.entry(worker.credential_index);
    const std::string address =
        item_get_address(services.gateway_host, num_iid, pair.app_key, pair.app_secret);
    PageOptions options;
    options.timeout_seconds = services.limits.item_timeout_seconds;
    std::string body;
    if (!address.empty()) {
        Reply reply = fetch_reply(address, options);
        worker.count_oversized(reply);
        if (page_delivered(reply)) body = std::move(reply.body);
    }
    worker.document.load(std::string_view(body).substr(0, body.find('\0')));
}

// The number of decimals the box asks for, when it holds a number.
std::optional<int> decimals_asked(const std::string& box) {
    const std::string text = trim_text(box);
    const bool ascii_digit = !text.empty() && text[0] >= '0' && text[0] <= '9';
    const bool wide_digit = text.size() >= 2 && static_cast<unsigned char>(text[0]) == 0xA3 &&
                            static_cast<unsigned char>(text[1]) >= 0xB0 &&
                            static_cast<unsigned char>(text[1]) <= 0xB9;
    if (!ascii_digit && !wide_digit) return std::nullopt;
    return std::min(static_cast<int>(text_to_number(text)), 15);
}

// Rounds a decimal text ("36.663") half up to exactly `places` decimals,
// digit by digit, so that 84.15 at one place gives 84.2 whatever the binary
// value of 84.15 is.
std::string round_decimal_text(const std::string& text, int places) {
    const bool negative = !text.empty() && text[0] == '-';
    std::string digits = text.substr(negative ? 1 : 0);
    const std::size_t point = digits.find('.');
    std::string whole = digits.substr(0, point);
    std::string fraction = point == std::string::npos ? "" : digits.substr(point + 1);
    const bool round_up = static_cast<int>(fraction.size()) > places &&
                          fraction[static_cast<std::size_t>(places)] >= '5';
    fraction.resize(static_cast<std::size_t>(places), '0');
    std::string all = whole + fraction;
    if (round_up) {
        int i = static_cast<int>(all.size()) - 1;
        for (; i >= 0 && all[static_cast<std::size_t>(i)] == '9'; --i)
            all[static_cast<std::size_t>(i)] = '0';
        if (i < 0)
            all.insert(all.begin(), '1');
        else
            ++all[static_cast<std::size_t>(i)];
    }
    whole = all.substr(0, all.size() - static_cast<std::size_t>(places));
    fraction = all.substr(whole.size());
    std::string result = (negative ? "-" : "") + whole;
    if (places > 0) result += "." + fraction;
    return result;
}

// The description replacements, in their order.
std::string clean_description(std::string desc) {
    // Raw quotes are doubled first, so that the description's quotes all
    // come in pairs and the data row reads back whole.
    desc = replace_all(desc, "\"", "\"\"");
    desc = replace_all(desc, "&quot;", "\"\"");
    desc = replace_all(desc, ",", gbk("，"));
    desc = replace_all(desc, "&lt;", "<");
    desc = replace_all(desc, "&gt;", ">");
    desc = replace_all(desc, "&amp;nbsp;", " ");
    desc = replace_all(desc, "&amp;ldquo;", gbk("“"));
    desc = replace_all(desc, "&amp;rdquo;", gbk("”"));
    desc = replace_all(desc, "&amp;hellip;", gbk("…"));
    return replace_all(desc, "\r\n", "");
}

std::string clean_title(std::string title) {
    title = replace_all(title, "&amp;", " ");
    title = replace_all(title, "amp;", "");
    title = replace_all(title, "&apos;", "'");
    for (const char* c : {"*", "|", "<", ">", ".", "?"})
        title = replace_all(title, c, " ");
    return title;
}

// The operator's three replacement pairs; an empty text to find does nothing.
std::string apply_replacements(std::string text, const CopySettings& settings,
                               bool in_description) {
    for (std::size_t i = 0; i < settings.find_texts.size(); ++i) {
        if (settings.find_texts[i].empty()) continue;
        const std::string& with = settings.replace_texts[i];
        text = replace_all(text, settings.find_texts[i],
                           in_description ? replace_all(with, "\"", "\"\"") : with);
    }
    return text;
}

std::string sku_text(const XmlDocument& doc, const CopySettings& settings) {
    const int m = doc.child_count_at("item_get_response/item/skus");
    std::string s;
    for (int k = m; k >= 1; --k) {
        const std::string path = "item_get_response/item/skus/@" + std::to_string(k) + "/";
        std::string price = doc.text_at(path + "price");
        if (settings.price_adjust)
            price = adjust_price(price, settings.price_percent, settings.decimal_places);
        const std::string quantity =
            settings.stock_override ? settings.stock_value : doc.text_at(path + "quantity");
        s = trim_text(price + ":" + quantity + ":" + doc.text_at(path + "outer_id") + ":" +
                      doc.text_at(path + "properties") + ";" + s);
    }
    return s + ";";
}

}  // namespace

std::string adjust_price(const std::string& price, const std::string& percent,
                         const std::string& decimal_places) {
    const double product = text_to_number(price) * text_to_number(percent);
    const std::string computed = number_to_text(product / 100);
    const std::optional<int> places = decimals_asked(decimal_places);
    if (!places) return computed;
    if (computed.find_first_of("eE") != std::string::npos) {
        char buffer[512];
        std::snprintf(buffer, sizeof buffer, "%.*f", *places, product / 100);
        return buffer;
    }
    return round_decimal_text(computed, *places);
}

bool request_item(const CopyServices& services, WorkerContext& worker, const std::string& num_iid) {
    const int n = services.pool.size();
    int refusals = 0;
    if (!worker.pause_point()) return false;
    load_reply(services, worker, num_iid);
    while (!worker.document.text_at("@1/msg").empty()) {
        if (worker.credential_index == n) worker.credential_index = 0;
        ++worker.credential_index;
        ++refusals;
        if (!worker.pause_point()) return false;
        load_reply(services, worker, num_iid);
        services.workspace.log.append(
            worker_prefix(worker.worker) +
            gbk("  通过当前App参数调用'淘宝官方接口'失败！正在尝试下一组App\r\n"));
        if (refusals == n) {
            worker.credential_index = 0;
            services.workspace.log.append(
                worker_prefix(worker.worker) +
                gbk(" ####################淘宝接口忙,请点'暂停'按钮，停五分钟后点'继续'按钮接着处理"
                    "\r\n"));
            break;
        }
    }
    return true;
}

ItemRecord read_item_record(const CopyServices& services, WorkerContext& worker, int position,
                            int total) {
    const XmlDocument& doc = worker.document;
    auto at = [&](const char* field) {
        return doc.text_at(std::string("item_get_response/item/") + field);
    };
    Log& log = services.workspace.log;
    const std::string place = position_text(position, total);
    log.append(worker_prefix(worker.worker) + gbk("  开始获取 第：") + place +
               gbk(" 个宝贝   基本信息！\r\n"));

    const CopySettings settings = services.settings.get();
    ItemRecord r;
    r.title = apply_replacements(clean_title(at("title")), settings, false);
    r.cid = at("cid");
    r.seller_cids = at("seller_cids");
    r.state = at("location/state");
    r.city = at("location/city");
    r.price = at("price");
    r.num = at("num");
    r.features = at("features");
    r.item_size = at("item_size");
    r.item_weight = at("item_weight");
    r.valid_thru = at("valid_thru");

    const std::string payer = at("freight_payer");
    if (payer == "seller")
        r.freight_payer = settings.version4 ? "2" : "1";
    else if (payer == "buyer")
        r.freight_payer = settings.version4 ? "1" : "2";
    else if (payer.empty())
        r.freight_payer = "0";
    else
        r.freight_payer = payer;

    r.ems_fee = at("ems_fee");
    r.express_fee = at("express_fee");
    r.post_fee = at("post_fee");
    r.list_time = at("list_time");
    r.props = at("props");
    if (find_last_text(r.props, ";") != 0) r.props += ";";
    r.modified = at("modified");
    const std::string status = at("approve_status");
    r.approve_status = status.empty() ? "100" : status == "onsale" ? "200" : status;
    r.has_warranty = at("has_warranty") == "true" ? "1" : "0";
    if (settings.price_adjust)
        r.price = adjust_price(r.price, settings.price_percent, settings.decimal_places);
    r.skus = sku_text(doc, settings);
    r.input_pids = at("input_pids");
    r.input_str = at("input_str");
    r.outer_id = at("outer_id");
    r.property_alias = at("property_alias") + ";";

    log.append(worker_prefix(worker.worker) + gbk("  获取成功 第：") + place +
               gbk(" 个宝贝   基本信息！\r\n"));
    log.append(worker_prefix(worker.worker) + gbk("  开始获取 第：") + place +
               gbk("  个宝贝   描述信息！\r\n"));
    r.desc = apply_replacements(clean_description(at("desc")), settings, true);
    log.append(worker_prefix(worker.worker) + gbk("  成功获取 第：") + place +
               gbk("  个宝贝   描述信息！\r\n"));
    return r;
}

}  // namespace corvena

/*
 * Turns sandbox items into gateway XML, item pages and rows of shop search pages, and checks
 * gateway calls before answering them. A call passes answer_gateway's checks in a fixed order, is
 * offered to own_shops if given, and only then is looked up in the catalog. The full and the
 * filtered item reply both draw on item_children, so they agree on element names, values and
 * order. Catalog text is GBK: the XML replies convert it to UTF-8, while the HTML pages send it on
 * unconverted. Nothing is kept between calls.
 */
#include "pages.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "marketplace.h"
#include "sandbox/own_shops.h"
#include "util/gbk_text.h"
#include "util/md5_hex.h"
#include "util/system.h"
#include "util/xml_text.h"

namespace corvena::sandbox {
// Texts of the reply are GBK inside the catalog and UTF-8 on the wire.
std::string element(std::string_view name, std::string_view gbk_text) {
    // Appended, not "<" + std::string: GCC 12 at -O3 warns falsely there (-Wrestrict).
    std::string text = std::string("<").append(name).append(">");
    // Escaped while still GBK: the second byte of a GBK character is 0x40 or above, so &, < and >
    // are never half of a character.
    text += gbk_to_utf8(escape_xml_text(gbk_text));
    return text.append("</").append(name).append(">");
}

// The texts go in as they are, so callers pass UTF-8 that is already valid inside XML. The
// request_id is a digest of msg and sub_code, so the same error carries the same id each time;
// sub_msg does not count, and two bans with different seconds left share one.
std::string error_response(int code, std::string_view msg, std::string_view sub_code,
                           std::string_view sub_msg) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\" ?><error_response><code>" +
           std::to_string(code) + "</code><msg>" + std::string(msg) + "</msg><sub_code>" +
           std::string(sub_code) + "</sub_code><sub_msg>" + std::string(sub_msg) +
           "</sub_msg><request_id>" + md5_hex(std::string(msg) + std::string(sub_code), true) +
           "</request_id></error_response><!--top011023105124.center.na61-->";
}

namespace {

using ItemChild = std::pair<std::string, std::string>;  // element name, its XML

// The item's elements in the order the reply writes them.
std::vector<ItemChild> item_children(const SandboxItem& item) {
    // Each entry keeps an element's name beside its finished XML, so a caller can leave an element
    // out by name without parsing anything.
    std::vector<ItemChild> c;
    auto add = [&c](const char* name, std::string xml) { c.emplace_back(name, std::move(xml)); };
    // For text values only: the text is escaped. Nested elements go through add, or their own tags
    // would be escaped too.
    auto plain = [&add](const char* name, std::string_view text) {
        add(name, element(name, text));
    };
    plain("approve_status", item.approve_status);
    // A published item (it has its category) answers with its own values.
    const bool published = !item.cid.empty();
    plain("cid", published ? item.cid : "50000671");
    // CDATA content is read literally, so the description is converted but not escaped here; it
    // must not contain "]]>", which would end the section.
    if (item.desc_in_cdata)
        add("desc", "<desc><![CDATA[" + gbk_to_utf8(item.desc) + "]]></desc>");
    else
        plain("desc", item.desc);
    plain("ems_fee", "20.00");
    plain("express_fee", "10.00");
    plain("features", "");
    plain("freight_payer", "seller");
    plain("has_warranty", "true");
    plain("input_pids", item.input_pids);
    plain("input_str", item.input_str);
    // An item without pictures has no item_imgs element at all, rather than an empty one;
    // prop_imgs and skus below follow the same rule.
    if (!item.item_images.empty()) {
        std::string x = "<item_imgs>";
        for (const std::string& url : item.item_images)
            x += "<item_img>" + element("url", url) + "</item_img>";
        add("item_imgs", x + "</item_imgs>");
    }
    plain("item_weight", "0.5");
    plain("list_time", "2011-03-07 09:05:03");
    // element expects GBK, so even these literals pass through gbk first and are converted back on
    // output.
    add("location", "<location>" + element("city", gbk("杭州")) + element("state", gbk("浙江")) +
                        "</location>");
    plain("modified", item.modified);
    plain("num", item.num);
    // A published item keeps its own code even when that is empty. Otherwise the code comes from
    // the first four characters of the id: 12345678 gives HH-1234.
    plain("outer_id", published ? item.outer_id : "HH-" + item.num_iid.substr(0, 4));
    plain("post_fee", "8.00");
    plain("price", item.price);
    if (!item.prop_images.empty()) {
        std::string x = "<prop_imgs>";
        for (const SandboxPropImage& p : item.prop_images)
            x += "<prop_img>" + element("properties", p.properties) + element("url", p.url) +
                 "</prop_img>";
        add("prop_imgs", x + "</prop_imgs>");
    }
    // The fixed alias renames the pair 1627207:28341, which the fixed props on the next line also
    // list; change the two together.
    plain("property_alias", published ? item.property_alias : "1627207:28341:" + gbk("深蓝色"));
    plain("props", published ? item.props : "20000:3275069;1627207:28341");
    plain("seller_cids", ",1,2,");
    if (!item.skus.empty()) {
        std::string x = "<skus>";
        for (const SandboxSku& sku : item.skus) {
            // A SKU without an id gets no sku_id element, while its other four values are written
            // even when empty.
            x += "<sku>" + element("outer_id", sku.outer_id) + element("price", sku.price) +
                 element("properties", sku.properties) + element("quantity", sku.quantity) +
                 (sku.sku_id.empty() ? "" : element("sku_id", sku.sku_id)) + "</sku>";
        }
        add("skus", x + "</skus>");
    }
    plain("title", item.title);
    plain("valid_thru", "7");
    return c;
}

// The reply element a "fields" name asks for ("sku" the skus, "item_img.url"
// the item_imgs).
std::string asked_element(std::string name) {
    // With "item_img.url" the cut leaves "item_img", which becomes "item_imgs". A name without a
    // dot stays whole, since substr accepts npos as its length. The part after the dot does not
    // narrow the reply: "sku.price" brings the complete skus.
    name = name.substr(0, name.find('.'));
    if (name == "sku" || name == "item_img" || name == "prop_img") return name + "s";
    return name;
}

}  // namespace

// Also the default item_reply of answer_gateway, so it must stay callable with just an item.
std::string item_response(const SandboxItem& item) {
    std::string x = "<?xml version=\"1.0\" encoding=\"utf-8\" ?><item_get_response><item>";
    for (const ItemChild& child : item_children(item))
        x += child.second;
    x += "</item></item_get_response><!--top011023105124.center.na61-->";
    return x;
}

// The names asked for only act as a filter: order comes from item_children, a repeated name adds
// nothing, an unknown one is ignored, and an empty list gives an empty item element.
std::string item_seller_response(const SandboxItem& item, const std::string& fields) {
    std::set<std::string> asked;
    // The last name has no comma after it, so min turns npos into the string's size. "title, num"
    // has size 10: the first round takes 0 to 5, the second 6 to 10, and from becomes 11, which
    // ends the loop.
    for (std::size_t from = 0; from <= fields.size();) {
        const std::size_t comma = std::min(fields.find(',', from), fields.size());
        std::string name = fields.substr(from, comma - from);
        while (!name.empty() && name.back() == ' ')
            name.pop_back();
        while (!name.empty() && name.front() == ' ')
            name.erase(0, 1);
        // Blank entries, as between the commas of "title,,num", are skipped.
        if (!name.empty()) asked.insert(asked_element(name));
        from = comma + 1;
    }
    std::string x = "<?xml version=\"1.0\" encoding=\"utf-8\" ?><item_seller_get_response><item>";
    for (const ItemChild& child : item_children(item))
        if (asked.count(child.first)) x += child.second;
    x += "</item></item_seller_get_response><!--top011023105124.center.na61-->";
    return x;
}

namespace {

// "2011-03-07 09:05:03" China time to seconds since the epoch; -1 when malformed.
long long china_stamp_seconds(const std::string& stamp) {
    std::tm t{};
    if (std::sscanf(stamp.c_str(), "%d-%d-%d %d:%d:%d", &t.tm_year, &t.tm_mon, &t.tm_mday,
                    &t.tm_hour, &t.tm_min, &t.tm_sec) != 6)
        return -1;
    // std::tm counts years from 1900 and months from 0, so 2011-03 becomes 111 and 2.
    t.tm_year -= 1900;
    t.tm_mon -= 1;
    // The fields were read as if they were UTC, but China's clock is eight hours ahead: 09:05:03
    // there is 01:05:03 UTC.
    return static_cast<long long>(sys::utc_moment(t)) - 8 * 3600;
}

}  // namespace

// The variant picks what the client has to cope with: an HTML error page instead of XML, a root
// without children, or a pair lacking its secret. Any other value gives the complete document.
// Keys and secrets are written unescaped, so they must be plain attribute text.
std::string credential_document(const std::vector<AppPair>& apps, const std::string& variant) {
    if (variant == "error-page")
        return "<html>\r\n<head><title>500 Internal Server Error</title></head>\r\n<body>\r\n"
               "<center><h1>500 Internal Server "
               "Error</h1></center>\r\n<hr><center>nginx</center>\r\n"
               "</body>\r\n</html>\r\n";
    std::string doc = "<?xml version=\"1.0\" encoding=\"gb2312\"?>\r\n<apps>\r\n";
    if (variant != "empty-root") {
        for (std::size_t i = 0; i < apps.size(); ++i) {
            doc += "  <app appkey=\"" + apps[i].key + "\"";
            // Only the second pair loses its attribute; with a single pair this variant equals the
            // complete document.
            if (!(variant == "missing-secret" && i == 1))
                doc += " appsecret=\"" + apps[i].secret + "\"";
            doc += "/>\r\n";
        }
    }
    return doc + "</apps>\r\n";
}

// The order of checks decides which error a call with several mistakes gets: missing parameter,
// unknown key, signature, timestamp, then refusal or fault. Faults therefore show only on calls
// that are otherwise acceptable. The time is passed in, so the caller chooses the clock.
GatewayAnswer answer_gateway(const Catalog& catalog, const std::vector<AppPair>& apps,
                             const std::multimap<std::string, std::string>& params, std::time_t now,
                             GatewayFault fault,
                             const std::function<std::string(const SandboxItem&)>& item_reply,
                             OwnShops* own_shops, const UploadedPart* file) {
    // An absent key and an empty value both read as an empty string, so the loop below reports
    // either as missing.
    auto value = [&](const char* key) {
        const auto it = params.find(key);
        return it == params.end() ? std::string() : it->second;
    };
    for (const char* key :
         {"app_key", "method", "format", "v", "sign_method", "timestamp", "sign"}) {
        if (value(key).empty())
            return {error_response(40, "Missing required arguments:" + std::string(key),
                                   "isv.missing-parameter", key)};
    }
    const auto app = std::find_if(apps.begin(), apps.end(),
                                  [&](const AppPair& a) { return a.key == value("app_key"); });
    if (app == apps.end())
        return {error_response(29, "Invalid app Key", "isv.appkey-not-exists", "")};

    // Sorted keys, each followed by its value, between two copies of the secret.
    std::string sign_text = app->secret;
    // The multimap already iterates in key order. With secret S and parameters b=2 and a=1 the
    // text is Sa1b2S; sign itself cannot be part of what it signs.
    for (const auto& [key, v] : params)
        if (key != "sign") sign_text += key + v;
    sign_text += app->secret;
    std::string expected = md5_hex(sign_text);
    // The comparison below is exact, so a sign written with lower-case letters is refused.
    std::transform(expected.begin(), expected.end(), expected.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (value("sign") != expected) return {error_response(25, "Invalid signature", "", "")};

    const long long stamp = china_stamp_seconds(value("timestamp"));
    // Ten minutes either way are allowed, and exactly 600 seconds still passes. A malformed stamp
    // arrives here as -1 and gets the same error.
    if (stamp < 0 || std::llabs(stamp - static_cast<long long>(now)) > 600)
        return {error_response(28, "Invalid timestamp", "", "")};
    // A pair marked as refusing gets this answer whatever fault was asked for, even a ban.
    if (app->refuses || fault.kind == GatewayFault::refuse)
        return {error_response(11, "Insufficient isv permissions",
                               "isv.permission-api-package-limit", "scope of the app is limited")};
    if (fault.kind == GatewayFault::ban)
        return {error_response(
            7, "App Call Limited", "accesscontrol.limited-by-api-access-count",
            "This ban will last for " + std::to_string(fault.ban_seconds) + " more seconds")};
    if (fault.kind == GatewayFault::platform_failure)
        return {error_response(15, "Remote service error", "isp.remote-service-timeout",
                               "the service did not answer in time")};
    // The seller's side is asked first. An empty result means the method is not one of its own,
    // and the call goes on to the item lookup below.
    if (own_shops) {
        bool drop = false;
        if (std::optional<std::string> answer = own_shops->answer(app->key, params, file, &drop))
            return {std::move(*answer), drop};
    }
    if (value("method") != "taobao.item.get") return {error_response(22, "Invalid method", "", "")};
    const SandboxItem* item = catalog.find_item(value("num_iid"));
    if (!item)
        return {error_response(15, "Remote service error",
                               "isv.item-get-service-error:ITEM_NOT_FOUND", "item not found")};
    return {item_reply(*item)};
}

std::string item_page(const SandboxItem& item) {
    // The quotes round the id differ between the two kinds of page, so whoever reads the id must
    // accept both.
    const std::string id =
        item.tmall ? "itemId:'" + item.num_iid + "'," : "itemId:\"" + item.num_iid + "\",";
    const std::string title = escape_xml_text(item.title);
    return "<!DOCTYPE html><html><head><meta charset=\"gbk\"><title>" + title + gbk("-淘宝网") +
           "</title></head><body><script>var g_config = {" + id + "shopId:\"1\"};</script><h1>" +
           title + "</h1></body></html>";
}

std::string search_page(const Catalog& catalog, int shop, const std::string& path,
                        const std::function<std::string(const char*)>& param, bool tls) {
    // Only the body says 404; setting a status is left to the caller.
    if (shop < 0 || shop >= static_cast<int>(catalog.shops().size()))
        return "<html><body>404</body></html>";
    const SandboxShop& s = catalog.shops()[static_cast<std::size_t>(shop)];
    // The first non-zero number wins, in the order scid, catId, categoryp, then the path, where
    // substr skips the ten characters of "/category-". If all give 0, shop_items is asked with 0.
    int category = static_cast<int>(text_to_number(param("scid")));
    if (category == 0) category = static_cast<int>(text_to_number(param("catId")));
    if (category == 0) category = static_cast<int>(text_to_number(param("categoryp")));
    if (category == 0 && path.starts_with("/category-"))
        category = static_cast<int>(text_to_number(path.substr(10)));
    const std::vector<const SandboxItem*> items = catalog.shop_items(shop, category);
    // Rounded up: 81 items give (81 + 39) / 40 = 3 pages. An empty shop still has one page, which
    // keeps the clamp's range valid.
    const int pages =
        std::max(1, static_cast<int>((items.size() + items_per_page - 1) / items_per_page));
    // A number out of range shows the nearest page: with 3 pages, 9 shows the third and 0 the
    // first.
    const int page = std::clamp(static_cast<int>(text_to_number(param("pageNum"))), 1, pages);

    const std::vector<std::string> templates = page_template_names();
    // The template's position in the list picks the markup. A name not found gives the list's
    // size, and the switch's default takes whatever is above 2.
    const std::size_t kind = static_cast<std::size_t>(
        std::find(templates.begin(), templates.end(), s.template_name) - templates.begin());
    const std::string item_host = catalog.item_host(tls);

    std::string html = "<html><head><title>" + gbk("店铺搜索") + "</title></head><body>";
    html += "<div class=\"search-result\">" + gbk("共搜索到<span>") + std::to_string(items.size()) +
            gbk("</span>个符合条件的商品。") + "</div>";
    const std::string info = std::to_string(page) + "/" + std::to_string(pages);
    html += kind % 2 == 0 ? "<span class=\"page-info\">" + info + "</span>"
                          : "<b class=\"ui-page-s-len\">" + info + "</b>";
    html += "<div class=\"filter\">" + gbk("排序") + "</div><ul>";
    // On page 3 of 81 items first is 80, and the loop stops at min(81, 120), leaving one row.
    const std::size_t first = static_cast<std::size_t>(page - 1) * items_per_page;
    for (std::size_t i = first; i < std::min(items.size(), first + items_per_page); ++i) {
        const SandboxItem& item = *items[i];
        const std::string title = escape_xml_text(item.title);
        // Over TLS the rows alternate, so a page with two items already shows both forms: row 0
        // https, row 1 without a scheme, which takes that of the page.
        const char* scheme = !tls ? "http://" : i % 2 ? "//" : "https://";
        const std::string link = scheme + item_host + "/item.htm?id=" + item.num_iid;
        html += "<li class=\"item\">";
        // Templates differ in attribute order, in where the title stands and in how the price is
        // marked. Case 0 puts line breaks round the title and writes &amp; in the link, case 2 has
        // the title only as an attribute, and the default has a bare & in the link.
        switch (kind) {
            case 0:
                html += "<a target=\"_blank\" href=\"" + link +
                        "&amp;rn=1\" class=\"permalink\" style=\"\">\n" + title +
                        "\n        </a><s>&yen;</s><strong>" + item.price + "</strong>\n";
                break;
            case 1:
                html += "<a class=\"item-name\" href=\"" + link + "\" target=\"_blank\">" + title +
                        "</a><span class=\"c-price\">" + item.price + "</span>";
                break;
            case 2:
                html += "<a title=\"" + title + "\"  href=\"" + link +
                        "\" target=\"_blank\"><img src=\"x.jpg\"></a><strong>" + item.price +
                        gbk(" 元</strong>");
                break;
            default:
                html += "<a class=\"item-name\" data-spm=\"d" + std::to_string(i) + "\" href=\"" +
                        link + "&rn=2\" target=\"_blank\">" + title +
                        "</a><span class=\"c-price\">" + item.price + "</span>";
                break;
        }
        html += "</li>\n";
    }
    // The current page is repeated in the input's value; the number of pages stands only in the
    // marker above the list.
    html += "</ul><div class=\"pagination\">" + gbk("到第") + "<input value=\"" +
            std::to_string(page) + "\">" + gbk("页") + "</div></body></html>";
    return html;
}

}  // namespace corvena::sandbox

#include "own_shops.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <random>
#include <set>

#include "marketplace.h"
#include "pages.h"
#include "publishing.h"
#include "source_moves.h"
#include "util/gbk_text.h"
#include "util/hex_digits.h"
#include "util/percent_encoding.h"

namespace corvena::sandbox {
namespace {

// A missing parameter and an empty one look the same to the callers, which test for the empty
// string.
std::string value_of(const Params& params, const char* key) {
    const auto found = params.find(key);
    return found == params.end() ? std::string() : found->second;
}

// A fresh secret: 32 random bytes as hex, as tokens and codes are.
std::string random_secret(std::size_t bytes) {
    static std::mutex mutex;
    static std::random_device device;
    std::lock_guard lock(mutex);
    std::string text;
    for (std::size_t i = 0; i < bytes; ++i)
        append_hex_byte(text, static_cast<unsigned char>(device() & 0xFF), HexLetters::lower);
    return text;
}

// Single quotes pass through unchanged, so an attribute that holds an escaped value must be
// written in double quotes, as the hidden inputs of the authorize page are.
std::string html_escape(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '&')
            out += "&amp;";
        else if (c == '"')
            out += "&quot;";
        else
            out += c;
    }
    return out;
}

// Both texts go into the JSON as they are. The callers pass fixed strings without quotes or
// backslashes, and a new caller must do the same or escape first.
OAuthAnswer oauth_error(int status, const std::string& error, const std::string& description) {
    return {status,
            "{\"error\":\"" + error + "\",\"error_description\":\"" + description + "\"}",
            "application/json;charset=UTF-8",
            {}};
}

// Used for sign-in requests that cannot go on. The browser stays on this page with status 400 and
// is not sent back to the app.
OAuthAnswer error_page(const std::string& text) {
    return {400,
            "<html><body><p>" + html_escape(text) + "</p></body></html>",
            "text/html; charset=utf-8",
            {}};
}

std::string with_query(const std::string& address, const std::string& query) {
    return address + (address.find('?') == std::string::npos ? "?" : "&") + query;
}

// The redirect address of an app that has no page to return to. Both outcomes of the sign-in are
// then shown in the browser instead of being sent as a redirect.
constexpr const char out_of_band[] = "urn:ietf:wg:oauth:2.0:oob";

// "2011-03-07 09:05:03" to a number that orders as the moments do.
long long stamp_order(const std::string& stamp) {
    // Each factor is larger than the highest value of its field (13 for months, 32 for days), so a
    // later moment always gives a larger number, though differences are not seconds. "2011-03-07
    // 09:05:03" gives 72289098303, which needs more than 32 bits. Text without all six numbers
    // gives -1, below every real stamp.
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    if (std::sscanf(stamp.c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s) != 6) return -1;
    return ((((y * 13LL + mo) * 32 + d) * 24 + h) * 60 + mi) * 60 + s;
}

}  // namespace

OwnShops::OwnShops(const Catalog& catalog, const std::vector<AppPair>& apps, int extra_sellers)
    : catalog_(catalog), apps_(apps), extra_sellers_(extra_sellers) {}

int OwnShops::sellers() const {
    return static_cast<int>(catalog_.shops().size()) + extra_sellers_;
}

// Shops are indexed from 0 but sellers are numbered from 1 in names, in the form and in the knob:
// shop 0 is seller 1.
std::string OwnShops::nick(int shop) const {
    return gbk("沙盒卖家") + std::to_string(shop + 1);
}

std::string OwnShops::user_id(int shop) const {
    // The base is above the 32-bit signed range, hence the LL. Shop 0 gets 2200000001 and shop 4
    // gets 2200000005.
    return std::to_string(2200000001LL + shop);
}

OAuthAnswer OwnShops::authorize(const Params& params) {
    const std::string app_key = value_of(params, "client_id");
    const std::string redirect_uri = value_of(params, "redirect_uri");
    if (value_of(params, "response_type") != "code")
        return error_page("response_type must be code");
    if (std::none_of(apps_.begin(), apps_.end(),
                     [&](const AppPair& a) { return a.key == app_key; }))
        return error_page("unknown client_id");
    if (redirect_uri.empty()) return error_page("redirect_uri is missing");
    const std::string state = value_of(params, "state");
    const int shops = sellers();
    int agree = static_cast<int>(text_to_number(value_of(params, "sandbox_agree")));
    if (agree == 0) agree = knobs_.agree_at_once.load();
    if (agree == 0 && knobs_.agree_in_turn) {
        const int turn = turns_++ % (1 + extra_sellers_);
        agree = turn == 0 ? 1 : static_cast<int>(catalog_.shops().size()) + turn;
    }
    if (agree >= 1 && agree <= shops)
        return redirect_with_code(app_key, redirect_uri, state, agree - 1);

    std::string page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" +
                       gbk_to_utf8(gbk("授权登录")) + "</title></head><body><h1>" +
                       gbk_to_utf8(gbk("授权应用访问你的店铺")) +
                       "</h1><form method=\"get\" action=\"/authorize/decide\">";
    for (const auto& [name, value] : {std::pair<const char*, std::string>{"client_id", app_key},
                                      {"redirect_uri", redirect_uri},
                                      {"state", state}})
        page += "<input type=\"hidden\" name=\"" + std::string(name) + "\" value=\"" +
                html_escape(value) + "\">";
    for (int shop = 0; shop < shops; ++shop)
        page += "<p><label><input type=\"radio\" name=\"seller\" value=\"" +
                std::to_string(shop + 1) + "\"" + (shop == 0 ? " checked" : "") + "> " +
                gbk_to_utf8(nick(shop)) + "</label></p>";
    page += "<button type=\"submit\" name=\"choice\" value=\"agree\" id=\"agree\">" +
            gbk_to_utf8(gbk("同意授权")) +
            "</button> <button type=\"submit\" name=\"choice\" value=\"decline\" id=\"decline\">" +
            gbk_to_utf8(gbk("取消")) + "</button></form></body></html>";
    return {200, page, "text/html; charset=utf-8", {}};
}

OAuthAnswer OwnShops::decide(const Params& params) {
    const std::string redirect_uri = value_of(params, "redirect_uri");
    const std::string state = value_of(params, "state");
    if (redirect_uri.empty()) return error_page("redirect_uri is missing");
    if (value_of(params, "choice") != "agree") {
        const std::string query =
            "error=access_denied&error_description=" + percent_encode("the owner declined") +
            "&state=" + percent_encode(state);
        if (redirect_uri == out_of_band)
            return {200,
                    "<html><body><p>access_denied</p></body></html>",
                    "text/html; charset=utf-8",
                    {}};
        return {302, {}, "text/html", with_query(redirect_uri, query)};
    }
    const int shop = static_cast<int>(text_to_number(value_of(params, "seller"))) - 1;
    if (shop < 0 || shop >= sellers()) return error_page("no such seller");
    return redirect_with_code(value_of(params, "client_id"), redirect_uri, state, shop);
}

OAuthAnswer OwnShops::redirect_with_code(const std::string& app_key,
                                         const std::string& redirect_uri, const std::string& state,
                                         int shop) {
    const std::string code = random_secret(16);
    {
        std::lock_guard lock(mutex_);
        codes_[code] = {app_key, redirect_uri, shop, Clock::now() + std::chrono::minutes(5)};
    }
    if (redirect_uri == out_of_band)  // the page shows the code for the owner to copy
        return {200,
                "<html><body><p>" + gbk_to_utf8(gbk("授权码：")) + "<code id=\"code\">" + code +
                    "</code></p></body></html>",
                "text/html; charset=utf-8",
                {}};
    return {302,
            {},
            "text/html",
            with_query(redirect_uri, "code=" + code + "&state=" + percent_encode(state))};
}

OAuthAnswer OwnShops::token(const Params& params) {
    const std::string app_key = value_of(params, "client_id");
    const auto app = std::find_if(apps_.begin(), apps_.end(),
                                  [&](const AppPair& a) { return a.key == app_key; });
    // The end check must come first, since `app` may be dereferenced only when a pair was found.
    // An unknown app and a wrong secret get the same reply.
    if (app == apps_.end() || value_of(params, "client_secret") != app->secret)
        return oauth_error(401, "invalid_client", "client_id or client_secret is wrong");
    const std::string grant_type = value_of(params, "grant_type");
    if (grant_type == "authorization_code") {
        Code code;
        {
            std::lock_guard lock(mutex_);
            const auto found = codes_.find(value_of(params, "code"));
            if (found == codes_.end())
                return oauth_error(400, "invalid_grant", "the code is unknown or used");
            // Copied before the erase, which destroys the entry. The checks below then work on the
            // copy without the lock, and a failed one still leaves the code spent. The lock must
            // be gone before grant(), which takes it again.
            code = found->second;
            codes_.erase(found);  // a code is good once, whatever follows
        }
        if (code.expires <= Clock::now())
            return oauth_error(400, "invalid_grant", "the code has expired");
        if (code.app_key != app_key)
            return oauth_error(400, "invalid_grant", "the code belongs to another app");
        if (code.redirect_uri != value_of(params, "redirect_uri"))
            return oauth_error(400, "invalid_grant", "redirect_uri does not match");
        return grant(app_key, code.shop);
    }
    if (grant_type == "refresh_token") {
        Refresh refresh;
        {
            std::lock_guard lock(mutex_);
            const auto found = refresh_.find(value_of(params, "refresh_token"));
            // Expiry counts from the exact moment on, as for codes and access tokens. Unlike a
            // code, the entry stays after use, so the same refresh token works again until it
            // expires or is cleared.
            if (found == refresh_.end() || found->second.expires <= Clock::now() ||
                found->second.app_key != app_key)
                return oauth_error(400, "invalid_grant", "the refresh token is not valid");
            refresh = found->second;
        }
        return grant(app_key, refresh.shop);
    }
    return oauth_error(400, "unsupported_grant_type", "grant_type is not supported");
}

OAuthAnswer OwnShops::grant(const std::string& app_key, int shop) {
    const int lifetime = knobs_.token_lifetime_seconds.load();
    const int refresh_lifetime = knobs_.refresh_lifetime_seconds.load();
    const std::string access = "6201" + random_secret(20);
    const std::string refresh = refresh_lifetime > 0 ? "6202" + random_secret(20) : std::string();
    {
        std::lock_guard lock(mutex_);
        tokens_[access] = {app_key, shop, Clock::now() + std::chrono::seconds(lifetime), false};
        if (!refresh.empty())
            refresh_[refresh] = {app_key, shop,
                                 Clock::now() + std::chrono::seconds(refresh_lifetime)};
    }
    std::string json = "{\"access_token\":\"" + access +
                       "\",\"token_type\":\"Bearer\",\"expires_in\":" + std::to_string(lifetime) +
                       ",\"refresh_token\":\"" + refresh +
                       "\",\"re_expires_in\":" + std::to_string(refresh_lifetime) +
                       ",\"taobao_user_id\":\"" + user_id(shop) + "\",\"taobao_user_nick\":\"" +
                       percent_encode(gbk_to_utf8(nick(shop))) + "\"}";
    return {200, json, "application/json;charset=UTF-8", {}};
}

// Access tokens are marked and stay in the map, so issued_tokens() still lists them. Refresh
// tokens are removed, so the owner has to sign in again.
void OwnShops::revoke_tokens() {
    std::lock_guard lock(mutex_);
    for (auto& [text, token] : tokens_)
        token.revoked = true;
    refresh_.clear();
}

// Setting the expiry to now is enough, because session_shop() refuses a token whose expiry equals
// the current time. Refresh tokens are left alone, so an app can still get a new access token with
// one.
void OwnShops::expire_tokens() {
    std::lock_guard lock(mutex_);
    for (auto& [text, token] : tokens_)
        token.expires = Clock::now();
}

std::vector<std::string> OwnShops::issued_tokens() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> all;
    for (const auto& [text, token] : tokens_)
        all.push_back(text);
    for (const auto& [text, refresh] : refresh_)
        all.push_back(text);
    return all;
}

// `error` is set only when -1 is returned. No session at all gives code 26, while every other
// refusal gives the same code 27. Takes mutex_, so the caller must not hold it.
int OwnShops::session_shop(const std::string& app_key, const std::string& session,
                           std::string& error) {
    if (session.empty()) {
        error = error_response(26, "Missing session", "", "");
        return -1;
    }
    std::lock_guard lock(mutex_);
    const auto found = tokens_.find(session);
    // A token works only for the app it was given to.
    if (found == tokens_.end() || found->second.revoked || found->second.expires <= Clock::now() ||
        found->second.app_key != app_key) {
        error = error_response(27, "Invalid session", "invalid-sessionkey",
                               "the session is unknown, expired or revoked");
        return -1;
    }
    return found->second.shop;
}

std::optional<std::string> OwnShops::answer(const std::string& app_key, const Params& params,
                                            const UploadedPart* file, bool* drop_reply) {
    const std::string method = value_of(params, "method");
    const bool seller_get = method == "taobao.item.seller.get";
    const bool publishing = publishing_ && Publishing::handles(method);
    if (!seller_get && !publishing && method != "taobao.items.onsale.get" &&
        method != "taobao.items.inventory.get")
        return std::nullopt;
    std::string error;
    const int shop = session_shop(app_key, value_of(params, "session"), error);
    if (shop < 0) return error;
    if (publishing) {
        Publishing::Answer answer = publishing_->answer(shop, user_id(shop), params, file);
        if (drop_reply) *drop_reply = answer.drop_reply;
        return std::move(answer.xml);
    }
    if (!seller_get) return listing(method, shop, params);

    const SandboxItem* found = catalog_.find_item(value_of(params, "num_iid"));
    std::optional<SandboxItem> moved;
    if (found && source_moves_ && (moved = source_moves_->moved(found->num_iid))) found = &*moved;
    if (found && source_moves_ && source_moves_->deleted(found->num_iid)) found = nullptr;
    std::optional<SandboxItem> published;
    if (!found && publishing_) {
        published = publishing_->find(value_of(params, "num_iid"));
        if (published) found = &*published;
    }
    if (!found || found->shop != shop)
        return error_response(15, "Remote service error",
                              "isv.item-not-exist:invalid-numIid-or-iid",
                              "the item does not exist or belongs to another seller");
    {
        std::lock_guard lock(mutex_);
        const int limit = knobs_.revoke_after_item_calls.load();
        if (limit > 0 && ++item_calls_ > limit) {
            for (auto& [text, token] : tokens_)
                token.revoked = true;
            refresh_.clear();
            return error_response(27, "Invalid session", "invalid-sessionkey",
                                  "the session is unknown, expired or revoked");
        }
    }
    // The same item elements as item.get, only those asked for.
    return item_seller_response(*found, value_of(params, "fields"));
}

std::string OwnShops::listing(const std::string& method, int shop, const Params& params) {
    const bool inventory = method == "taobao.items.inventory.get";
    const std::string root =
        inventory ? "items_inventory_get_response" : "items_onsale_get_response";
    const int page_no = std::max(1, static_cast<int>(text_to_number(value_of(params, "page_no"))));
    int page_size = static_cast<int>(text_to_number(value_of(params, "page_size")));
    if (page_size == 0) page_size = 40;
    if (page_size < 1 || page_size > 200)
        return error_response(41, "Invalid arguments:page_size", "isv.invalid-parameter:page_size",
                              "page_size is at most 200");
    if (static_cast<long long>(page_no) * page_size > knobs_.page_limit.load())
        return error_response(
            41, "Invalid arguments:page_no", "isv.invalid-parameter:page_no",
            "page_no * page_size may not pass " + std::to_string(knobs_.page_limit.load()));
    const std::string start = value_of(params, "start_modified");
    const std::string end = value_of(params, "end_modified");
    const long long from = start.empty() ? -1 : stamp_order(start);
    const long long to = end.empty() ? -1 : stamp_order(end);
    std::string banners = value_of(params, "banner");
    if (inventory && banners.empty()) banners = "for_shelved,sold_out";

    // Each item with its modified time as it stands now; the items published
    // into this shop count as its own.
    std::vector<std::pair<const SandboxItem*, std::string>> items;
    const std::vector<SandboxItem> published =
        publishing_ ? publishing_->items_of(shop) : std::vector<SandboxItem>();
    std::lock_guard lock(mutex_);
    std::vector<const SandboxItem*> all = catalog_.shop_items(shop, 0);
    std::vector<SandboxItem> moved;
    moved.reserve(all.size());  // the pointers below stay valid
    if (source_moves_)
        for (const SandboxItem*& item : all)
            if (std::optional<SandboxItem> now = source_moves_->moved(item->num_iid))
                item = &moved.emplace_back(std::move(*now));
    for (const SandboxItem& item : published)
        all.push_back(&item);
    for (const SandboxItem* item : all) {
        if (source_moves_ && source_moves_->deleted(item->num_iid)) continue;
        if (inventory ? item->approve_status != "instock" : item->approve_status != "onsale")
            continue;
        if (inventory && ("," + banners + ",").find("," + item->banner + ",") == std::string::npos)
            continue;
        const auto changed = modified_.find(item->num_iid);
        std::string modified = changed == modified_.end() ? item->modified : changed->second;
        const long long at = stamp_order(modified);
        if ((from >= 0 && at < from) || (to >= 0 && at > to)) continue;
        items.emplace_back(item, std::move(modified));
    }
    // Newest first, as the platform lists them.
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
        return stamp_order(a.second) > stamp_order(b.second);
    });
    std::set<std::string> fields;
    const std::string asked = value_of(params, "fields");
    for (std::size_t from_at = 0; from_at <= asked.size();) {
        const std::size_t comma = std::min(asked.find(',', from_at), asked.size());
        fields.insert(asked.substr(from_at, comma - from_at));
        from_at = comma + 1;
    }
    std::string x = "<?xml version=\"1.0\" encoding=\"utf-8\" ?><" + root + "><items>";
    const std::size_t first =
        static_cast<std::size_t>(page_no - 1) * static_cast<std::size_t>(page_size);
    const std::size_t last = std::min(items.size(), first + static_cast<std::size_t>(page_size));
    for (std::size_t i = first; i < last; ++i) {
        const SandboxItem& item = *items[i].first;
        x += "<item>";
        const std::pair<const char*, std::string> values[] = {
            {"approve_status", item.approve_status},
            {"banner", item.banner},
            {"modified", items[i].second},
            {"num", item.num},
            {"num_iid", item.num_iid},
            {"price", item.price},
            {"title", item.title}};
        for (const auto& [name, value] : values)
            if (fields.count(name)) x += element(name, value);
        x += "</item>";
    }
    const long long total = static_cast<long long>(items.size()) + knobs_.unlisted_items.load();
    x += "</items><total_results>" + std::to_string(total) + "</total_results></" + root +
         "><!--top011023105124.center.na61-->";
    if (++listing_pages_ == knobs_.modify_at_listing_page.load()) {
        const std::string now =
            china_seconds_text(static_cast<long long>(std::time(nullptr)) + 8 * 3600);
        for (std::size_t i = first; i < last; ++i)
            modified_[items[i].first->num_iid] = now;
    }
    return x;
}

}  // namespace corvena::sandbox

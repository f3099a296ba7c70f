#include "oauth_sign_in.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <utility>

#include "loopback_listener.h"
#include "util/gbk_text.h"
#include "util/hex_digits.h"
#include "util/percent_encoding.h"
#include "util/system.h"
#include "web/address.h"
#include "web/fetch_page.h"

namespace corvena {
namespace {

// A fresh value nobody can guess: 16 random bytes as hex; "" when the
// system has no random bytes to give.
std::string random_state() {
    unsigned char bytes[16];
    if (!sys::secure_random_bytes(bytes, sizeof bytes)) return {};
    std::string text;
    for (const unsigned char value : bytes)
        append_hex_byte(text, value, HexLetters::lower);
    return text;
}

// A text of the reply, "" when it is missing or no string.
std::string reply_text(const nlohmann::json& reply, const char* key) {
    const auto found = reply.find(key);
    return found != reply.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// The seller's number: a string, or a whole number as its digits.
std::string reply_user_id(const nlohmann::json& reply) {
    const auto found = reply.find("taobao_user_id");
    if (found == reply.end()) return {};
    if (found->is_number_unsigned()) return std::to_string(found->get<unsigned long long>());
    if (found->is_number_integer()) return std::to_string(found->get<long long>());
    return reply_text(reply, "taobao_user_id");
}

// The longest lifetime a token is taken with: ten years of seconds.
constexpr long long longest_lifetime = 10LL * 36525 * 864;

// A lifetime of the reply in seconds (a whole number, or its digits as a
// string), nothing when it is missing, malformed or outside 0 … ten years.
std::optional<long long> reply_seconds(const nlohmann::json& reply, const char* key) {
    const auto found = reply.find(key);
    if (found == reply.end()) return std::nullopt;
    long long seconds = -1;
    if (found->is_number_unsigned()) {
        const unsigned long long value = found->get<unsigned long long>();
        if (value <= static_cast<unsigned long long>(longest_lifetime))
            seconds = static_cast<long long>(value);
    } else if (found->is_number_integer()) {
        seconds = found->get<long long>();
    } else if (found->is_string()) {
        const std::string& digits = found->get_ref<const std::string&>();
        if (!digits.empty() && digits.size() <= 12 &&
            digits.find_first_not_of("0123456789") == std::string::npos)
            seconds = std::stoll(digits);
    }
    if (seconds < 0 || seconds > longest_lifetime) return std::nullopt;
    return seconds;
}

TokenGrant post_token_request(const std::string& oauth_host, const std::string& form) {
    PageOptions options;
    options.method = "POST";
    options.post_data = form;
    options.timeout_seconds = 30;
    options.extra_headers = "Content-Type: application/x-www-form-urlencoded\r\n";
    const Reply reply = fetch_reply(oauth_host + "/token", options);
    TokenGrant grant;
    if (!reply.ok()) {
        grant.message = gbk("无法连接授权服务器（") + std::string(reply_error_text(reply.error)) +
                        gbk("），没有保存");
        return grant;
    }
    // Whatever the body holds, it is data: a reply that is no JSON object
    // reads as one without values.
    nlohmann::json values = nlohmann::json::parse(reply.body, nullptr, false);
    if (!values.is_object()) values = nlohmann::json::object();
    auto value = [&](const char* key) { return reply_text(values, key); };
    if (reply.status >= 400 || value("access_token").empty()) {
        const std::string error =
            value("error").empty() ? "HTTP " + std::to_string(reply.status) : value("error");
        grant.message = gbk("授权服务器拒绝了授权码：") + utf8_to_gbk(error) +
                        (value("error_description").empty()
                             ? std::string()
                             : " (" + utf8_to_gbk(value("error_description")) + ")") +
                        gbk("，没有保存");
        return grant;
    }
    const std::optional<long long> expires_in = reply_seconds(values, "expires_in");
    // No refresh lifetime: the app gets no refresh.
    const std::optional<long long> re_expires_in =
        values.contains("re_expires_in") ? reply_seconds(values, "re_expires_in") : 0;
    for (const auto& [seconds, key] :
         {std::pair{expires_in, "expires_in"}, std::pair{re_expires_in, "re_expires_in"}}) {
        if (seconds) continue;
        grant.message =
            gbk("授权服务器的回复中 ") + key + gbk(" 不是 0 到 10 年之间的秒数，没有保存");
        return grant;
    }
    grant.ok = true;
    grant.access_token = value("access_token");
    grant.refresh_token = value("refresh_token");
    grant.expires_in = *expires_in;
    grant.re_expires_in = *re_expires_in;
    grant.user_id = reply_user_id(values);
    grant.nick = utf8_to_gbk(percent_decode(value("taobao_user_nick")));
    return grant;
}

// The value of `name` in a query ("a=1&b=2"), decoded.
std::string query_value(std::string_view query, std::string_view name) {
    std::size_t from = 0;
    while (from <= query.size()) {
        // The last pair has no "&", so the end is clamped to the query's size and from then lands
        // one past it, ending the loop. In "a=1&b=2" the pairs end at 3 and 7, and from goes 0, 4,
        // 8.
        const std::size_t end = std::min(query.find('&', from), query.size());
        const std::string_view pair = query.substr(from, end - from);
        const std::size_t eq = pair.find('=');
        // The whole name has to match, so asking for "error" does not pick up "error_description".
        // A name without "=" yields an empty value.
        if (pair.substr(0, eq) == name)
            return eq == std::string_view::npos ? std::string()
                                                : percent_decode(pair.substr(eq + 1));
        from = end + 1;
    }
    return {};
}

std::string_view without_white_space_around(std::string_view text) {
    constexpr std::string_view white_space = " \t\n\v\f\r";
    const std::size_t first = text.find_first_not_of(white_space);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(white_space) - first + 1);
}

}  // namespace

SignInReturn read_pasted_return(const std::string& pasted) {
    // Copied from a page or a terminal, a paste may bring a tab, a line end
    // or a carriage return along: all ASCII white space goes at both ends
    // (and full-width blanks, as before).
    const std::string trimmed = trim_text(without_white_space_around(pasted));
    const std::string_view text = without_white_space_around(trimmed);
    SignInReturn back;
    const std::size_t query = text.find('?');
    if (query == std::string_view::npos && text.find('=') == std::string_view::npos) {
        back.code = text;  // the code alone
        back.bare_code = true;
        return back;
    }
    std::string_view q = text.substr(query == std::string_view::npos ? 0 : query + 1);
    q = q.substr(0, q.find('#'));
    back.code = query_value(q, "code");
    back.state = query_value(q, "state");
    back.error = query_value(q, "error");
    back.error_description = query_value(q, "error_description");
    return back;
}

std::string authorize_address(const std::string& oauth_host, const std::string& app_key,
                              const std::string& redirect_uri, const std::string& state) {
    return oauth_host + "/authorize?response_type=code&client_id=" + percent_encode(app_key) +
           "&redirect_uri=" + percent_encode(redirect_uri) + "&state=" + percent_encode(state) +
           "&view=web";
}

// OAuth wants the same redirect_uri here as in the authorize address, so callers pass the final
// one, port included.
TokenGrant exchange_code(const std::string& oauth_host, const Credential& app,
                         const std::string& code, const std::string& redirect_uri) {
    return post_token_request(oauth_host,
                              "grant_type=authorization_code&code=" + percent_encode(code) +
                                  "&client_id=" + percent_encode(app.app_key) +
                                  "&client_secret=" + percent_encode(app.app_secret) +
                                  "&redirect_uri=" + percent_encode(redirect_uri));
}

TokenGrant refresh_tokens(const std::string& oauth_host, const Credential& app,
                          const std::string& refresh_token) {
    return post_token_request(
        oauth_host, "grant_type=refresh_token&refresh_token=" + percent_encode(refresh_token) +
                        "&client_id=" + percent_encode(app.app_key) +
                        "&client_secret=" + percent_encode(app.app_secret));
}

// An https address is not matched even on these hosts, because the listener speaks plain HTTP.
bool is_loopback_redirect(const std::string& redirect) {
    if (!redirect.starts_with("http://")) return false;
    const std::string host = address_host(redirect);
    return host == "127.0.0.1" || host == "localhost";
}

SignIn::SignIn(std::string oauth_host, std::string redirect, Credential app)
    : oauth_host_(std::move(oauth_host)), redirect_(std::move(redirect)), app_(std::move(app)) {}

// Defined here, where LoopbackListener is a complete type; the header only declares it, and
// unique_ptr needs the full type to delete it.
SignIn::~SignIn() = default;

bool SignIn::begin(std::string& message) {
    state_ = random_state();
    if (state_.empty()) {
        message = gbk("系统没有给出随机数，无法开始授权");
        return false;
    }
    if (is_loopback_redirect(redirect_)) {
        const std::string path = address_path(redirect_);
        listener_ = std::make_unique<LoopbackListener>(path.substr(0, path.find('?')));
        if (listener_->port() == 0) {
            listener_.reset();
            message = gbk("无法在本机打开接收授权的端口");
            return false;
        }
        redirect_ =
            "http://" + address_host(redirect_) + ":" + std::to_string(listener_->port()) + path;
    }
    authorize_address_ = authorize_address(oauth_host_, app_.app_key, redirect_, state_);
    return true;
}

std::optional<SignInReturn> SignIn::wait_for_redirect(std::chrono::milliseconds limit,
                                                      const std::atomic<bool>* cancel) {
    // Without a listener there is nothing to wait for, so this returns at once and the return has
    // to be pasted.
    if (!listener_) return std::nullopt;
    return listener_->wait(limit, cancel);
}

TokenGrant SignIn::finish(const SignInReturn& back) {
    TokenGrant refused;
    if (back.bare_code && back.code.empty()) {
        refused.message =
            gbk("没有粘贴任何内容：请粘贴授权页面显示的授权码，或浏览器最后显示的整个地址");
        return refused;
    }
    if (!back.error.empty() || back.code.empty()) {
        refused.message =
            back.error == "access_denied"
                ? gbk("店主拒绝了授权，没有保存")
                : gbk("授权没有完成（") + utf8_to_gbk(back.error) + gbk("），没有保存");
        return refused;
    }
    // A code alone carries no state: the owner copied it from the page this
    // sign-in opened. An address carries the state it was sent with, and a
    // return of another sign-in (or forged) is never exchanged.
    if (!back.bare_code) {
        if (back.state.empty()) {
            refused.message = gbk("授权返回没有 state，没有保存");
            return refused;
        }
        if (back.state != state_) {
            refused.message = gbk("授权返回的 state 与这次登录不符，没有保存");
            return refused;
        }
    }
    return exchange_code(oauth_host_, app_, back.code, redirect_);
}

}  // namespace corvena

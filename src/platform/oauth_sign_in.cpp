#include "oauth_sign_in.h"

#include <cctype>
#include <map>
#include <random>

#include "loopback_listener.h"
#include "util/gbk_text.h"
#include "util/hex_digits.h"
#include "util/percent_encoding.h"
#include "web/address.h"
#include "web/fetch_page.h"

namespace corvena {
namespace {

// The values of a flat JSON object (strings and numbers), as the token
// endpoint answers; strings with their escapes undone (UTF-8).
std::map<std::string, std::string> flat_json(std::string_view text) {
    std::map<std::string, std::string> values;
    std::size_t i = 0;
    auto skip_blanks = [&] {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
            ++i;
    };
    auto read_string = [&](std::string& out) {
        ++i;  // the opening quote
        while (i < text.size() && text[i] != '"') {
            if (text[i] == '\\' && i + 1 < text.size()) {
                const char e = text[++i];
                if (e == 'u' && i + 4 < text.size()) {
                    unsigned code = 0;
                    for (int k = 1; k <= 4; ++k)
                        code = code * 16 +
                               static_cast<unsigned>(std::max(0, hex_digit_value(text[i + k])));
                    i += 4;
                    if (code < 0x80) {
                        out += static_cast<char>(code);
                    } else if (code < 0x800) {
                        out += static_cast<char>(0xC0 | (code >> 6));
                        out += static_cast<char>(0x80 | (code & 0x3F));
                    } else {
                        out += static_cast<char>(0xE0 | (code >> 12));
                        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
                        out += static_cast<char>(0x80 | (code & 0x3F));
                    }
                } else {
                    out += e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e;
                }
            } else {
                out += text[i];
            }
            ++i;
        }
        ++i;  // the closing quote
    };
    skip_blanks();
    if (i >= text.size() || text[i] != '{') return values;
    ++i;
    while (i < text.size()) {
        skip_blanks();
        if (i >= text.size() || text[i] != '"') break;
        std::string key, value;
        read_string(key);
        skip_blanks();
        if (i >= text.size() || text[i] != ':') break;
        ++i;
        skip_blanks();
        if (i < text.size() && text[i] == '"') {
            read_string(value);
        } else {
            while (i < text.size() && text[i] != ',' && text[i] != '}')
                value += text[i++];
            while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back())))
                value.pop_back();
        }
        values[key] = value;
        skip_blanks();
        if (i < text.size() && text[i] == ',') ++i;
    }
    return values;
}

// A fresh value nobody can guess: 16 random bytes as hex.
std::string random_state() {
    std::random_device device;
    std::string text;
    for (int i = 0; i < 16; ++i)
        append_hex_byte(text, static_cast<unsigned char>(device() & 0xFF), HexLetters::lower);
    return text;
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
    const std::map<std::string, std::string> values = flat_json(reply.body);
    auto value = [&](const char* key) {
        const auto found = values.find(key);
        return found == values.end() ? std::string() : found->second;
    };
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
    grant.ok = true;
    grant.access_token = value("access_token");
    grant.refresh_token = value("refresh_token");
    grant.expires_in = std::atoll(value("expires_in").c_str());
    grant.re_expires_in = std::atoll(value("re_expires_in").c_str());
    grant.user_id = value("taobao_user_id");
    grant.nick = utf8_to_gbk(percent_decode(value("taobao_user_nick")));
    return grant;
}

// The value of `name` in a query ("a=1&b=2"), decoded.
std::string query_value(std::string_view query, std::string_view name) {
    std::size_t from = 0;
    while (from <= query.size()) {
        const std::size_t end = std::min(query.find('&', from), query.size());
        const std::string_view pair = query.substr(from, end - from);
        const std::size_t eq = pair.find('=');
        if (pair.substr(0, eq) == name)
            return eq == std::string_view::npos ? std::string()
                                                : percent_decode(pair.substr(eq + 1));
        from = end + 1;
    }
    return {};
}

}  // namespace

SignInReturn read_pasted_return(const std::string& pasted) {
    const std::string text = trim_text(pasted);
    SignInReturn back;
    const std::size_t query = text.find('?');
    if (query == std::string::npos && text.find('=') == std::string::npos) {
        back.code = text;  // the code alone
        return back;
    }
    std::string_view q = std::string_view(text).substr(query == std::string::npos ? 0 : query + 1);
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

bool is_loopback_redirect(const std::string& redirect) {
    if (!redirect.starts_with("http://")) return false;
    const std::string host = address_host(redirect);
    return host == "127.0.0.1" || host == "localhost";
}

SignIn::SignIn(std::string oauth_host, std::string redirect, Credential app)
    : oauth_host_(std::move(oauth_host)), redirect_(std::move(redirect)), app_(std::move(app)) {}

SignIn::~SignIn() = default;

bool SignIn::begin(std::string& message) {
    state_ = random_state();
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
    if (!listener_) return std::nullopt;
    return listener_->wait(limit, cancel);
}

TokenGrant SignIn::finish(const SignInReturn& back) {
    TokenGrant refused;
    if (!back.error.empty() || back.code.empty()) {
        refused.message =
            back.error == "access_denied"
                ? gbk("店主拒绝了授权，没有保存")
                : gbk("授权没有完成（") + utf8_to_gbk(back.error) + gbk("），没有保存");
        return refused;
    }
    // A return of another sign-in (or forged) is never exchanged.
    if (!back.state.empty() && back.state != state_) {
        refused.message = gbk("授权返回的 state 与这次登录不符，没有保存");
        return refused;
    }
    if (back.state.empty() && catches_redirect()) {
        refused.message = gbk("授权返回没有 state，没有保存");
        return refused;
    }
    return exchange_code(oauth_host_, app_, back.code, redirect_);
}

}  // namespace corvena

#include "fetch_page.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <initializer_list>
#include <mutex>
#include <system_error>
#include <thread>

#include "address.h"
#include "curl_handles.h"
#include "reply_cookies.h"
#include "transfer_sink.h"
#include "util/gbk_text.h"

namespace corvena {
namespace {

constexpr int default_timeout_seconds = 90;
constexpr int max_redirects = 10;
constexpr std::size_t header_buffer_bytes = 2048;  // a longer header block is not read
// How often a waiting caller looks at its cancel switch: it has no way to be woken by it.
constexpr std::chrono::milliseconds cancel_poll{100};

constexpr std::string_view default_accept =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*\r\n";

// What the caller hands to its exchange thread: copies only, so that the
// thread never touches the caller's variables.
struct PageRequest {
    std::string address;
    PageOptions options;  // without the caller's output pointers
};

// Shared by a caller and its exchange thread for the length of both.
struct Exchange {
    std::mutex mutex;
    std::condition_variable finished_signal;
    bool finished = false;             // guarded by mutex
    bool abandoned = false;            // guarded by mutex; a late result is then dropped
    Reply result;                      // guarded by mutex
    std::atomic<bool> abandon{false};  // read by libcurl's callbacks on the exchange thread
};

// The parts laid end to end. Built with append: GCC 12 at -O3 reports a false
// -Wrestrict inside libstdc++ for some operator+ chains and assignments.
std::string joined(std::initializer_list<std::string_view> parts) {
    std::size_t size = 0;
    for (const std::string_view part : parts)
        size += part.size();
    std::string out;
    out.reserve(size);
    for (const std::string_view part : parts)
        out.append(part);
    return out;
}

bool method_is(std::string_view method, std::string_view name) {
    return ascii_lower(method) == ascii_lower(name);
}

// `lines` without the header lines of the given lower-case names.
std::string without_header_lines(std::string_view lines,
                                 std::initializer_list<std::string_view> names) {
    std::string kept;
    for_each_header_line(lines, [&](std::string_view line) {
        const std::string name = ascii_lower(trim_text(line.substr(0, line.find(':'))));
        for (const std::string_view drop : names)
            if (name == drop) return;
        kept.append(line).append("\r\n");
    });
    return kept;
}

// `post_data` is null for a request without a body.
std::string request_headers(std::string_view address, std::string h, const std::string* post_data) {
    auto lacks = [&h](std::string_view name) {
        return !contains_text(h, name, LetterCase::ignore);
    };
    if (lacks("Accept: ")) h += default_accept;
    if (lacks("Referer: ")) h += joined({"Referer: ", address, "\r\n"});
    if (lacks("Accept-Language: ")) h += "Accept-Language: zh-cn\r\n";
    if (post_data && !post_data->empty()) {
        if (lacks("Content-Type: ")) h += "Content-Type: application/x-www-form-urlencoded\r\n";
        h += joined({"Content-Length: ", std::to_string(post_data->size()), "\r\n"});
    }
    return h;
}

struct CurlUrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlTextDeleter {
    void operator()(char* text) const { curl_free(text); }
};

// Scheme, host and port of an address as libcurl reads it; empty when it cannot.
std::string origin_of(const std::string& url) {
    const std::unique_ptr<CURLU, CurlUrlDeleter> parsed(curl_url());
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return {};
    std::string origin;
    for (const CURLUPart part : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT}) {
        char* text = nullptr;
        if (curl_url_get(parsed.get(), part, &text, CURLU_DEFAULT_PORT) != CURLUE_OK) return {};
        const std::unique_ptr<char, CurlTextDeleter> owned(text);
        origin.append(ascii_lower(owned.get())).append(" ");
    }
    return origin;
}

// Puts the reply's cookies into the shared store explicitly, for the site.
void store_reply_cookies(CURL* handle, std::string_view block, std::string_view host) {
    for_each_header_line(block, [&](std::string_view line) {
        if (!contains_text(line, "Set-Cookie") || line.size() <= 12) return;
        const std::string_view cookie = line.substr(12);
        const std::size_t eq = cookie.find('=');
        if (eq == std::string_view::npos) return;
        const std::string_view data = cookie.substr(eq + 1);
        const std::string lower_data = ascii_lower(data);
        std::string path = text_between(lower_data, "path=", ";");
        if (path.empty()) path = text_between(lower_data, "path=", "");
        const bool rooted = !path.empty() && path[0] == '/';
        const std::string netscape =
            joined({host, "\tFALSE\t", rooted ? std::string_view(path) : std::string_view("/"),
                    "\tFALSE\t0\t", cookie.substr(0, eq), "\t", data.substr(0, data.find(';'))});
        curl_easy_setopt(handle, CURLOPT_COOKIELIST, netscape.c_str());
    });
}

// The exchange itself, on the exchange thread.
Reply perform(const PageRequest& request, const std::atomic<bool>& abandon) {
    Reply reply;
    const PageOptions& options = request.options;
    const bool get = options.method.empty() || method_is(options.method, "GET");
    bool post = method_is(options.method, "POST");
    if (!get && !post) {
        reply.error = ReplyError::refused_method;  // nothing is sent for any other method
        return reply;
    }

    const std::string host = address_host(request.address);
    const std::string path = address_path(request.address);
    const int port = address_port(request.address);
    const bool cookies_given = !trim_text(options.cookies).empty();
    const bool shared_cookies = !cookies_given || options.use_system_cookie_store;

    const std::string_view scheme = address_scheme(request.address);
    std::string url = joined({scheme, host, ":", std::to_string(port), parser_safe_url(path)});
    // Through a proxy the request line carries the whole address; an https
    // exchange goes through the proxy's tunnel and sends the path alone.
    const bool via_proxy = !replace_all(options.proxy, " ", "").empty();
    std::string target =
        via_proxy && scheme == "http://"
            ? joined({"http://", address_host(request.address, true), escape_spaces(path)})
            : escape_spaces(path);
    TransferSink sink(options.cancel.get(), &abandon);
    CurlEasy handle;
    CURLcode code = CURLE_OK;
    long status = 0;
    std::string first_origin;
    bool method_kept = true;  // false once a redirect has turned a POST into a GET
    KeptConnections* const kept = options.connections.get();
    int hop = 0;
    for (;; ++hop) {
        // A kept handle serves the first address; a redirect goes on afresh.
        handle = hop == 0 && kept ? kept->take() : make_curl_easy();
        if (!handle) {
            reply.error = ReplyError::other;
            return reply;
        }
        CURL* h = handle.get();
        if (hop == 0) first_origin = origin_of(url);
        // What the caller gave for the first site goes to that site only.
        const bool first_site =
            hop == 0 || (!first_origin.empty() && origin_of(url) == first_origin);
        std::string extra = options.extra_headers;
        if (!method_kept) extra = without_header_lines(extra, {"content-type", "content-length"});
        if (!first_site) extra = without_header_lines(extra, {"authorization", "cookie"});

        CurlHeaders headers;
        headers.add_lines(
            request_headers(request.address, extra, post ? &options.post_data : nullptr));
        headers.add("Cache-Control: no-cache");  // a fresh copy from the server every time
        headers.add("Pragma: no-cache");
        headers.add("Expect:");
        if (post && options.post_data.empty()) {
            // An empty POST carries neither header (unless the caller gave them).
            if (!contains_text(extra, "Content-Type:", LetterCase::ignore))
                headers.add("Content-Type:");
            if (!contains_text(extra, "Content-Length:", LetterCase::ignore))
                headers.add("Content-Length:");
        }

        curl_easy_setopt(h, CURLOPT_URL, url.c_str());
        // The target goes out byte for byte: GBK bytes and commas unchanged.
        if (!target.empty()) curl_easy_setopt(h, CURLOPT_REQUEST_TARGET, target.c_str());
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
        use_tls_trust(h);
        curl_easy_setopt(h, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
        curl_easy_setopt(h, CURLOPT_USERAGENT, std::string(page_user_agent).c_str());
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
        if (hop > 0 || !kept) {
            curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
            curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
        }
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        // An empty proxy also keeps libcurl from taking http_proxy from the environment.
        curl_easy_setopt(h, CURLOPT_PROXY, via_proxy ? options.proxy.c_str() : "");
        if (first_site && !trim_text(options.user_name).empty()) {
            curl_easy_setopt(h, CURLOPT_USERNAME, options.user_name.c_str());
            curl_easy_setopt(h, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
        }
        if (first_site && !trim_text(options.password).empty())
            curl_easy_setopt(h, CURLOPT_PASSWORD, options.password.c_str());
        if (shared_cookies)
            use_shared_cookie_store(h);
        else
            curl_easy_setopt(h, CURLOPT_SHARE, nullptr);  // a kept handle's last share, if any
        // libcurl puts the given cookies and the store's into one Cookie line.
        if (cookies_given && first_site)
            curl_easy_setopt(h, CURLOPT_COOKIE, options.cookies.c_str());
        if (!options.method.empty() && method_kept)
            curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, options.method.c_str());
        if (post) {
            curl_easy_setopt(h, CURLOPT_POST, 1L);
            curl_easy_setopt(h, CURLOPT_POSTFIELDS, options.post_data.data());
            curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(options.post_data.size()));
        }
        sink.attach(h);
        // The page counts whatever the send and reads did, as it always has;
        // the code only says why a body is short or missing.
        code = curl_easy_perform(h);

        status = 0;
        char* location = nullptr;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location);
        const bool redirect =
            (status == 301 || status == 302 || status == 303 || status == 307 || status == 308) &&
            location && *location;
        if (!redirect || hop == max_redirects) break;
        if (sink.stopped()) {
            // Thrown between hops: the redirect is no final reply.
            code = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        url = location;
        target.clear();  // libcurl's own form of the new address is what goes out
        // As browsers do: only 307 and 308 send the POST again.
        if (post && status != 307 && status != 308) {
            post = false;
            method_kept = false;
        }
        sink.reset_for_next_hop();
    }

    reply.status = status;
    reply.error = sink.error_of(code);
    if (!reply.ok()) reply.detail = sink.detail();
    reply.headers = sink.header_block();
    reply.body = sink.take_body();
    if (options.use_system_cookie_store && page_delivered(reply) &&
        reply.headers.size() < header_buffer_bytes)
        store_reply_cookies(handle.get(), reply.headers, host);
    // Only a reply read whole leaves its connection fit for the next exchange;
    // it is given back before the caller hears of the reply, so that the
    // caller's next exchange finds it.
    if (kept && hop == 0 && code == CURLE_OK && !sink.stopped()) kept->give_back(std::move(handle));
    return reply;
}

void run_exchange(const std::shared_ptr<Exchange>& exchange, const PageRequest& request) {
    Reply reply = perform(request, exchange->abandon);
    std::lock_guard lock(exchange->mutex);
    if (!exchange->abandoned) exchange->result = std::move(reply);
    exchange->finished = true;
    exchange->finished_signal.notify_all();
}

Reply failed(ReplyError error) {
    Reply reply;
    reply.error = error;
    return reply;
}

}  // namespace

Reply fetch_reply(std::string_view address, const PageOptions& options) {
    const std::atomic<bool>* const cancel = options.cancel.get();
    if (cancel && *cancel) return failed(ReplyError::aborted);  // nothing is sent

    PageRequest request{std::string(address), options};
    request.options.reply_cookies = nullptr;  // the exchange thread gets no pointer of ours
    request.options.reply_headers = nullptr;
    auto exchange = std::make_shared<Exchange>();
    try {
        std::thread([exchange, request = std::move(request)] {
            run_exchange(exchange, request);
        }).detach();
    } catch (const std::system_error&) {
        return failed(ReplyError::other);  // no thread to be had
    }

    const int seconds =
        options.timeout_seconds > 0 ? options.timeout_seconds : default_timeout_seconds;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::unique_lock lock(exchange->mutex);
    while (!exchange->finished) {
        const bool cancelled = cancel && *cancel;
        const auto now = std::chrono::steady_clock::now();
        if (cancelled || now >= deadline) {
            // Abandon the exchange: it aborts at libcurl's next callback and ends by itself.
            exchange->abandoned = true;
            exchange->abandon = true;
            return failed(cancelled ? ReplyError::aborted : ReplyError::timed_out);
        }
        exchange->finished_signal.wait_until(
            lock, cancel ? std::min(deadline, now + cancel_poll) : deadline);
    }
    return std::move(exchange->result);
}

bool page_delivered(const Reply& reply) {
    switch (reply.error) {
        case ReplyError::timed_out:
        case ReplyError::too_large:
        case ReplyError::aborted:
        case ReplyError::refused_method:
            return false;
        default:
            return true;
    }
}

std::string fetch_page(std::string_view address, const PageOptions& options) {
    Reply reply = fetch_reply(address, options);
    if (!page_delivered(reply)) return {};  // the outputs keep their values
    if (options.reply_headers || options.reply_cookies) {
        std::string block =
            reply.headers.size() < header_buffer_bytes ? std::move(reply.headers) : std::string();
        if (options.reply_cookies) {
            std::string cookies;
            if (contains_text(block, "Set-Cookie:")) append_reply_cookies(block, cookies);
            *options.reply_cookies = std::move(cookies);
        }
        if (options.reply_headers) *options.reply_headers = std::move(block);
    }
    return std::move(reply.body);
}

}  // namespace corvena

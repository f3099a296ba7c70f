#include "fetch_page.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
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

constexpr std::string_view default_accept =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*\r\n";

// What the caller hands to its exchange thread: copies only, so that the
// thread never touches the caller's variables.
struct PageRequest {
    std::string address;
    PageOptions options;
    bool want_cookies = false;
    bool want_headers = false;
};

struct PageResult {
    bool success = false;
    std::string header_text;
    std::string cookie_text;
    std::string body;
};

// Shared by a caller and its exchange thread for the length of both.
struct Exchange {
    std::mutex mutex;
    std::condition_variable finished_signal;
    bool finished = false;           // guarded by mutex
    bool abandoned = false;          // guarded by mutex; a late result is then dropped
    PageResult result;               // guarded by mutex
    std::atomic<bool> abort{false};  // read by libcurl's callbacks on the exchange thread
};

bool method_is(std::string_view method, std::string_view name) {
    return ascii_lower(method) == ascii_lower(name);
}

std::string request_headers(const PageRequest& request, bool post) {
    std::string h = request.options.extra_headers;
    auto lacks = [&h](std::string_view name) {
        return !contains_text(h, name, LetterCase::ignore);
    };
    if (lacks("Accept: ")) h += default_accept;
    if (lacks("Referer: ")) h += "Referer: " + request.address + "\r\n";
    if (lacks("Accept-Language: ")) h += "Accept-Language: zh-cn\r\n";
    const std::string& data = request.options.post_data;
    if (post && !data.empty()) {
        if (lacks("Content-Type: ")) h += "Content-Type: application/x-www-form-urlencoded\r\n";
        h += "Content-Length: " + std::to_string(data.size()) + "\r\n";
    }
    return h;
}

// Puts the reply's cookies into the shared store explicitly, for the site.
void store_reply_cookies(CURL* handle, std::string_view block, const std::string& host) {
    for_each_header_line(block, [&](std::string_view line) {
        if (!contains_text(line, "Set-Cookie") || line.size() <= 12) return;
        const std::string_view cookie = line.substr(12);
        const std::size_t eq = cookie.find('=');
        if (eq == std::string_view::npos) return;
        const std::string_view data = cookie.substr(eq + 1);
        std::string path = text_between(ascii_lower(data), "path=", ";");
        if (path.empty()) path = text_between(ascii_lower(data), "path=", "");
        if (path.empty() || path[0] != '/') path = "/";
        const std::string netscape = host + "\tFALSE\t" + path + "\tFALSE\t0\t" +
                                     std::string(cookie.substr(0, eq)) + "\t" +
                                     std::string(data.substr(0, data.find(';')));
        curl_easy_setopt(handle, CURLOPT_COOKIELIST, netscape.c_str());
    });
}

// The exchange itself, on the exchange thread.
PageResult perform(const PageRequest& request, const std::atomic<bool>& abort) {
    PageResult result;
    const PageOptions& options = request.options;
    const bool get = options.method.empty() || method_is(options.method, "GET");
    bool post = method_is(options.method, "POST");
    if (!get && !post) return result;  // nothing is sent for any other method

    const std::string host = address_host(request.address);
    const std::string path = address_path(request.address);
    const int port = address_port(request.address);
    const bool cookies_given = !trim_text(options.cookies).empty();
    const bool shared_cookies = !cookies_given || options.use_system_cookie_store;

    std::string url = "http://" + host + ":" + std::to_string(port) + parser_safe_url(path);
    // Through a proxy the request line carries the whole address.
    const bool via_proxy = !replace_all(options.proxy, " ", "").empty();
    std::string target = via_proxy
                             ? "http://" + address_host(request.address, true) + escape_spaces(path)
                             : escape_spaces(path);
    TransferSink sink(abort);
    CurlEasy handle;
    for (int hop = 0; hop <= max_redirects; ++hop) {
        handle = make_curl_easy();
        if (!handle) return result;
        CURL* h = handle.get();
        CurlHeaders headers;
        headers.add_lines(request_headers(request, post));
        headers.add("Cache-Control: no-cache");  // a fresh copy from the server every time
        headers.add("Pragma: no-cache");
        headers.add("Expect:");
        if (post && options.post_data.empty()) {
            // An empty POST carries neither header (unless the caller gave them).
            const std::string& given = options.extra_headers;
            if (!contains_text(given, "Content-Type:", LetterCase::ignore))
                headers.add("Content-Type:");
            if (!contains_text(given, "Content-Length:", LetterCase::ignore))
                headers.add("Content-Length:");
        }

        curl_easy_setopt(h, CURLOPT_URL, url.c_str());
        // The target goes out byte for byte: GBK bytes and commas unchanged.
        if (!target.empty()) curl_easy_setopt(h, CURLOPT_REQUEST_TARGET, target.c_str());
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(h, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
        curl_easy_setopt(h, CURLOPT_USERAGENT, std::string(page_user_agent).c_str());
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
        curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        // An empty proxy also keeps libcurl from taking http_proxy from the environment.
        curl_easy_setopt(h, CURLOPT_PROXY, via_proxy ? options.proxy.c_str() : "");
        if (!trim_text(options.user_name).empty()) {
            curl_easy_setopt(h, CURLOPT_USERNAME, options.user_name.c_str());
            curl_easy_setopt(h, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
        }
        if (!trim_text(options.password).empty())
            curl_easy_setopt(h, CURLOPT_PASSWORD, options.password.c_str());
        if (shared_cookies) use_shared_cookie_store(h);
        // libcurl puts the given cookies and the store's into one Cookie line.
        if (cookies_given) curl_easy_setopt(h, CURLOPT_COOKIE, options.cookies.c_str());
        if (!options.method.empty())
            curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, options.method.c_str());
        if (post) {
            curl_easy_setopt(h, CURLOPT_POST, 1L);
            curl_easy_setopt(h, CURLOPT_POSTFIELDS, options.post_data.data());
            curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(options.post_data.size()));
        }
        sink.attach(h);
        curl_easy_perform(h);  // a failed send reads as an empty body, a failed read ends it

        long status = 0;
        char* location = nullptr;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location);
        const bool redirect =
            (status == 301 || status == 302 || status == 303 || status == 307 || status == 308) &&
            location && *location;
        if (!redirect || hop == max_redirects || abort) break;
        url = location;
        target.clear();  // libcurl's own form of the new address is what goes out
        if (status != 307 && status != 308 && post) post = false;
        sink.reset_for_next_hop();
    }
    if (sink.over_limit()) return result;

    result.success = true;
    result.body = sink.take_body();
    if (request.want_headers || request.want_cookies || options.use_system_cookie_store) {
        std::string block = sink.header_block();
        if (block.size() >= header_buffer_bytes) block.clear();
        if (request.want_cookies && contains_text(block, "Set-Cookie:"))
            append_reply_cookies(block, result.cookie_text);
        if (options.use_system_cookie_store) store_reply_cookies(handle.get(), block, host);
        if (request.want_headers) result.header_text = std::move(block);
    }
    return result;
}

void run_exchange(const std::shared_ptr<Exchange>& exchange, const PageRequest& request) {
    PageResult result = perform(request, exchange->abort);
    std::lock_guard lock(exchange->mutex);
    if (!exchange->abandoned) exchange->result = std::move(result);
    exchange->finished = true;
    exchange->finished_signal.notify_all();
}

}  // namespace

std::string fetch_page(std::string_view address, const PageOptions& options) {
    PageRequest request;
    request.address = std::string(address);
    request.options = options;
    request.options.reply_cookies = nullptr;  // the exchange thread gets no pointer of ours
    request.options.reply_headers = nullptr;
    request.want_cookies = options.reply_cookies != nullptr;
    request.want_headers = options.reply_headers != nullptr;

    auto exchange = std::make_shared<Exchange>();
    try {
        std::thread([exchange, request = std::move(request)] {
            run_exchange(exchange, request);
        }).detach();
    } catch (const std::system_error&) {
        return {};  // no thread to be had: the exchange fails like any other
    }

    const int seconds =
        options.timeout_seconds > 0 ? options.timeout_seconds : default_timeout_seconds;
    std::unique_lock lock(exchange->mutex);
    const bool finished = exchange->finished_signal.wait_for(lock, std::chrono::seconds(seconds),
                                                             [&] { return exchange->finished; });
    if (!finished) {
        // Abandon the exchange: it aborts at libcurl's next callback and ends by itself.
        exchange->abandoned = true;
        exchange->abort = true;
        return {};
    }
    PageResult result = std::move(exchange->result);
    lock.unlock();
    if (!result.success) return {};
    if (options.reply_headers) *options.reply_headers = std::move(result.header_text);
    if (options.reply_cookies) *options.reply_cookies = std::move(result.cookie_text);
    return std::move(result.body);
}

}  // namespace corvena

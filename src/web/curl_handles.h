// Owners for libcurl handles, and the process-wide cookie store that every
// page exchange shares unless a request switches it off.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <string>
#include <string_view>

namespace corvena {

struct CurlEasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;

// A header list; copy deleted, move noexcept.
class CurlHeaders {
  public:
    CurlHeaders() = default;
    ~CurlHeaders() { curl_slist_free_all(list_); }
    CurlHeaders(const CurlHeaders&) = delete;
    CurlHeaders& operator=(const CurlHeaders&) = delete;
    CurlHeaders(CurlHeaders&& other) noexcept : list_(other.list_) { other.list_ = nullptr; }
    CurlHeaders& operator=(CurlHeaders&& other) noexcept {
        std::swap(list_, other.list_);
        return *this;
    }

    // Each "\r\n"-ended line of `lines` as one header; blank lines are skipped.
    void add_lines(std::string_view lines);
    void add(const std::string& line) { list_ = curl_slist_append(list_, line.c_str()); }
    curl_slist* get() const { return list_; }

  private:
    curl_slist* list_ = nullptr;
};

// A new easy handle; libcurl's global set-up runs once, on first use.
CurlEasy make_curl_easy();

// Attaches the process-wide cookie store to a handle: cookies set by one
// reply are sent with later requests to the same site, from any thread.
void use_shared_cookie_store(CURL* handle);

// Certificates are verified against the system store and the extra CAs of
// set_extra_trusted_cas (tls_trust.h). Every handle that may speak TLS gets it.
void use_tls_trust(CURL* handle);

// Attaches the process-wide store of resolved host names. A handle resumes
// only the TLS sessions it made itself.
void use_shared_host_names(CURL* handle);

// Points a handle at an address that libcurl itself follows through
// redirects (http and https only, at most 10 hops).
void set_followed_address(CURL* handle, std::string_view address);

// Calls `visit` with each "\r\n"-separated line of a header text.
template <typename Visit>
void for_each_header_line(std::string_view text, Visit&& visit) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find("\r\n", pos);
        if (end == std::string_view::npos) end = text.size();
        visit(text.substr(pos, end - pos));
        pos = end + 2;
    }
}

// Collects reply header lines. A new status line starts a new block, so that
// after "100 Continue" or a redirect only the final reply's block remains.
struct HeaderBlock {
    std::string text;  // status line and header lines, each ending "\r\n"
    static size_t on_header(char* data, size_t size, size_t count, void* self);
};

}  // namespace corvena

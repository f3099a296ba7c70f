#include "curl_handles.h"

#include <array>
#include <initializer_list>
#include <mutex>

#include "address.h"

namespace corvena {
namespace {

void global_init_once() {
    static const bool done = [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        return true;
    }();
    (void)done;
}

// One share handle for the whole process, with a lock per kind of shared
// data as libcurl asks.
class SharedStore {
  public:
    explicit SharedStore(std::initializer_list<curl_lock_data> kinds) : share_(curl_share_init()) {
        curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &SharedStore::lock);
        curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &SharedStore::unlock);
        curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
        for (const curl_lock_data kind : kinds)
            curl_share_setopt(share_, CURLSHOPT_SHARE, kind);
    }
    CURLSH* get() const { return share_; }

  private:
    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
        static_cast<SharedStore*>(self)->mutexes_[index(data)].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* self) {
        static_cast<SharedStore*>(self)->mutexes_[index(data)].unlock();
    }
    static std::size_t index(curl_lock_data data) {
        const auto i = static_cast<std::size_t>(data);
        return i < CURL_LOCK_DATA_LAST ? i : 0;
    }

    CURLSH* share_;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> mutexes_;
};

}  // namespace

void CurlHeaders::add_lines(std::string_view lines) {
    for_each_header_line(lines, [this](std::string_view line) {
        if (line.find_first_not_of(" \t") != std::string_view::npos) add(std::string(line));
    });
}

void set_followed_address(CURL* handle, std::string_view address) {
    const std::string url = parser_safe_url(escape_spaces(address));
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());  // libcurl keeps its own copy
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
}

CurlEasy make_curl_easy() {
    global_init_once();
    return CurlEasy(curl_easy_init());
}

void use_shared_cookie_store(CURL* handle) {
    // Lives until the process ends: exchanges abandoned by their callers may
    // still be finishing on their own threads at exit.
    static SharedStore* const store = new SharedStore({CURL_LOCK_DATA_COOKIE});
    curl_easy_setopt(handle, CURLOPT_SHARE, store->get());
    curl_easy_setopt(handle, CURLOPT_COOKIEFILE, "");  // a share alone sends no cookies
}

void use_shared_host_names(CURL* handle) {
    // Lives until the process ends, as the cookie store does. TLS sessions
    // stay with the handle that made them: a session shared between threads
    // passes from one to the other through OpenSSL's own reference counts,
    // which a ThreadSanitizer build cannot see, and a handle that keeps its
    // connections rarely needs another's session.
    static SharedStore* const store = new SharedStore({CURL_LOCK_DATA_DNS});
    curl_easy_setopt(handle, CURLOPT_SHARE, store->get());
}

size_t HeaderBlock::on_header(char* data, size_t size, size_t count, void* self) {
    auto* block = static_cast<HeaderBlock*>(self);
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) block->text.clear();
    if (line != "\r\n" && line != "\n") block->text.append(line);
    return size * count;
}

}  // namespace corvena

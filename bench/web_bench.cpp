// fetch_page against plain libcurl easy calls (a fresh handle per call, the
// same headers) on one loopback server, one thread and five threads.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>

#include <atomic>
#include <thread>
#include <vector>

#include "web/fetch_page.h"

namespace {

// Serves one 20 KB page from a thread of its own for as long as the object lives. The handler
// holds `this`, so the object has to stay where it was built.
class PageServer {
  public:
    PageServer() : body_(20 * 1024, 'x') {
        server_.Get("/page", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(body_, "text/html");
        });
        // Binding comes before the thread starts, so port_ is set before address() can be called;
        // the wait below holds the constructor until the server is running.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running())
            std::this_thread::yield();
    }
    ~PageServer() {
        // stop() makes listen_after_bind return; without it join() would wait for ever.
        server_.stop();
        thread_.join();
    }
    std::string address() const { return "http://127.0.0.1:" + std::to_string(port_) + "/page"; }

  private:
    std::string body_;
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

PageServer& server() {
    static PageServer instance;
    return instance;
}

size_t append(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    // libcurl aborts the transfer if this number differs from the bytes it handed over.
    return size * count;
}

// A failed call is not reported here: it leaves a short or empty body, which run_calls catches by
// its size.
std::string plain_curl_get(const std::string& address) {
    CURL* h = curl_easy_init();
    std::string body;
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers,
                                "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, "
                                "application/x-shockwave-flash, application/vnd.ms-excel, "
                                "application/vnd.ms-powerpoint, application/msword, */*");
    headers = curl_slist_append(headers, ("Referer: " + address).c_str());
    headers = curl_slist_append(headers, "Accept-Language: zh-cn");
    curl_easy_setopt(h, CURLOPT_URL, address.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(h, CURLOPT_USERAGENT, "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)");
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &append);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROXY, "");
    curl_easy_perform(h);
    // libcurl does not copy the header list, so it can be freed only after the transfer.
    curl_slist_free_all(headers);
    curl_easy_cleanup(h);
    return body;
}

// 1,000 calls per iteration, spread over `threads` threads.
template <typename Get>
void run_calls(benchmark::State& state, Get get) {
    // The first use starts the server, outside the timed loop.
    const std::string address = server().address();
    const int threads = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::atomic<int> next{0};
        std::atomic<int> bad{0};
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([&] {
                // The numbers 0 to 999 are calls; each thread stops at its first higher one, so
                // five threads leave the counter at 1005.
                while (next.fetch_add(1) < 1000)
                    if (get(address).size() != 20 * 1024) ++bad;
            });
        }
        for (std::thread& w : workers)
            w.join();
        if (bad) state.SkipWithError("short replies");
    }
    // Calls per second of wall time; the reported time is per 1,000 calls.
    state.counters["calls"] = benchmark::Counter(static_cast<double>(state.iterations()) * 1000,
                                                 benchmark::Counter::kIsRate);
}

void BM_FetchPage(benchmark::State& state) {
    run_calls(state, [](const std::string& a) { return corvena::fetch_page(a); });
}
void BM_PlainCurl(benchmark::State& state) {
    run_calls(state, &plain_curl_get);
}

// The calls run on worker threads while the benchmark's own thread waits in join, so its CPU time
// would miss them; wall time is used instead.
BENCHMARK(BM_FetchPage)
    ->Arg(1)
    ->Arg(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_PlainCurl)
    ->Arg(1)
    ->Arg(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace

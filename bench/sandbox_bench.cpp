// How many small requests the sandbox marketplace answers per second on
// loopback, so that it is never the bottleneck of another benchmark. Each
// client call uses a fresh connection, as the program's own calls do, or one
// kept-alive connection per client thread.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <string>

#include "marketplace.h"
#include "platform/request_signing.h"
#include "web/address.h"

namespace {

using corvena::sandbox::Marketplace;

Marketplace& market() {
    static Marketplace instance;
    return instance;
}

size_t discard(char*, size_t size, size_t count, void*) {
    return size * count;
}

// Counts a call that did not end in a 200 as an error of the benchmark. With
// `reuse` a thread keeps one handle, and so one kept-alive connection.
void get(benchmark::State& state, const std::string& address, bool reuse) {
    thread_local CURL* kept = curl_easy_init();
    CURL* h = reuse ? kept : curl_easy_init();
    curl_easy_setopt(h, CURLOPT_URL, corvena::escape_spaces(address).c_str());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, discard);
    long status = 0;
    if (curl_easy_perform(h) != CURLE_OK ||
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status != 200)
        state.SkipWithError("request failed");
    if (!reuse) curl_easy_cleanup(h);
}

void BM_SandboxPicture(benchmark::State& state) {
    const std::string address = market().catalog().items().at(1).item_images.empty()
                                    ? market().item_address(1)
                                    : market().catalog().items().at(1).item_images.front();
    for (auto _ : state)
        get(state, address, state.range(0) != 0);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SandboxPicture)
    ->ArgName("keep_alive")
    ->Arg(0)
    ->Arg(1)
    ->Threads(1)
    ->Threads(5)
    ->UseRealTime();

void BM_SandboxGateway(benchmark::State& state) {
    const std::string address = corvena::item_get_address(market().host_settings().gateway_host,
                                                          market().catalog().items().at(0).num_iid,
                                                          "10001", "sandbox-secret-1");
    for (auto _ : state)
        get(state, address, state.range(0) != 0);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SandboxGateway)
    ->ArgName("keep_alive")
    ->Arg(0)
    ->Arg(1)
    ->Threads(1)
    ->Threads(5)
    ->UseRealTime();

}  // namespace

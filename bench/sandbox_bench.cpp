// How many small requests the sandbox marketplace answers per second on
// loopback, so that it is never the bottleneck of another benchmark. Each
// client call uses a fresh connection, as the program's own calls do, or one
// kept-alive connection per client thread.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <string>

#include "platform/request_signing.h"
#include "sandbox/marketplace.h"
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

// Calls the address over and over; the argument chooses kept-alive
// connections or a fresh one per call.
void call_repeatedly(benchmark::State& state, const std::string& address) {
    for (auto _ : state)
        get(state, address, state.range(0) != 0);
    state.SetItemsProcessed(state.iterations());
}

void BM_SandboxPicture(benchmark::State& state) {
    const auto& item = market().catalog().items().at(1);
    call_repeatedly(state,
                    item.item_images.empty() ? market().item_address(1) : item.item_images.front());
}

// The gateway on the item with the shortest description: a small reply.
void BM_SandboxGateway(benchmark::State& state) {
    const auto& items = market().catalog().items();
    const auto smallest = std::min_element(
        items.begin(), items.end(), [](auto& a, auto& b) { return a.desc.size() < b.desc.size(); });
    call_repeatedly(
        state, corvena::item_get_address(market().host_settings().gateway_host, smallest->num_iid,
                                         "10001", "sandbox-secret-1"));
}

#define SANDBOX_BENCHMARK(name) \
    BENCHMARK(name)->ArgName("keep_alive")->Arg(0)->Arg(1)->Threads(1)->Threads(5)->UseRealTime()
SANDBOX_BENCHMARK(BM_SandboxPicture);
SANDBOX_BENCHMARK(BM_SandboxGateway);

}  // namespace

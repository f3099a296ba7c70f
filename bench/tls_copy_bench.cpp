// The copy over TLS at a real round trip: the sandbox in a child process on
// the far side of a DelayedLink (30 ms round trip unless told), items with
// 5 main and 2 property pictures of 100 KB each, all over https. Each run is
// against a fresh sandbox:
//   reuse          the copy engine as it ships: each worker keeps its gateway
//                  connection and its picture connections open;
//   gateway-fresh  the same engine with a new connection per gateway call
//                  (picture connections kept), as the program made them before;
//   fresh          the same engine with a new connection (and full handshake)
//                  for every gateway call and every picture read;
//   plain          a libcurl loop with reuse making the same requests from
//                  5 threads: the gateway call and the 7 pictures on one kept
//                  handle per thread.
// Needs root (network namespaces and tun devices).
//   corvena_tls_bench [--items N] [--rtt-ms MS] [--picture-kb KB]
//                     [--modes reuse,fresh,plain]
#include <curl/curl.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench_process.h"
#include "delayed_link.h"
#include "engine_copy.h"
#include "platform/credential_pool.h"
#include "platform/request_signing.h"
#include "sandbox/catalog.h"
#include "session/session.h"
#include "settings/host_settings.h"
#include "support/temp_folder.h"
#include "web/address.h"
#include "web/tls_trust.h"

namespace {

using namespace corvena;

struct Figures {
    double seconds = 0;
    int succeeded = 0;
    std::string counts;  // what the sandbox said it served
};

// The number after `label` in the sandbox's closing lines; -1 when absent.
long count_after(const std::string& counts, const std::string& label) {
    const std::size_t at = counts.find(label);
    return at == std::string::npos ? -1 : std::atol(counts.c_str() + at + label.size());
}

// The median time of a few TCP connects to the sandbox: one round trip each.
double connect_milliseconds(int port) {
    std::vector<double> times;
    for (int i = 0; i < 7; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        ::inet_pton(AF_INET, bench::far_address, &address.sin_addr);
        const auto start = std::chrono::steady_clock::now();
        const int result = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        const std::chrono::duration<double, std::milli> took =
            std::chrono::steady_clock::now() - start;
        ::close(fd);
        if (result == 0) times.push_back(took.count());
    }
    if (times.empty()) return 0;
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

size_t keep_body(char* data, size_t size, size_t count, void* body) {
    static_cast<std::string*>(body)->append(data, size * count);
    return size * count;
}

// One GET on a handle, verified against the sandbox's CA; the body is dropped.
void plain_get(CURL* h, const std::string& address, const std::string& ca_file) {
    std::string body;
    curl_easy_setopt(h, CURLOPT_URL, escape_spaces(address).c_str());
    curl_easy_setopt(h, CURLOPT_CAINFO, ca_file.c_str());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &keep_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    if (curl_easy_perform(h) != CURLE_OK)
        std::fprintf(stderr, "plain read failed: %s\n", address.c_str());
}

// The plain loop's TLS session store, shared by its threads as the
// program's picture clients share theirs.
CURLSH* plain_share() {
    static std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
    static CURLSH* const share = [] {
        CURLSH* s = curl_share_init();
        curl_share_setopt(s, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        curl_share_setopt(s, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(
            s, CURLSHOPT_LOCKFUNC,
            +[](CURL*, curl_lock_data data, curl_lock_access, void*) { locks[data].lock(); });
        curl_share_setopt(
            s, CURLSHOPT_UNLOCKFUNC,
            +[](CURL*, curl_lock_data data, void*) { locks[data].unlock(); });
        return s;
    }();
    return share;
}

Figures run(const std::string& mode, int items, int picture_bytes, const bench::DelayedLink& link,
            double& round_trip_ms) {
    test::TempFolder home;
    const bench::Sandbox sandbox = bench::start_sandbox(
        {"--tls", "--items", std::to_string(items), "--main-pictures", "5", "--property-pictures",
         "2", "--picture-schemes", "mixed", "--picture-bytes", std::to_string(picture_bytes),
         "--address", bench::far_address},
        home.path(), link.far_namespace());
    round_trip_ms = connect_milliseconds(sandbox.port);
    const HostSettings hosts = load_host_settings(home.path());
    set_extra_trusted_cas(hosts.ca_file);
    sandbox::CatalogOptions catalog_options;
    catalog_options.items = items;
    catalog_options.port = sandbox.port;
    catalog_options.tls_port =
        std::atoi(hosts.gateway_host.c_str() + hosts.gateway_host.rfind(':') + 1);
    catalog_options.address = bench::far_address;
    catalog_options.main_pictures = 5;
    catalog_options.property_pictures = 2;
    catalog_options.picture_schemes = sandbox::PictureSchemes::mixed;
    catalog_options.keep_descriptions = false;
    const sandbox::Catalog catalog(catalog_options);
    const CredentialPool pool = load_credential_pool(hosts.service_base);

    Figures figures;
    const auto started = std::chrono::steady_clock::now();
    if (mode == "plain") {
        std::atomic<int> next{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < copy_worker_count; ++t) {
            threads.emplace_back([&] {
                CURL* kept = curl_easy_init();
                curl_easy_setopt(kept, CURLOPT_SHARE, plain_share());
                for (int i; (i = next++) < items;) {
                    const sandbox::SandboxItem& item = catalog.items()[static_cast<std::size_t>(i)];
                    plain_get(kept,
                              item_get_address(hosts.gateway_host, item.num_iid,
                                               pool.entry(1).app_key, pool.entry(1).app_secret),
                              hosts.ca_file);
                    for (const std::string& url : item.item_images)
                        plain_get(kept, url, hosts.ca_file);
                    for (const auto& picture : item.prop_images)
                        plain_get(kept, picture.url, hosts.ca_file);
                }
                curl_easy_cleanup(kept);
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        figures.succeeded = items;
    } else {
        EngineLimits limits;
        limits.reuse_picture_connections = mode != "fresh";
        limits.keep_gateway_connections = mode == "reuse";
        figures.succeeded =
            bench::copy_catalog(home.path(), hosts, limits, pool, catalog).succeeded;
    }
    figures.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    figures.counts = bench::stop_sandbox(sandbox);
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    int items = 500, rtt_ms = 30, picture_kb = 100;
    std::string modes = "reuse,fresh,plain";
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--items") items = std::atoi(argv[i + 1]);
        if (arg == "--rtt-ms") rtt_ms = std::atoi(argv[i + 1]);
        if (arg == "--picture-kb") picture_kb = std::atoi(argv[i + 1]);
        if (arg == "--modes") modes = argv[i + 1];
    }
    bench::DelayedLink link;
    std::string why;
    if (!link.open(std::chrono::milliseconds(rtt_ms), why)) {
        std::fprintf(stderr, "corvena_tls_bench: no delayed link (%s); it needs root\n",
                     why.c_str());
        return 1;
    }
    curl_global_init(CURL_GLOBAL_DEFAULT);
    std::printf("TLS copy, %d items x (5 + 2) pictures of %d KB, link round trip %d ms\n", items,
                picture_kb, rtt_ms);
    std::map<std::string, double> rates;              // items per second, by mode
    std::map<std::string, long> gateway_connections;  // by mode
    for (std::size_t at = 0; at < modes.size();) {
        const std::size_t end = std::min(modes.find(',', at), modes.size());
        const std::string mode = modes.substr(at, end - at);
        at = end + 1;
        double round_trip = 0;
        const Figures f = run(mode, items, picture_kb * 1024, link, round_trip);
        const std::string connections =
            f.counts.substr(std::min(f.counts.find("Connections: "), f.counts.size()));
        std::printf(
            "%-13s %6.2f items/s (%d items in %.1f s, %d written); measured round trip %.1f ms; "
            "gateway calls %ld on %ld connections, pictures %ld, TLS handshakes %ld (%ld "
            "resumed)\n",
            mode.c_str(), items / f.seconds, items, f.seconds, f.succeeded, round_trip,
            count_after(f.counts, "gateway "), count_after(connections, "gateway "),
            count_after(f.counts, "picture "), count_after(f.counts, "TLS handshakes: "),
            count_after(f.counts, "("));
        std::fflush(stdout);
        rates[mode] = items / f.seconds;
        gateway_connections[mode] = count_after(connections, "gateway ");
    }
    if (rates.count("reuse") && rates.count("fresh"))
        std::printf("reuse / fresh: %.2fx (target >= 2x)\n", rates["reuse"] / rates["fresh"]);
    if (rates.count("reuse") && rates.count("plain"))
        std::printf("reuse / plain: %.0f%% (target >= 95%%)\n",
                    100 * rates["reuse"] / rates["plain"]);
    if (gateway_connections.count("reuse"))
        std::printf("gateway connections, reuse: %ld (target <= %d, the workers)\n",
                    gateway_connections["reuse"], copy_worker_count);
    if (rates.count("gateway-fresh") && rates.count("plain"))
        std::printf("gateway-fresh / plain: %.0f%%\n",
                    100 * rates["gateway-fresh"] / rates["plain"]);
    std::printf("relay: %ld packets\n", link.packets());
    return 0;
}

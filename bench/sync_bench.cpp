// End to end: a sync of N published items of which 5 % moved at their
// source, against a sandbox in this process at a round trip's latency, or a
// plain libcurl loop making the same source reads from five threads. The
// sign-ins, the publish and a first sync (which reads the copies' SKU
// numbers once) are made at no latency before the clock starts.
//   corvena_sync_bench sync|plain [--items N] [--latency-ms MS]
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bench_process.h"
#include "publishing_sandbox.h"
#include "sandbox/marketplace.h"
#include "session/session.h"
#include "support/temp_folder.h"

using namespace corvena;

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string mode = argv[1];
    const auto [items, latency] = bench::run_size(argc, argv, {2000, 20});
    test::TempFolder home;
    sandbox::SandboxOptions options;
    options.catalog.items = items;
    options.catalog.shops = 1;
    options.catalog.main_pictures = 1;
    options.catalog.property_pictures = 0;
    options.catalog.spread_modified = true;
    options.target_sellers = 1;
    options.keep_request_log = false;
    sandbox::Marketplace market(options);
    if (!bench::prepare_home(market, home)) return 1;

    Session session({home.path(), market.host_settings(), {}});
    session.load_options();
    if (!session.load_credentials()) return 1;
    if (!bench::sign_in_sellers(session, market, 2)) return 1;
    const std::string source = market.own_shops().nick(0), target = market.own_shops().nick(1);
    bench::list_catalog(session, market, home);
    Session::PublishRequest publish{target, source, {}, ""};
    publish.options.on_shelf = true;
    const Session::SyncRequest request{
        target, "", {false, SyncFields::price, false, false}, home.file("s")};
    if (mode == "sync") {  // the plain loop reads the sources alone
        const PublishReport published = session.publish(publish);
        const SyncReport first = session.sync(request);
        std::printf("set-up: %d published, %d failed; first sync %d checked, %d changed\n",
                    published.published, published.failed, first.checked, first.changed);
    }

    // 5 % of the items move: stock, prices and the sale state in turn.
    const int moves = items / 20;
    for (int k = 0; k < 3; ++k)
        market.source_moves().move_round(moves / 3 + (k < moves % 3 ? 1 : 0),
                                         static_cast<sandbox::SourceMove>(k));
    market.faults().on(sandbox::Route::gateway).latency_ms = latency;
    const long calls_before = market.requests_of(sandbox::Route::gateway);
    const long writes_before = market.publishing().item_updates();

    const double cpu_before = bench::cpu_seconds();
    const auto started = std::chrono::steady_clock::now();
    int checked = 0, changed = 0;
    if (mode == "sync") {
        const SyncReport report = session.sync(request);
        checked = report.checked;
        changed = report.changed;
    } else {
        std::string message;
        const std::optional<ShopAccess> shop = session.shop_accounts().access(source, message);
        if (!shop) return 1;
        const std::vector<sandbox::SandboxItem>& all = market.catalog().items();
        std::atomic<std::size_t> next{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 5; ++t)
            threads.emplace_back([&] {
                for (std::size_t i; (i = next++) < all.size();)
                    bench::plain_get(item_seller_get_address(market.host_settings().gateway_host,
                                                             all[i].num_iid, shop->app,
                                                             shop->access_token));
            });
        for (std::thread& thread : threads)
            thread.join();
        checked = items;
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
    const long calls = market.requests_of(sandbox::Route::gateway) - calls_before;
    const long writes = market.publishing().item_updates() - writes_before;
    std::printf(
        "%s latency %d ms: %d items checked, %d changed in %.2f s = %.1f items/s; gateway calls "
        "%ld = %ld reads + %ld writes; CPU %.3f ms/item\n",
        mode.c_str(), latency, checked, changed, elapsed.count(), items / elapsed.count(), calls,
        calls - writes, writes, (bench::cpu_seconds() - cpu_before) * 1000 / items);
    return 0;
}

// The copy benchmarks' marketplace: a sandbox in a child process whose items
// carry 5 main and 2 property pictures each, the same catalog built here to
// know those items, and the host settings and credential pool that point at
// it; and the plain libcurl loop that copies such a catalog from five threads.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_process.h"
#include "platform/credential_pool.h"
#include "sandbox/catalog.h"
#include "settings/host_settings.h"

namespace corvena::bench {

struct PictureCatalog {
    Sandbox sandbox;
    HostSettings hosts;
    CredentialPool pool;
    std::unique_ptr<sandbox::Catalog> catalog;
};

// `own_shop`: one shop whose items are each modified at a second of their
// own, as a seller's listing needs; `extra_flags` go to the sandbox.
inline PictureCatalog start_picture_catalog(const std::string& home, RunSize size, bool own_shop,
                                            const std::vector<std::string>& extra_flags = {}) {
    std::vector<std::string> flags = {"--items",
                                      std::to_string(size.items),
                                      "--latency-ms",
                                      std::to_string(size.latency_ms),
                                      "--main-pictures",
                                      "5",
                                      "--property-pictures",
                                      "2"};
    if (own_shop) flags.insert(flags.end(), {"--shops", "1", "--spread-modified"});
    flags.insert(flags.end(), extra_flags.begin(), extra_flags.end());
    PictureCatalog made;
    made.sandbox = start_sandbox(flags, home);
    made.hosts = load_host_settings(home);
    sandbox::CatalogOptions options;
    options.items = size.items;
    options.port = made.sandbox.port;
    options.main_pictures = 5;
    options.property_pictures = 2;
    options.keep_descriptions = false;
    if (own_shop) {
        options.shops = 1;
        options.spread_modified = true;
    }
    made.catalog = std::make_unique<sandbox::Catalog>(options);
    made.pool = load_credential_pool(made.hosts.service_base);
    return made;
}

// Five threads, each taking the next item: its item call, then each main
// and property picture, with plain libcurl.
inline void plain_copy(const sandbox::Catalog& catalog,
                       const std::function<std::string(const sandbox::SandboxItem&)>& item_call) {
    const int items = static_cast<int>(catalog.items().size());
    std::atomic<int> next{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 5; ++t) {
        threads.emplace_back([&] {
            for (int i; (i = next++) < items;) {
                const sandbox::SandboxItem& item = catalog.items()[static_cast<std::size_t>(i)];
                plain_get(item_call(item));
                for (const std::string& url : item.item_images)
                    plain_get(url);
                for (const auto& picture : item.prop_images)
                    plain_get(picture.url);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
}

}  // namespace corvena::bench

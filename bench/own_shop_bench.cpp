// End to end: a signed-in own shop of N items listed (items.onsale.get) and
// copied (item.seller.get and each main and property picture) against a
// sandbox in a child process, or a plain libcurl loop making the same calls
// from five threads. The sign-in is made before the clock starts.
//   corvena_own_shop_bench own|plain [--items N] [--latency-ms MS]
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bench_process.h"
#include "engine/completion_waiter.h"
#include "platform/oauth_sign_in.h"
#include "platform/request_signing.h"
#include "platform/shop_listing.h"
#include "sandbox/catalog.h"
#include "session/session.h"
#include "settings/host_settings.h"
#include "support/temp_folder.h"
#include "util/xml_document.h"
#include "web/fetch_page.h"

namespace {

using namespace corvena;

// The out-of-band code page's code, for the sandbox's first seller.
std::string signed_in_token(const HostSettings& hosts, const Credential& app) {
    // OAuth wants the code exchanged under the same redirect it was issued for, so both calls
    // share this string.
    const std::string redirect = "urn:ietf:wg:oauth:2.0:oob";
    const std::string page = fetch_page(
        authorize_address(hosts.oauth_host, app.app_key, redirect, "bench") + "&sandbox_agree=1");
    // The marker is 16 characters long, so the sum is the first character of the code, which runs
    // up to the next tag's opening bracket.
    const std::size_t at = page.find("<code id=\"code\">") + 16;
    const TokenGrant grant =
        exchange_code(hosts.oauth_host, app, page.substr(at, page.find('<', at) - at), redirect);
    return grant.access_token;
}

}  // namespace

// Prepares the sandbox, a matching local catalog, the credentials and a signed-in shop, then times
// one of two routes over the same items. With "own", a Session lists the shop and copies it
// through the engine; any other mode lists and fetches with plain threads. Both routes finish the
// listing before the first item is copied, and the printed rate divides the items by the time of
// both steps together.
int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string mode = argv[1];
    const auto [items, latency] = bench::run_size(argc, argv, {2000, 20});
    test::TempFolder home;
    const bench::Sandbox sandbox = bench::start_sandbox(
        {"--items", std::to_string(items), "--shops", "1", "--latency-ms", std::to_string(latency),
         "--main-pictures", "5", "--property-pictures", "2", "--spread-modified"},
        home.path());
    const HostSettings hosts = load_host_settings(home.path());
    // Repeats the sandbox's flags by hand. The plain loop takes its item numbers and picture
    // addresses from this catalog, so a count, shop or port changed on one side must be changed on
    // the other, or the loop asks for other things than the sandbox serves.
    sandbox::CatalogOptions catalog_options;
    catalog_options.items = items;
    catalog_options.shops = 1;
    catalog_options.port = sandbox.port;
    catalog_options.main_pictures = 5;
    catalog_options.property_pictures = 2;
    catalog_options.keep_descriptions = false;
    catalog_options.spread_modified = true;
    const sandbox::Catalog catalog(catalog_options);
    const CredentialPool pool = load_credential_pool(hosts.service_base);
    // The token is obtained with the same pool entry that later signs the calls, so the app and
    // the token belong together.
    const ShopAccess shop{"bench", pool.entry(1), signed_in_token(hosts, pool.entry(1))};

    const auto started = std::chrono::steady_clock::now();
    int listed = 0, succeeded = 0;
    if (mode == "own") {
        Session session({home.path(), hosts, {}});
        session.use_credentials(pool);
        session.settings().set_saved_layout(PackageLayout::v5);
        session.settings().set_saved_failure_handling(FailureHandling::keep);
        ShopAccounts accounts = session.shop_accounts();
        const ShopListing listing = accounts.list_items(shop, ShopStatus::onsale);
        listed = static_cast<int>(listing.items.size());
        // The copy job is given no item list of its own, so the listed rows go into the workspace
        // before it starts.
        session.workspace().items.append_rows(accounts.list_rows(listing));
        session.workspace().package.set_save_path(home.path() + "/package.csv");
        CompletionWaiter observer;
        // Set before the job starts, so that even a very quick job's report reaches the observer.
        session.set_copy_observer(&observer);
        session.copy_commands().start_copy_job({false, false, accounts.item_source(shop)});
        succeeded = observer.wait_for(1, std::chrono::hours(1)).at(0).succeeded;
        // The report can arrive while workers are still winding down. They are waited for first
        // and the observer is detached after that, because it is declared later than the session
        // and so destroyed before it.
        session.copy_commands().wait_for_workers();
        session.set_copy_observer(nullptr);
    } else {
        // The listing's pages from five threads, then the items.
        const int pages = (items + listing_page_size - 1) / listing_page_size;
        // Pages are numbered from 1, while the item counter further down starts at 0 because it
        // indexes the catalog.
        std::atomic<int> next_page{1};
        std::vector<std::thread> threads;
        for (int t = 0; t < 5; ++t) {
            threads.emplace_back([&] {
                for (int p; (p = next_page++) <= pages;) {
                    SignedRequest request;
                    request.gateway_host = hosts.gateway_host;
                    request.app_key = shop.app.app_key;
                    request.app_secret = shop.app.app_secret;
                    request.session_key = shop.access_token;
                    request.method = "taobao.items.onsale.get";
                    request.params = {{"fields", "num_iid,title,price,num,modified,approve_status"},
                                      {"page_no", std::to_string(p)},
                                      {"page_size", std::to_string(listing_page_size)}};
                    bench::plain_get(signed_request_address(request));
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        // Clearing is allowed only after the joins: destroying a thread that is still joinable
        // ends the program.
        threads.clear();
        std::atomic<int> next{0};
        for (int t = 0; t < 5; ++t) {
            threads.emplace_back([&] {
                for (int i; (i = next++) < items;) {
                    const sandbox::SandboxItem& item = catalog.items()[static_cast<std::size_t>(i)];
                    // The item call and its pictures run one after another on the same thread, so
                    // at most five requests are in flight.
                    bench::plain_get(item_seller_get_address(hosts.gateway_host, item.num_iid,
                                                             shop.app, shop.access_token));
                    for (const std::string& url : item.item_images)
                        bench::plain_get(url);
                    for (const auto& picture : item.prop_images)
                        bench::plain_get(picture.url);
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        // The loop drops the bodies and counts no results, so these figures are the number of
        // items asked for.
        listed = succeeded = items;
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
    std::printf("%s latency %d ms: %d items listed and %d copied in %.2f s = %.1f items/s\n",
                mode.c_str(), latency, listed, succeeded, elapsed.count(), items / elapsed.count());
    bench::stop_sandbox(sandbox);
    return 0;
}

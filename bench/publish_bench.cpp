// End to end: the publish job through the Session, N items of one signed-in
// shop (5 main and 2 SKU pictures each) into a second seller's shop, against
// a sandbox in this process at a round trip's latency on the gateway and the
// pictures; and in the same run a plain loop of five threads making the same
// calls into a third seller's shop: per item its item.seller.get, its
// pictures read, each distinct picture uploaded once, its schema filled and
// submitted; once per run the category, the schema, the freight templates
// and the picture folder. The sign-ins are made at no latency before the
// clock starts.
//   corvena_publish_bench both [--items N] [--latency-ms MS]
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bench_process.h"
#include "platform/publishing_calls.h"
#include "platform/schema_filling.h"
#include "publishing_sandbox.h"
#include "sandbox/marketplace.h"
#include "sandbox/pictures.h"
#include "session/session.h"
#include "settings/publish_fields.h"
#include "support/temp_folder.h"
#include "util/gbk_text.h"

namespace {

using namespace corvena;

// "pid:vid;pid:vid" as property values.
std::vector<ItemPropertyValue> properties_of(const std::string& text) {
    // A pair without a colon is dropped, so empty text or a doubled semicolon adds nothing.
    // "20000:3275069;1627207:28341" gives two values: the first pair ends at the semicolon at 13,
    // the second runs from 14 to the end at 27.
    std::vector<ItemPropertyValue> values;
    for (std::size_t from = 0; from < text.size();) {
        std::size_t end = text.find(';', from);
        if (end == std::string::npos) end = text.size();
        const std::string pair = text.substr(from, end - from);
        const std::size_t colon = pair.find(':');
        if (colon != std::string::npos)
            values.push_back({pair.substr(0, colon), pair.substr(colon + 1), ""});
        // After the last pair `end` is the text's size, so `from` passes it and the loop ends; a
        // trailing semicolon ends it the same way.
        from = end + 1;
    }
    return values;
}

// A reading of the sandbox's running totals. The totals are not reset between the two runs, so a
// run's own share is the reading after it minus the one before.
struct Counts {
    long gateway = 0;
    long pictures = 0;
    long uploads = 0;
    long items_made = 0;
};

// The values are given by position and must stay in the order in which Counts declares its fields.
Counts counts_of(sandbox::Marketplace& market) {
    return {market.requests_of(sandbox::Route::gateway),
            market.requests_of(sandbox::Route::picture), market.publishing().upload_calls(),
            market.publishing().items_made()};
}

Counts operator-(const Counts& a, const Counts& b) {
    return {a.gateway - b.gateway, a.pictures - b.pictures, a.uploads - b.uploads,
            a.items_made - b.items_made};
}

// The rate divides all items asked for by the time, failed ones included, so it has to be read
// together with the published and failed numbers.
void print(const char* what, int items, double seconds, const Counts& c, int ok, int failed) {
    std::printf(
        "%s: %d items (%d published, %d failed) in %.2f s = %.2f items/s; gateway calls %ld, "
        "picture reads %ld, uploads %ld, items made %ld\n",
        what, items, ok, failed, seconds, items / seconds, c.gateway, c.pictures, c.uploads,
        c.items_made);
}

}  // namespace

// The order of the two runs matters: the job goes first because the plain loop replays description
// pictures from the request log that the job leaves behind.
int main(int argc, char** argv) {
    if (argc < 2) return 2;
    // Line buffering lets each result line out as soon as it is complete, even when the output
    // goes to a pipe or a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const auto [items, latency] = bench::run_size(argc, argv, {1000, 20});
    test::TempFolder home;
    sandbox::SandboxOptions options;
    options.catalog.items = items;
    options.catalog.shops = 1;
    options.catalog.main_pictures = 5;
    options.catalog.property_pictures = 2;
    options.catalog.spread_modified = true;
    // One target for the job and one for the plain loop, so that neither run meets the other's
    // copies. With the source that makes the three sellers signed in below.
    options.target_sellers = 2;
    options.keep_request_log = true;  // the job's description picture reads, replayed
    sandbox::Marketplace market(options);
    if (!bench::prepare_home(market, home)) return 1;

    Session session({home.path(), market.host_settings(), {}});
    session.load_options();
    if (!session.load_credentials()) return 1;
    if (!bench::sign_in_sellers(session, market, 3)) return 1;
    const std::string source = market.own_shops().nick(0), target = market.own_shops().nick(1),
                      plain_target = market.own_shops().nick(2);
    bench::list_catalog(session, market, home);
    std::string message;
    // Both accesses are fetched before the latency is set and the clock starts. `from` signs the
    // plain loop's item reads, `into` its calls to the target shop.
    const std::optional<ShopAccess> from = session.shop_accounts().access(source, message);
    const std::optional<ShopAccess> into = session.shop_accounts().access(plain_target, message);
    if (!from || !into) return 1;
    // Set once and left on for both runs, so the job and the plain loop wait equally long per
    // call.
    market.faults().on(sandbox::Route::gateway).latency_ms = latency;
    market.faults().on(sandbox::Route::picture).latency_ms = latency;

    // The job, through the Session as the command line runs it.
    Counts before = counts_of(market);
    double cpu_before = bench::cpu_seconds();
    auto started = std::chrono::steady_clock::now();
    const PublishReport report = session.publish({target, source, {}, ""});
    const std::chrono::duration<double> job_time = std::chrono::steady_clock::now() - started;
    const Counts job = counts_of(market) - before;
    const double job_cpu = bench::cpu_seconds() - cpu_before;
    if (!report.refusal.empty())
        std::printf("job refused: %s\n", gbk_to_utf8(report.refusal).c_str());
    print("publish job", items, job_time.count(), job, report.published, report.failed);
    std::printf("  job: %d uploads, %d reused, %d skipped; CPU %.3f ms/item\n", report.uploads,
                report.pictures_reused, report.skipped, job_cpu * 1000 / items);
    for (const PublishLine& line : report.lines)
        if (line.outcome == PublishOutcome::failed) {
            std::printf("  first failure: %s %s\n", line.source_number.c_str(),
                        gbk_to_utf8(line.detail.substr(0, 160)).c_str());
            break;
        }

    // The plain loop: the same calls, made directly. The job's description
    // picture reads (every picture read it made but the main and SKU ones)
    // are replayed as logged, spread over the items in their order; the
    // distinct pictures read are uploaded, and each submit's description is
    // text of the item's description's length (its pictures would need the
    // job's own address rewriting).
    std::set<std::string> item_pictures;
    for (const sandbox::SandboxItem& item : market.catalog().items()) {
        for (const std::string& address : item.item_images)
            item_pictures.insert(address.substr(address.find('/', address.find("://") + 3)));
        for (const sandbox::SandboxPropImage& p : item.prop_images)
            item_pictures.insert(p.url.substr(p.url.find('/', p.url.find("://") + 3)));
    }
    // Collected before the plain loop starts, as its own picture reads would otherwise be in the
    // log too. A picture the job read twice is listed twice and so replayed twice.
    std::vector<std::string> description_reads;
    for (const sandbox::LoggedRequest& logged : market.requests())
        if (logged.method == "GET" && sandbox::is_picture_path(logged.path) &&
            !item_pictures.count(logged.path))
            description_reads.push_back("http://" + logged.host + logged.path +
                                        (logged.query.empty() ? "" : "?" + logged.query));
    const std::string gateway = market.host_settings().gateway_host;
    const GatewayTarget shop{gateway, *into, 0};
    const PublishFieldIds ids = read_publish_field_ids(home.path());
    // Fresh readings, so that neither the job nor the collecting of its reads above counts towards
    // the plain loop. The once-per-run calls below do fall within its time.
    before = counts_of(market);
    cpu_before = bench::cpu_seconds();
    started = std::chrono::steady_clock::now();
    const std::string cid = "50000671";
    const CategoriesReply categories = get_item_categories(shop, {cid});
    const SchemaTextReply schema_text = get_publish_schema(shop, cid);
    const DeliveryTemplatesReply templates = get_delivery_templates(shop);
    const PictureCategoryReply folder = add_picture_category(shop, gbk("宝贝搬家"));
    const SchemaReading schema = read_item_schema(schema_text.schema);
    // The threads rely on this check: they dereference the schema, take the first delivery
    // template and upload into the folder without testing again.
    if (!categories.error.ok() || !schema.schema || templates.templates.empty() ||
        !folder.error.ok()) {
        std::printf("plain loop: set-up calls failed\n");
        return 1;
    }
    const std::vector<sandbox::SandboxItem>& all = market.catalog().items();
    // The next item to take. Each increment hands out a different index, so no two threads copy
    // the same item, and a thread stops once its index reaches the end.
    std::atomic<std::size_t> next{0};
    std::atomic<int> made{0}, refused{0};
    std::mutex uploaded_mutex;
    // Keyed by the picture's content, not its address, so equal pictures at different addresses
    // share one path. Guarded by `uploaded_mutex`.
    std::map<std::string, std::string> uploaded;  // bytes → picture path
    std::string first_refusal;
    std::vector<std::thread> threads;
    for (int t = 0; t < 5; ++t)
        threads.emplace_back([&] {
            for (std::size_t i; (i = next++) < all.size();) {
                const sandbox::SandboxItem& item = all[i];
                // The reply is dropped, as the call is made only for its cost; the item's data
                // comes from the catalog in memory.
                bench::plain_get(
                    item_seller_get_address(gateway, item.num_iid, from->app, from->access_token));
                // The main pictures must come first, as the paths gathered below keep this order
                // and the main images are taken from its front.
                std::vector<std::string> addresses = item.item_images;
                for (const sandbox::SandboxPropImage& p : item.prop_images)
                    addresses.push_back(p.url);
                // Integer division cuts the reads into adjoining slices, so each is replayed
                // exactly once. Ten reads over four items are cut at 0, 2, 5, 7 and 10, giving 2,
                // 3, 2 and 3 reads.
                for (std::size_t k = i * description_reads.size() / all.size();
                     k < (i + 1) * description_reads.size() / all.size(); ++k)
                    addresses.push_back(description_reads[k]);
                std::vector<std::string> paths;
                for (const std::string& address : addresses) {
                    const std::string bytes = bench::plain_get(address);
                    {
                        // The lock covers the lookup but not the upload after it, so the threads'
                        // uploads can overlap instead of waiting for each other.
                        const std::lock_guard<std::mutex> lock(uploaded_mutex);
                        const auto known = uploaded.find(bytes);
                        if (known != uploaded.end()) {
                            paths.push_back(known->second);
                            continue;
                        }
                    }
                    const PictureReply picture =
                        upload_picture(shop, bytes, "p.jpg", folder.category_id);
                    const std::lock_guard<std::mutex> lock(uploaded_mutex);
                    uploaded.emplace(bytes, picture.picture_path);
                    paths.push_back(picture.picture_path);
                }
                PublishItemParts parts;
                parts.title = item.title;
                parts.outer_id = "P-" + item.num_iid;
                parts.price = item.price;
                parts.quantity = item.num;
                parts.description = "<p>" + std::string(item.desc.size(), 'x') + "</p>";
                // Takes the leading paths only. With 5 main and 2 property pictures these are
                // paths 0 to 4; the later ones were uploaded for the cost but are not named in the
                // submit.
                for (std::size_t k = 0; k < paths.size() && k < item.item_images.size(); ++k)
                    parts.main_images.push_back(paths[k]);
                parts.stuff_status = "5";
                parts.category_properties = properties_of("20000:3275069;1627207:28341");
                for (const sandbox::SandboxSku& sku : item.skus)
                    parts.skus.push_back(
                        {properties_of(sku.properties), sku.price, sku.quantity, sku.outer_id});
                parts.delivery_template = templates.templates.front().id;
                parts.item_status = "2";
                const FilledSchema filled = fill_item_schema(*schema.schema, parts, ids);
                const SubmitReply submitted =
                    submit_item(shop, cid, write_item_schema(filled.schema));
                if (submitted.error.ok()) {
                    ++made;
                } else {
                    // The increment returns the old count, so just one thread sees 0 and writes
                    // the text; that is why it needs no mutex. It is read only after the join.
                    if (refused++ == 0) first_refusal = submitted.error.describe();
                }
            }
        });
    // The threads hold references to locals of main, so they have to end before those are read
    // here or go out of scope.
    for (std::thread& thread : threads)
        thread.join();
    const std::chrono::duration<double> plain_time = std::chrono::steady_clock::now() - started;
    const Counts plain = counts_of(market) - before;
    print("plain loop", items, plain_time.count(), plain, made, refused);
    std::printf("  plain: CPU %.3f ms/item\n", (bench::cpu_seconds() - cpu_before) * 1000 / items);
    if (!first_refusal.empty())
        std::printf("  first refusal: %s\n", gbk_to_utf8(first_refusal.substr(0, 160)).c_str());
    // The item count cancels out, so the percentage is plain time over job time: 50 s plain
    // against 40 s for the job gives 125 %, and above 100 the job is the faster one.
    std::printf("latency %d ms: job %.2f items/s against plain %.2f items/s: %.0f %%\n", latency,
                items / job_time.count(), items / plain_time.count(),
                100 * plain_time.count() / job_time.count());
    return 0;
}

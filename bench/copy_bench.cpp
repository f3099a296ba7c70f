// End-to-end copy throughput against a sandbox marketplace in a child
// process: the copy engine with its five workers, or a plain libcurl loop
// that makes the same requests (the item call, then each main and property
// picture) from five threads. One mode per run, so that the peak memory
// figure belongs to that mode alone. "engine-no-journal" is the engine
// without its journal, to measure what the journal costs; --ban K:S has the
// sandbox ban every app pair for S seconds after every K calls;
// --picture-formats jpeg serves every picture as the same 800 × 800 JPEG
// photo, webp the main pictures as WebP (each is fitted as it is saved),
// mixed the sandbox's mixture of kinds; --bound-like-the-window 1 keeps the
// threads on the first processor as the window's start-up does (only the
// fitting threads run on every processor).
//   corvena_copy_bench engine|engine-no-journal|plain [--items N] [--latency-ms MS] [--ban K:S]
//                      [--picture-formats webp|jpeg|mixed] [--bound-like-the-window 1]
#include <curl/curl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench_process.h"
#include "engine_copy.h"
#include "picture_catalog.h"
#include "platform/credential_pool.h"
#include "platform/request_signing.h"
#include "sandbox/catalog.h"
#include "session/session.h"
#include "settings/host_settings.h"
#include "support/temp_folder.h"
#include "util/file_io.h"
#include "util/gbk_text.h"
#include "util/system.h"
#include "web/address.h"

namespace {

using namespace corvena;

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string mode = argv[1];
    const auto [items, latency] = bench::run_size(argc, argv, {2000, 0});
    std::vector<std::string> sandbox_flags;
    std::string ban, formats;
    bool bound = false;
    for (int i = 2; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--bound-like-the-window") == 0) bound = true;
        if (std::strcmp(argv[i], "--ban") == 0) ban = argv[i + 1];
        if (std::strcmp(argv[i], "--picture-formats") == 0) formats = argv[i + 1];
    }
    if (!ban.empty()) sandbox_flags.insert(sandbox_flags.end(), {"--ban", ban});
    if (!formats.empty()) sandbox_flags.insert(sandbox_flags.end(), {"--picture-formats", formats});
    test::TempFolder home;
    const bench::PictureCatalog market =
        bench::start_picture_catalog(home.path(), {items, latency}, false, sandbox_flags);
    const HostSettings& hosts = market.hosts;
    const CredentialPool& pool = market.pool;
    const sandbox::Catalog& catalog = *market.catalog;

    if (bound) sys::restrict_to_first_processor();
    // The peak is measured from here: the set-up above (the catalog copy
    // above all) leaves a fragmented heap that is no part of the copy.
    ::malloc_trim(0);
    const long before_kb = bench::resident_kb("VmRSS:");
    bench::reset_peak_resident();
    const double cpu_before = bench::cpu_seconds();
    const auto started = std::chrono::steady_clock::now();
    long long package_bytes = 0;
    int succeeded = 0;
    int waits = 0;  // log lines of workers waiting for a banned pair
    if (mode == "engine" || mode == "engine-no-journal") {
        EngineLimits limits;
        limits.keep_journal = mode == "engine";
        const std::string waiting = gbk("所有应用都被限制调用，等待");
        succeeded =
            bench::copy_catalog(home.path(), hosts, limits, pool, catalog, [&](Session& session) {
                for (const std::string& line : session.workspace().log.lines())
                    waits += line.find(waiting) != std::string::npos;
            }).succeeded;
        package_bytes =
            static_cast<long long>(std::filesystem::file_size(home.path() + "/package.csv"));
    } else {
        bench::plain_copy(catalog, [&](const sandbox::SandboxItem& item) {
            return item_get_address(hosts.gateway_host, item.num_iid, pool.entry(1).app_key,
                                    pool.entry(1).app_secret);
        });
        succeeded = items;
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
    const double cpu = bench::cpu_seconds() - cpu_before;
    std::printf(
        "%s%s latency %d ms: %d items in %.2f s = %.1f items/s; CPU %.3f ms/item; "
        "peak memory %.1f MB (%.1f MB at the start of the run); package %.1f MB; %d written, "
        "%d failed%s\n",
        (formats.empty() ? mode : mode + " (" + formats + " pictures)").c_str(),
        bound ? ", bound like the window" : "", latency, items, elapsed.count(),
        items / elapsed.count(), cpu * 1000 / items, bench::resident_kb("VmHWM:") / 1024.0,
        before_kb / 1024.0, package_bytes / 1048576.0, succeeded, items - succeeded,
        ban.empty()
            ? ""
            : (" (bans " + ban + ", " + std::to_string(waits) + " waits for a free pair)").c_str());
    bench::stop_sandbox(market.sandbox);
    return 0;
}

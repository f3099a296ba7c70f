// Collecting a whole sandbox shop (one shop of ITEMS items, 40 to a page)
// with the five list readers, side by side with the ideal: the same page
// fetches from 5 plain threads, five pages in flight at all times.
//   corvena_collect_bench collect|plain [--items N] [--latency-ms MS]
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bench_process.h"
#include "session/session.h"
#include "settings/host_settings.h"
#include "support/temp_folder.h"
#include "util/gbk_text.h"

// Starts the sandbox, reads the whole shop in one of two ways and prints a single line of figures.
// Any mode other than "collect" runs the plain loop. The wall clock and the CPU figure span just
// that branch, so starting and stopping the sandbox is left out. The CPU figure is this process's
// own, without the child's share.
int main(int argc, char** argv) {
    using namespace corvena;
    if (argc < 2) return 2;
    const std::string mode = argv[1];
    const auto [items, latency] = bench::run_size(argc, argv, {4000, 20});
    test::TempFolder home;
    const bench::Sandbox sandbox = bench::start_sandbox(
        {"--items", std::to_string(items), "--shops", "1", "--latency-ms", std::to_string(latency)},
        home.path());
    // Comes after start_sandbox, which told the sandbox to write its hosts to this folder and
    // returns once its first line has been read.
    const HostSettings hosts = load_host_settings(home.path());
    const std::string shop_host = "shop1.localhost:" + std::to_string(sandbox.port);
    // Rounds up so that a partly filled last page counts: 4000 items make 100 pages, 4001 make
    // 101.
    const int pages = (items + 39) / 40;

    const double cpu_before = bench::cpu_seconds();
    const auto started = std::chrono::steady_clock::now();
    int rows = 0;
    if (mode == "collect") {
        // Made and destroyed inside the timed span, so the session's set-up and teardown count
        // towards the result.
        Session session({home.path(), hosts, {}});
        session.workspace().collection_mode = CollectionMode::shop;
        session.collector().add_to_list("http://" + shop_host + "/");
        // The rows are counted only after this wait; sooner, the list could still be growing.
        session.collector().wait_for_readers();
        rows = session.workspace().items.count();
    } else {
        bench::plain_get("http://" + shop_host + "/search.htm?search=y");
        std::atomic<int> next{1};
        std::vector<std::thread> threads;
        for (int t = 0; t < 5; ++t) {
            threads.emplace_back([&] {
                // Each thread takes a number before fetching, so no page is fetched twice. With
                // 100 pages the threads stop on 101 to 105.
                for (int page; (page = next++) <= pages;)
                    bench::plain_get("http://" + shop_host +
                                     "/search.htm?&pageNum=" + std::to_string(page));
            });
        }
        for (std::thread& thread : threads)
            thread.join();
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
    const double cpu = bench::cpu_seconds() - cpu_before;
    std::printf("%s latency %d ms: %d pages in %.2f s = %.1f pages/s; CPU %.3f ms/page; %d rows\n",
                mode.c_str(), latency, pages, elapsed.count(), pages / elapsed.count(),
                cpu * 1000 / pages, rows);
    bench::stop_sandbox(sandbox);
    return 0;
}

// corvena-sandbox: the stand-in marketplace as a program of its own
// ("corvena-sandbox --help" lists the flags).
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include "command_line.h"
#include "marketplace.h"

namespace {

// The handler writes this and the loop in main() polls it. A volatile sig_atomic_t is a type the
// language lets a signal handler set.
volatile std::sig_atomic_t stop_requested = 0;
void on_signal(int) {
    stop_requested = 1;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace corvena::sandbox;
    SandboxCommandLine line;
    // A returned code means the run ends here, with that code; no value means the line was taken
    // and serving goes on.
    if (const auto exit_code = parse_command_line(argc, argv, line, std::cout, std::cerr))
        return *exit_code;
    std::unique_ptr<Marketplace> market;
    try {
        // Returns only once the server listens, and throws when, for example, the wanted port is
        // taken.
        market = std::make_unique<Marketplace>(line.options);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "corvena-sandbox: %s\n", error.what());
        return 1;
    }
    line.apply_faults(market->faults());
    line.apply_own_shop_knobs(market->own_shops().knobs());
    line.apply_publishing_knobs(market->publishing().knobs());
    line.apply_source_move_knobs(market->source_moves().knobs());
    // Written after the start, because the settings carry the ports actually bound. Returning here
    // destroys `market`, whose destructor stops the servers.
    if (!line.write_hosts.empty() && !market->write_hosts(line.write_hosts)) {
        std::fprintf(stderr, "corvena-sandbox: cannot write %s/options/hosts.ini\n",
                     line.write_hosts.c_str());
        return 1;
    }
    // The bound port is printed, not the one asked for: with a port of 0 or less the system
    // chooses it.
    std::printf("Sandbox marketplace on %s:%d\n", line.options.address.c_str(), market->port());
    if (line.options.tls)
        std::printf("  https on %s:%d\n", line.options.address.c_str(), market->tls_port());
    std::printf("  shop front page: %s\n", market->shop_address(0).c_str());
    std::printf("  category page:   %s\n", market->category_address(0, 1).c_str());
    std::printf("  item page:       %s\n", market->item_address(0).c_str());
    std::printf("Press Ctrl-C to stop.\n");
    // Output to a pipe is buffered in blocks, so a program waiting for these addresses would not
    // see them without the flush.
    std::fflush(stdout);
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    while (!stop_requested)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Stopping joins the server threads, so the counts printed below no longer move.
    market->stop();
    // What was served, for runs that compare one program with another.
    std::printf(
        "Requests: credentials %ld, gateway %ld, item %ld, search %ld, picture %ld, other %ld\n",
        market->requests_of(Route::credentials), market->requests_of(Route::gateway),
        market->requests_of(Route::item_page), market->requests_of(Route::search_page),
        market->requests_of(Route::picture), market->requests_of(Route::other));
    std::printf(
        "Connections: credentials %ld, gateway %ld, item %ld, search %ld, picture %ld, other "
        "%ld\n",
        market->connections_of(Route::credentials), market->connections_of(Route::gateway),
        market->connections_of(Route::item_page), market->connections_of(Route::search_page),
        market->connections_of(Route::picture), market->connections_of(Route::other));
    if (line.options.tls) {
        const TlsCounts tls = market->tls_counts();
        std::printf("TLS handshakes: %ld (%ld resumed)\n", tls.handshakes, tls.resumed);
    }
    std::fflush(stdout);
    return 0;
}

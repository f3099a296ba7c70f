// corvena-sandbox: the stand-in marketplace as a program of its own.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "marketplace.h"
#include "util/gbk_text.h"

namespace {

volatile std::sig_atomic_t stop_requested = 0;
void on_signal(int) {
    stop_requested = 1;
}

int usage() {
    std::fputs(
        "usage: corvena-sandbox [--port-file F] [--seed S] [--items N] [--shops N]\n"
        "                       [--latency-ms N] [--refuse-rate R] [--stall-rate R]\n"
        "                       [--reset-rate R] [--missing-rate R] [--write-hosts DIR]\n"
        "Rates are percentages (0-100). The port is chosen by the system.\n",
        stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace corvena::sandbox;
    SandboxOptions options;
    std::string write_hosts;
    int latency = 0, refuse = 0, stall = 0, reset = 0, missing = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) return usage();
        const std::string value = argv[++i];
        const int number = std::atoi(value.c_str());
        if (arg == "--seed")
            options.catalog.seed = std::strtoull(value.c_str(), nullptr, 10);
        else if (arg == "--items")
            options.catalog.items = number;
        else if (arg == "--shops")
            options.catalog.shops = number;
        else if (arg == "--latency-ms")
            latency = number;
        else if (arg == "--refuse-rate")
            refuse = number;
        else if (arg == "--stall-rate")
            stall = number;
        else if (arg == "--reset-rate")
            reset = number;
        else if (arg == "--missing-rate")
            missing = number;
        else if (arg == "--write-hosts")
            write_hosts = value;
        else
            return usage();
    }
    Marketplace market(options);
    market.faults().latency_ms = latency;
    market.faults().refuse_percent = refuse;
    market.faults().stall_percent = stall;
    market.faults().reset_percent = reset;
    market.faults().missing_picture_percent = missing;
    if (!write_hosts.empty() && !market.write_hosts(write_hosts)) {
        std::fprintf(stderr, "corvena-sandbox: cannot write %s/options/hosts.ini\n",
                     write_hosts.c_str());
        return 1;
    }
    std::printf("Sandbox marketplace on 127.0.0.1:%d\n", market.port());
    std::printf("  shop front page: %s\n", market.shop_address(0).c_str());
    std::printf("  category page:   %s\n", market.category_address(0, 1).c_str());
    std::printf("  item page:       %s\n", market.item_address(0).c_str());
    std::printf("Press Ctrl-C to stop.\n");
    std::fflush(stdout);
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    while (!stop_requested)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    market.stop();
    return 0;
}

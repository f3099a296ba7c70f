// corvena-sandbox: the stand-in marketplace as a program of its own.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "marketplace.h"
#include "util/gbk_text.h"

namespace {

volatile std::sig_atomic_t stop_requested = 0;
void on_signal(int) {
    stop_requested = 1;
}

int usage() {
    std::fputs(
        "usage: corvena-sandbox [--port N] [--seed S] [--items N] [--shops N]\n"
        "                       [--main-pictures N] [--property-pictures N]\n"
        "                       [--latency-ms N] [--refuse-rate R] [--stall-rate R]\n"
        "                       [--reset-rate R] [--slow-rate R] [--not-found-rate R]\n"
        "                       [--missing-rate R] [--pair-refuse KEY=R]\n"
        "                       [--fault ROUTE.KNOB=N] [--write-hosts DIR]\n"
        "                       [--tls] [--picture-schemes http|mixed] [--picture-bytes N]\n"
        "                       [--address A]\n"
        "Rates are percentages (0-100). Without --port the system chooses one.\n"
        "--tls adds an https port (chosen by the system) beside the http one, with a\n"
        "certificate made at start by a CA made at start; --write-hosts then points\n"
        "at the https port and writes the CA beside the hosts (options/sandbox-ca.pem).\n"
        "--picture-schemes mixed (with --tls) writes picture addresses as today's\n"
        "marketplace does: https, and \"//\" or https with some http in descriptions.\n"
        "--picture-bytes pads every picture to N bytes. --address sets where both\n"
        "ports listen (127.0.0.1 by default).\n"
        "The seed makes the catalog and the fault rolls: the same seed and the same\n"
        "requests, one after the other, meet the same faults.\n"
        "ROUTE: credentials gateway item search picture other;\n"
        "KNOB: latency-ms stall-rate reset-rate slow-rate not-found-rate.\n",
        stderr);
    return 2;
}

using corvena::sandbox::RouteKnobs;

std::atomic<int>* route_knob(RouteKnobs& knobs, const std::string& name) {
    if (name == "latency-ms") return &knobs.latency_ms;
    if (name == "stall-rate") return &knobs.stall_percent;
    if (name == "reset-rate") return &knobs.reset_percent;
    if (name == "slow-rate") return &knobs.slow_body_percent;
    if (name == "not-found-rate") return &knobs.not_found_percent;
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace corvena::sandbox;
    SandboxOptions options;
    std::string write_hosts;
    // Knobs live in the marketplace, which is made once the catalog options
    // are known; until then each flag is kept as a setting to apply.
    std::vector<std::function<bool(FaultKnobs&)>> knob_settings;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--tls") {
            options.tls = true;
            continue;
        }
        if (i + 1 >= argc) return usage();
        const std::string value = argv[++i];
        const int number = std::atoi(value.c_str());
        auto set_global = [&](std::atomic<int> FaultKnobs::*knob) {
            knob_settings.push_back([knob, number](FaultKnobs& f) {
                (f.*knob) = number;
                return true;
            });
        };
        if (arg == "--port")
            options.port = number;
        else if (arg == "--seed")
            options.catalog.seed = std::strtoull(value.c_str(), nullptr, 10);
        else if (arg == "--items")
            options.catalog.items = number;
        else if (arg == "--shops")
            options.catalog.shops = number;
        else if (arg == "--main-pictures")
            options.catalog.main_pictures = number;
        else if (arg == "--property-pictures")
            options.catalog.property_pictures = number;
        else if (arg == "--latency-ms")
            set_global(&FaultKnobs::latency_ms);
        else if (arg == "--refuse-rate")
            set_global(&FaultKnobs::refuse_percent);
        else if (arg == "--stall-rate")
            set_global(&FaultKnobs::stall_percent);
        else if (arg == "--reset-rate")
            set_global(&FaultKnobs::reset_percent);
        else if (arg == "--slow-rate")
            set_global(&FaultKnobs::slow_body_percent);
        else if (arg == "--not-found-rate")
            set_global(&FaultKnobs::not_found_percent);
        else if (arg == "--missing-rate")
            set_global(&FaultKnobs::missing_picture_percent);
        else if (arg == "--pair-refuse" && value.find('=') != std::string::npos)
            knob_settings.push_back([value](FaultKnobs& f) {
                const std::size_t eq = value.find('=');
                f.set_pair_refuse_percent(value.substr(0, eq), std::atoi(value.c_str() + eq + 1));
                return true;
            });
        else if (arg == "--fault")
            knob_settings.push_back([value](FaultKnobs& f) {
                const std::size_t dot = value.find('.'), eq = value.find('=');
                Route route;
                if (dot == std::string::npos || eq == std::string::npos || eq < dot ||
                    !route_from_name(value.substr(0, dot), route))
                    return false;
                std::atomic<int>* knob =
                    route_knob(f.on(route), value.substr(dot + 1, eq - dot - 1));
                if (!knob) return false;
                *knob = std::atoi(value.c_str() + eq + 1);
                return true;
            });
        else if (arg == "--write-hosts")
            write_hosts = value;
        else if (arg == "--picture-schemes" && (value == "http" || value == "mixed"))
            options.catalog.picture_schemes =
                value == "mixed" ? PictureSchemes::mixed : PictureSchemes::http;
        else if (arg == "--picture-bytes")
            options.picture_size = static_cast<std::size_t>(std::max(0, number));
        else if (arg == "--address")
            options.address = value;
        else
            return usage();
    }
    if (options.catalog.picture_schemes == PictureSchemes::mixed && !options.tls) return usage();
    std::unique_ptr<Marketplace> market;
    try {
        market = std::make_unique<Marketplace>(options);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "corvena-sandbox: %s\n", error.what());
        return 1;
    }
    for (const auto& apply : knob_settings) {
        if (!apply(market->faults())) return usage();
    }
    if (!write_hosts.empty() && !market->write_hosts(write_hosts)) {
        std::fprintf(stderr, "corvena-sandbox: cannot write %s/options/hosts.ini\n",
                     write_hosts.c_str());
        return 1;
    }
    std::printf("Sandbox marketplace on %s:%d\n", options.address.c_str(), market->port());
    if (options.tls) std::printf("  https on %s:%d\n", options.address.c_str(), market->tls_port());
    std::printf("  shop front page: %s\n", market->shop_address(0).c_str());
    std::printf("  category page:   %s\n", market->category_address(0, 1).c_str());
    std::printf("  item page:       %s\n", market->item_address(0).c_str());
    std::printf("Press Ctrl-C to stop.\n");
    std::fflush(stdout);
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    while (!stop_requested)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    market->stop();
    // What was served, for runs that compare one program with another.
    std::printf(
        "Requests: credentials %ld, gateway %ld, item %ld, search %ld, picture %ld, other %ld\n",
        market->requests_of(Route::credentials), market->requests_of(Route::gateway),
        market->requests_of(Route::item_page), market->requests_of(Route::search_page),
        market->requests_of(Route::picture), market->requests_of(Route::other));
    if (options.tls) {
        const TlsCounts tls = market->tls_counts();
        std::printf("TLS handshakes: %ld (%ld resumed)\n", tls.handshakes, tls.resumed);
    }
    std::fflush(stdout);
    return 0;
}

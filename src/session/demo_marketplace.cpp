/*
 * Wraps the sandbox marketplace for demo runs: the constructor builds its options and sets the
 * latency, and most methods pass straight through to it. The agree calls change both the sandbox's
 * knobs and the redirect that host_settings gives out, so call them before taking the settings.
 */
#include "demo_marketplace.h"

#include <algorithm>
#include <cstdlib>

#include "sandbox/marketplace.h"
#include "util/system.h"
#include "web/fetch_page.h"

namespace corvena {

namespace {

sandbox::SandboxOptions demo_options(int items_per_shop, int publish_targets) {
    sandbox::SandboxOptions options;
    // Not in the Windows build, whose sandbox serves http only (README, "Windows").
    if (sandbox::tls_supported()) options = sandbox::over_tls();
    // The catalogue counts items over all shops: 5 per shop with 3 shops asks for 15.
    if (items_per_shop > 0) options.catalog.items = items_per_shop * options.catalog.shops;
    // Pictures that squaring and the watermark visibly change.
    options.picture_formats = sandbox::PictureFormats::demo;
    options.target_sellers = publish_targets;
    return options;
}

}  // namespace

int demo_latency_ms(const std::string& text) {
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // `end` must reach the end of the text, so "250ms" gives 0. A number too large for long comes
    // back as its maximum and is cut like "20000", to 10000.
    if (text.empty() || *end != '\0' || value < 0) return 0;
    return static_cast<int>(std::min(value, static_cast<long>(max_demo_latency_ms)));
}

DemoMarketplace::DemoMarketplace(int items_per_shop, int publish_targets)
    : market_(
          std::make_unique<sandbox::Marketplace>(demo_options(items_per_shop, publish_targets))) {
    market_->faults().latency_ms = demo_latency_ms(sys::environment("CORVENA_DEMO_LATENCY_MS"));
}

int DemoMarketplace::latency_ms() const {
    return market_->faults().latency_ms;
}

// Defined here because the header only declares Marketplace, and unique_ptr needs the complete
// type to delete it.
DemoMarketplace::~DemoMarketplace() = default;

HostSettings DemoMarketplace::host_settings() const {
    HostSettings hosts = market_->host_settings();
    if (sign_ins_agreed_) hosts.oauth_redirect = "http://127.0.0.1/callback";
    return hosts;
}

int DemoMarketplace::port() const {
    return market_->port();
}

std::string DemoMarketplace::shop_address(int shop) const {
    return market_->shop_address(shop);
}

void DemoMarketplace::agree_sign_ins_at_once() {
    market_->own_shops().knobs().agree_at_once = 1;
    sign_ins_agreed_ = true;
}

void DemoMarketplace::open_sign_in(const std::string& address) const {
    fetch_page(address);  // the redirect it answers with is followed to the listener
}

void DemoMarketplace::agree_sign_ins_in_turn() {
    // Clears the choice that an earlier agree_sign_ins_at_once made.
    market_->own_shops().knobs().agree_at_once = 0;
    market_->own_shops().knobs().agree_in_turn = true;
    sign_ins_agreed_ = true;
}

}  // namespace corvena

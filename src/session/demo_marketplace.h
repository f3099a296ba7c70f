// The demo: the stand-in marketplace in this process, spoken to over TLS
// where this build can serve it, as the real one is; both front ends point
// the program at it through its host settings, so that every command can be
// tried offline.
#pragma once

#include <memory>
#include <string>

#include "settings/host_settings.h"

namespace corvena {

namespace sandbox {
class Marketplace;
}

// How long each of the demo's answers waits (CORVENA_DEMO_LATENCY_MS), so
// that a copy runs slowly enough to try pause and stop: a whole number of
// milliseconds up to max_demo_latency_ms; anything else is 0.
inline constexpr int max_demo_latency_ms = 10000;
int demo_latency_ms(const std::string& text);

class DemoMarketplace {
  public:
    // `items_per_shop` 0: the marketplace's own catalogue; otherwise every
    // shop holds that many items, so that collecting a shop gives as many rows.
    // `publish_targets` sellers more have empty shops to publish into.
    // Its answers wait as CORVENA_DEMO_LATENCY_MS asks.
    explicit DemoMarketplace(int items_per_shop = 0, int publish_targets = 0);
    ~DemoMarketplace();
    DemoMarketplace(const DemoMarketplace&) = delete;
    DemoMarketplace& operator=(const DemoMarketplace&) = delete;

    // For a Session of this run only (SessionSetup::hosts): every session
    // of a demo is pointed at the marketplace through these.
    HostSettings host_settings() const;
    int port() const;
    std::string shop_address(int shop) const;
    int latency_ms() const;
    // The sign-in of the first shop's seller agrees at once, as a test or
    // the demo needs it (nobody clicks the authorize page), and returns to
    // the program's loopback listener (the host settings say so from now on).
    void agree_sign_ins_at_once();
    // Sign-ins agree at once in turn: the first shop's seller, then each
    // publishing target's, then the first again (the window's demo, where
    // 添加店铺 twice signs in a source and a target).
    void agree_sign_ins_in_turn();
    // Opens a sign-in's address as the owner's browser would, where no
    // browser is: the marketplace agrees and redirects to the listener.
    void open_sign_in(const std::string& address) const;

  private:
    std::unique_ptr<sandbox::Marketplace> market_;
    bool sign_ins_agreed_ = false;
};

}  // namespace corvena

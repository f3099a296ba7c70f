// The item source of a signed-in shop: item.seller.get with the shop's
// access token, signed with the one app the token belongs to. A token is
// bound to its app, so a ban is waited out on that app (no other pair can
// stand in), and once the platform says the session is invalid (code 27,
// or 26) no further request is made for the shop: every remaining item
// ends signed out.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "platform/credential_pool.h"
#include "platform/credential_rests.h"
#include "platform/gateway_item_source.h"

namespace corvena {

struct ShopAccess {
    std::string nick;  // GBK, for the log
    Credential app;    // the app the shop signed in
    std::string access_token;
};

class OwnShopItemSource : public GatewayItemSource {
  public:
    // `reader`, `log` and `settings` outlive the source.
    OwnShopItemSource(ShopAccess shop, std::string gateway_host,
                      std::shared_ptr<const ItemReplyReader> reader, Log& log,
                      const SettingsValues& settings);

    void begin_item(ItemWorker& worker) const override;

    // Whether the platform has said the shop's sign-in is no longer valid.
    bool signed_out() const override { return signed_out_.load(); }

  private:
    int pair_count() const override { return 1; }
    CredentialRests& rests() const override { return *rests_; }
    std::optional<std::string> signed_address(const ItemWorker& worker,
                                              const std::string& num_iid) const override;
    int banned_pair(const ItemWorker&) const override { return 1; }
    std::string ban_line_end() const override;
    // The item has item.get's child names: one reading serves both.
    void answered(XmlDocument& reply) const override;
    AfterRefusal refused(ItemWorker& worker, const XmlDocument& reply,
                         const std::string& num_iid) const override;

    ShopAccess shop_;
    std::string gateway_host_;
    // The one app's bans, shared by the workers of the job.
    std::shared_ptr<CredentialRests> rests_ = std::make_shared<CredentialRests>();
    mutable std::atomic<bool> signed_out_{false};
    mutable std::atomic<bool> signed_out_said_{false};
};

// The gateway address of taobao.item.seller.get for one item: the same
// "fields" as the item request, and the token as "session".
std::string item_seller_get_address(const std::string& gateway_host, const std::string& num_iid,
                                    const Credential& app, const std::string& access_token);

}  // namespace corvena

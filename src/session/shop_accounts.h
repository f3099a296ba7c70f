// The owner's signed-in shops as both front ends use them: signing a shop
// in and storing it, listing and removing shops, and what a job needs of a
// shop (its access, refreshed when due; its item source; its item list).
// Made by the Session; Qt-free.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/credential_pool.h"
#include "platform/oauth_sign_in.h"
#include "platform/own_shop_item_source.h"
#include "platform/shop_listing.h"
#include "settings/copy_settings.h"
#include "settings/host_settings.h"
#include "settings/shops_file.h"
#include "workspace/item_list.h"
#include "workspace/log.h"

namespace corvena {

class ShopAccounts {
  public:
    ShopAccounts(const std::string& program_directory, const HostSettings& hosts,
                 const CredentialPool& pool, Log& log, const SettingsValues& settings,
                 std::shared_ptr<const ItemReplyReader> reply_reader)
        : program_directory_(program_directory),
          hosts_(hosts),
          pool_(pool),
          log_(log),
          settings_(settings),
          reply_reader_(std::move(reply_reader)) {}

    // A sign-in with the app the host settings name (the pool's first by
    // default); null with `message` (GBK) when there is none or the
    // loopback listener cannot start. Load the credential pool first.
    std::unique_ptr<SignIn> begin_sign_in(std::string& message) const;
    // Opens the sign-in's address: with the `browser` host setting when one
    // is set, else with `desktop` (a window's own opener) when given, else
    // with the system's browser. False when nothing could be opened.
    bool open_browser(const SignIn& sign_in,
                      const std::function<bool(const std::string& address)>& desktop = {}) const;

    struct Added {
        bool ok = false;
        std::string message;  // GBK: why not
        ShopRecord shop;      // the stored shop (tokens included: never show them)
    };
    // Checks the return, exchanges the code and stores the shop; nothing is
    // stored when any step fails.
    Added finish_sign_in(SignIn& sign_in, const SignInReturn& back) const;

    // For showing: the tokens are left out.
    std::vector<ShopRecord> shops() const { return load_shops(program_directory_, false); }
    // Not ok, without a problem, when there is no such shop.
    ShopsWrite remove(const std::string& nick) const;
    // Whether a stored shop's access token has expired (or its time is unreadable).
    static bool expired(const ShopRecord& shop);

    // The shop's access for a job, refreshed first when the token has
    // expired and a refresh is still valid; nothing, with `message` (GBK),
    // for an unknown shop, an expired one or one whose app is not in the
    // pool: it must sign in again.
    std::optional<ShopAccess> access(const std::string& nick, std::string& message) const;

    std::shared_ptr<OwnShopItemSource> item_source(const ShopAccess& access) const;
    ShopListing list_items(const ShopAccess& access, ShopStatus status,
                           const std::function<void(int pages, int items)>& progress = {}) const;
    // The listing as item list rows, each item's address on the item host.
    std::vector<ItemRow> list_rows(const ShopListing& listing) const;

    // A shop's own item list, as both front ends collect it: the shop's
    // access (refreshed when due), its listing with `progress`, the rows.
    struct Collected {
        std::vector<ItemRow> rows;
        bool complete = false;      // every page read: `rows` is the shop's list
        std::string message;        // GBK, when it is not
        bool must_sign_in = false;  // the shop's sign-in is gone or no longer valid
        bool listed = false;        // the shop's access was had and its list asked for
    };
    Collected collect(const std::string& nick, ShopStatus status,
                      const std::function<void(int pages, int items)>& progress = {}) const;

  private:
    std::optional<Credential> app_of(const std::string& app_key) const;
    // save_shop and remove_shop under the one lock of every ShopAccounts (the
    // window writes from its own thread, the sign-in's and a job's), the
    // keeper's notes said in the log.
    ShopsWrite save(const ShopRecord& shop) const;
    ShopsWrite locked_write(const std::function<ShopsWrite()>& write) const;

    const std::string& program_directory_;
    const HostSettings& hosts_;
    const CredentialPool& pool_;
    Log& log_;
    const SettingsValues& settings_;
    std::shared_ptr<const ItemReplyReader> reply_reader_;  // given to the item sources it makes
};

}  // namespace corvena

#include "shop_accounts.h"

#include <ctime>

#include "collect/page_text.h"
#include "util/gbk_text.h"
#include "util/system.h"
#include "web/address.h"

namespace corvena {

std::optional<Credential> ShopAccounts::app_of(const std::string& app_key) const {
    for (int i = 1; i <= pool_.size(); ++i)
        if (app_key.empty() || pool_.entry(i).app_key == app_key) return pool_.entry(i);
    return std::nullopt;
}

std::unique_ptr<SignIn> ShopAccounts::begin_sign_in(std::string& message) const {
    const std::optional<Credential> app = app_of(hosts_.oauth_app_key);
    if (!app) {
        message = hosts_.oauth_app_key.empty()
                      ? gbk("没有可用于授权的App（应用列表为空）")
                      : gbk("应用列表中没有设置的授权App：") + hosts_.oauth_app_key;
        return nullptr;
    }
    auto sign_in = std::make_unique<SignIn>(hosts_.oauth_host, hosts_.oauth_redirect, *app);
    if (!sign_in->begin(message)) return nullptr;
    return sign_in;
}

bool ShopAccounts::open_browser(const SignIn& sign_in) const {
    // Only a web address goes to the browser's command line.
    if (!has_web_scheme(sign_in.address())) return false;
    return sys::open_in_browser(hosts_.browser, sign_in.address());
}

ShopAccounts::Added ShopAccounts::finish_sign_in(SignIn& sign_in, const SignInReturn& back) const {
    Added added;
    const TokenGrant grant = sign_in.finish(back);
    if (!grant.ok) {
        added.message = grant.message;
        return added;
    }
    const std::time_t now = std::time(nullptr);
    ShopRecord& shop = added.shop;
    shop.nick = grant.nick;
    shop.user_id = grant.user_id;
    shop.app_key = sign_in.app_key();
    shop.expires_at = iso_utc_text(now + static_cast<std::time_t>(grant.expires_in));
    if (grant.re_expires_in > 0 && !grant.refresh_token.empty()) {
        shop.refresh_expires_at = iso_utc_text(now + static_cast<std::time_t>(grant.re_expires_in));
        shop.refresh_token = grant.refresh_token;
    }
    shop.access_token = grant.access_token;
    if (!save_shop(program_directory_, shop)) {
        added.message = gbk("店铺没有保存：无法写入 ") + shops_file(program_directory_);
        return added;
    }
    added.ok = true;
    return added;
}

bool ShopAccounts::expired(const ShopRecord& shop) {
    const std::time_t until = iso_utc_moment(shop.expires_at);
    return until < 0 || until <= std::time(nullptr);
}

std::optional<ShopAccess> ShopAccounts::access(const std::string& nick,
                                               std::string& message) const {
    std::optional<ShopRecord> shop = find_shop(program_directory_, nick);
    if (!shop) {
        message = gbk("没有授权过的店铺：") + nick + gbk("，请先添加店铺（授权）");
        return std::nullopt;
    }
    const std::optional<Credential> app = app_of(shop->app_key);
    if (shop->app_key.empty() || !app) {
        message = gbk("店铺 ") + shop->nick + gbk(" 授权的App不在应用列表中，请重新授权");
        return std::nullopt;
    }
    if (expired(*shop)) {
        const std::time_t refresh_until = iso_utc_moment(shop->refresh_expires_at);
        if (shop->refresh_token.empty() || refresh_until <= std::time(nullptr)) {
            message = gbk("店铺 ") + shop->nick + gbk(" 的授权已过期，请重新授权");
            return std::nullopt;
        }
        const TokenGrant grant = refresh_tokens(hosts_.oauth_host, *app, shop->refresh_token);
        if (!grant.ok) {
            message = gbk("店铺 ") + shop->nick + gbk(" 的授权已过期，刷新失败，请重新授权");
            return std::nullopt;
        }
        const std::time_t now = std::time(nullptr);
        shop->access_token = grant.access_token;
        shop->expires_at = iso_utc_text(now + static_cast<std::time_t>(grant.expires_in));
        if (!grant.refresh_token.empty()) shop->refresh_token = grant.refresh_token;
        if (grant.re_expires_in > 0)
            shop->refresh_expires_at =
                iso_utc_text(now + static_cast<std::time_t>(grant.re_expires_in));
        save_shop(program_directory_, *shop);
    }
    return ShopAccess{shop->nick, *app, shop->access_token};
}

std::shared_ptr<OwnShopItemSource> ShopAccounts::item_source(const ShopAccess& access) const {
    return std::make_shared<OwnShopItemSource>(access, hosts_.gateway_host, log_, settings_);
}

ShopListing ShopAccounts::list_items(const ShopAccess& access, ShopStatus status,
                                     const std::function<void(int, int)>& progress) const {
    return list_shop_items(hosts_.gateway_host, access, status, progress);
}

std::vector<ItemRow> ShopAccounts::list_rows(const ShopListing& listing) const {
    std::vector<ItemRow> rows;
    rows.reserve(listing.items.size());
    for (const ListedItem& item : listing.items) {
        ItemRow row;
        // The listing's names as the platform writes them; the list shows text.
        row[column_name] = decode_character_references(item.title);
        row[column_price] = item.price;
        row[column_address] = "http://" + hosts_.item_host + "/item.htm?id=" + item.num_iid;
        row[column_id] = item.num_iid;
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace corvena

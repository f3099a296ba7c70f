#include "shop_accounts.h"

#include <ctime>
#include <mutex>
#include <string_view>

#include "collect/page_text.h"
#include "util/gbk_text.h"
#include "util/system.h"
#include "web/address.h"

namespace corvena {
namespace {

// One lock for the process's writes of the shops file: each ShopAccounts is
// a short-lived view the Session makes, and every write reads the file first.
std::mutex& shops_file_lock() {
    static std::mutex lock;
    return lock;
}

// The token endpoint's name for a value of a shop record, for the owner.
std::string_view reply_key(std::string_view key) {
    if (key == "nick") return "taobao_user_nick";
    if (key == "user_id") return "taobao_user_id";
    return key;
}

// Why a shop built from a token reply is not stored, or "": a value the
// shops file cannot hold as it is (a line end would start a shop of its
// own), or a sign-in that has run out already and cannot be refreshed.
std::string unusable_grant(const ShopRecord& shop) {
    if (shop.nick.empty()) return gbk("授权服务器的回复中没有 taobao_user_nick，没有保存");
    if (const char* key = unstorable_value(shop))
        return gbk("授权服务器的回复中 ") + std::string(reply_key(key)) +
               gbk(" 含有不能保存的字符，没有保存");
    if (ShopAccounts::expired(shop) &&
        (shop.refresh_token.empty() ||
         iso_utc_moment(shop.refresh_expires_at) <= std::time(nullptr)))
        return gbk("授权服务器给的授权已经过期，没有保存");
    return {};
}

}  // namespace

// An empty key matches the first entry, which makes the pool's first app the default. Entries are
// numbered from 1, and an empty pool gives nothing.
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

bool ShopAccounts::open_browser(
    const SignIn& sign_in, const std::function<bool(const std::string& address)>& desktop) const {
    if (hosts_.browser.empty() && desktop) return desktop(sign_in.address());
    // Only a web address goes to a browser's command line.
    if (!has_web_scheme(sign_in.address())) return false;
    return sys::open_in_browser(hosts_.browser, sign_in.address());
}

ShopAccounts::Added ShopAccounts::finish_sign_in(SignIn& sign_in, const SignInReturn& back) const {
    Added added;
    // The tokens come into memory now.
    sys::keep_secrets_out_of_dumps();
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
    added.message = unusable_grant(shop);
    if (!added.message.empty()) return added;
    if (const ShopsWrite written = save(shop); !written) {
        added.message = gbk("店铺没有保存：") + written.problem;
        return added;
    }
    added.ok = true;
    return added;
}

ShopsWrite ShopAccounts::save(const ShopRecord& shop) const {
    return locked_write([&] { return save_shop(program_directory_, shop); });
}

ShopsWrite ShopAccounts::remove(const std::string& nick) const {
    return locked_write([&] { return remove_shop(program_directory_, nick); });
}

ShopsWrite ShopAccounts::locked_write(const std::function<ShopsWrite()>& write) const {
    ShopsWrite written;
    {
        std::lock_guard lock(shops_file_lock());
        written = write();
    }
    for (const std::string& note : written.notes)
        log_.stamped(note + "\r\n");
    return written;
}

bool ShopAccounts::expired(const ShopRecord& shop) {
    const std::time_t until = iso_utc_moment(shop.expires_at);
    // A negative moment stands for a time that could not be read. The second of expiry itself
    // already counts as expired.
    return until < 0 || until <= std::time(nullptr);
}

std::optional<ShopAccess> ShopAccounts::access(const std::string& nick,
                                               std::string& message) const {
    sys::keep_secrets_out_of_dumps();  // the tokens come into memory now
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
    // The keeper gave no token: the file still holds what it held, so the
    // shop stays; a keeper that cannot be asked may answer later.
    const auto keeper_fault = [&] {
        message = gbk("店铺 ") + shop->nick + gbk(" 的授权无法读取（") +
                  vault_error_text(shop->token_error) +
                  (shop->token_error == VaultError::unavailable ? gbk("），请稍后再试")
                                                                : gbk("），请重新授权"));
        return std::nullopt;
    };
    if (!expired(*shop)) {
        if (shop->access_token.empty() && shop->token_error != VaultError::none)
            return keeper_fault();
    } else {
        const std::time_t refresh_until = iso_utc_moment(shop->refresh_expires_at);
        if (shop->refresh_token.empty() && shop->token_error != VaultError::none &&
            refresh_until > std::time(nullptr))
            return keeper_fault();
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
        if (const std::string unusable = unusable_grant(*shop); !unusable.empty()) {
            message = gbk("店铺 ") + shop->nick + gbk(" 的授权刷新失败：") + unusable;
            return std::nullopt;
        }
        // The platform may have retired the old refresh token: a refreshed
        // sign-in that is not kept must be done again next time.
        if (const ShopsWrite written = save(*shop); !written)
            log_.stamped(gbk("店铺 ") + shop->nick + gbk(" 刷新后的授权没有保存（") +
                         written.problem + gbk("），下次使用时可能需要重新授权\r\n"));
    }
    return ShopAccess{shop->nick, *app, shop->access_token};
}

std::shared_ptr<OwnShopItemSource> ShopAccounts::item_source(const ShopAccess& access) const {
    return std::make_shared<OwnShopItemSource>(access, hosts_.gateway_host, reply_reader_, log_,
                                               settings_);
}

ShopListing ShopAccounts::list_items(const ShopAccess& access, ShopStatus status,
                                     const std::function<void(int, int)>& progress) const {
    return list_shop_items(hosts_.gateway_host, access, status, progress);
}

ShopAccounts::Collected ShopAccounts::collect(
    const std::string& nick, ShopStatus status,
    const std::function<void(int pages, int items)>& progress) const {
    Collected collected;
    // A refresh of an expired token and the listing both ask the platform.
    const std::optional<ShopAccess> shop = access(nick, collected.message);
    if (!shop) {
        collected.must_sign_in = true;
        return collected;
    }
    const ShopListing listing = list_items(*shop, status, progress);
    collected.listed = true;
    if (!listing.complete) {
        collected.message = listing.message;
        collected.must_sign_in = listing.signed_out;
        return collected;
    }
    collected.complete = true;
    collected.rows = list_rows(listing);
    return collected;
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

// The owner's signed-in shops: options/shops.ini below the program
// directory, one section per shop (its nick) with user_id, app_key,
// expires_at and refresh_expires_at (UTC, ISO 8601). The access and refresh
// tokens are secrets: they are kept in that file, which is then written
// readable by its owner alone, and never shown, logged or copied elsewhere.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "settings/token_vault.h"

namespace corvena {

struct ShopRecord {
    std::string nick;  // GBK
    std::string user_id;
    std::string app_key;
    std::string expires_at;          // "2026-12-17T15:00:00Z"
    std::string refresh_expires_at;  // "" when the app got no refresh
    std::string access_token;
    std::string refresh_token;
    // Loaded with tokens: why the keeper gave none (the file still holds
    // what it held).
    VaultError token_error = VaultError::none;
};

// What a change of the shops file came to.
struct ShopsWrite {
    bool ok = false;
    std::string problem;             // GBK: why nothing was changed ("" for no such shop)
    std::vector<std::string> notes;  // GBK, for the log: where a keeper fell short
    explicit operator bool() const { return ok; }
};

// The first of the shop's values that cannot be stored as it is (a control
// byte, a line end, blanks or quotes the reading would take off, brackets in
// the nick, too long) by its key in the file ("nick", "access_token", ...);
// null when all can.
const char* unstorable_value(const ShopRecord& shop);

// "<program directory>/options/shops.ini"
std::string shops_file(const std::string& program_directory);

// Every shop of the file, in its order; none when there is no file.
// Without `with_tokens` the token vault is not asked (it may be slow or ask
// the user to unlock it): for showing the shops.
std::vector<ShopRecord> load_shops(const std::string& program_directory, bool with_tokens = true);
std::optional<ShopRecord> find_shop(const std::string& program_directory, const std::string& nick);
// Adds the shop, or replaces the one of the same nick (letter case
// ignored); every other shop is written back as the file held it, its
// tokens' stored text byte for byte. Nothing is written when a value cannot
// be stored, the keeper refuses a token or the file cannot be written.
// Callers that may write at the same time serialise their writes.
ShopsWrite save_shop(const std::string& program_directory, const ShopRecord& shop);
// Not ok, without a problem, when there is no such shop.
ShopsWrite remove_shop(const std::string& program_directory, const std::string& nick);

// "2026-12-17T15:00:00Z" for a moment, and back (-1 when malformed).
std::string iso_utc_text(std::time_t moment);
std::time_t iso_utc_moment(const std::string& text);

}  // namespace corvena

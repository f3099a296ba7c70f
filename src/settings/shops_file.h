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

namespace corvena {

struct ShopRecord {
    std::string nick;  // GBK
    std::string user_id;
    std::string app_key;
    std::string expires_at;          // "2026-12-17T15:00:00Z"
    std::string refresh_expires_at;  // "" when the app got no refresh
    std::string access_token;
    std::string refresh_token;
};

// "<program directory>/options/shops.ini"
std::string shops_file(const std::string& program_directory);

// Every shop of the file, in its order; none when there is no file.
std::vector<ShopRecord> load_shops(const std::string& program_directory);
std::optional<ShopRecord> find_shop(const std::string& program_directory, const std::string& nick);
// Adds the shop, or replaces the one of the same nick (letter case
// ignored). False when the file cannot be written or the nick cannot be a
// section name.
bool save_shop(const std::string& program_directory, const ShopRecord& shop);
// False when there is no such shop or the file cannot be written.
bool remove_shop(const std::string& program_directory, const std::string& nick);

// "2026-12-17T15:00:00Z" for a moment, and back (-1 when malformed).
std::string iso_utc_text(std::time_t moment);
std::time_t iso_utc_moment(const std::string& text);

}  // namespace corvena

#include "shops_file.h"

#include <cstdio>
#include <filesystem>

#include "ini_file.h"
#include "program_directory.h"
#include "token_vault.h"
#include "util/file_io.h"
#include "util/gbk_text.h"
#include "util/system.h"

namespace corvena {
namespace {

// The file's keys beside the fields they hold.
constexpr std::pair<const char*, std::string ShopRecord::*> keys[] = {
    {"user_id", &ShopRecord::user_id},
    {"app_key", &ShopRecord::app_key},
    {"expires_at", &ShopRecord::expires_at},
    {"refresh_expires_at", &ShopRecord::refresh_expires_at},
};
// The secrets: the file holds what the token vault gives for them.
constexpr std::pair<const char*, std::string ShopRecord::*> token_keys[] = {
    {"access_token", &ShopRecord::access_token},
    {"refresh_token", &ShopRecord::refresh_token},
};

// A nick becomes a section name: nothing that would end the name or the line.
bool usable_nick(const std::string& nick) {
    return !nick.empty() && nick.find_first_of("[]\r\n") == std::string::npos &&
           trim_text(nick) == nick;
}

bool same_nick(const std::string& a, const std::string& b) {
    return ascii_lower(a) == ascii_lower(b);
}

bool write_shops(const std::string& program_directory, const std::vector<ShopRecord>& shops) {
    std::error_code error;
    std::filesystem::create_directories(file_system_path(options_folder(program_directory)), error);
    std::string text;
    for (const ShopRecord& shop : shops) {
        text += "[" + shop.nick + "]\r\n";
        for (const auto& [key, field] : keys)
            text += std::string(key) + "=" + shop.*field + "\r\n";
        for (const auto& [key, field] : token_keys)
            text += std::string(key) + "=" +
                    seal_token({shops_file(program_directory), shop.nick, key}, shop.*field) +
                    "\r\n";
    }
    // The tokens are in it: readable by the owner alone.
    return replace_private_file(shops_file(program_directory), text).ok();
}

}  // namespace

std::string shops_file(const std::string& program_directory) {
    return options_folder(program_directory) + "/shops.ini";
}

std::vector<ShopRecord> load_shops(const std::string& program_directory, bool with_tokens) {
    std::string text;
    if (!read_whole_file(shops_file(program_directory), text)) return {};
    std::vector<ShopRecord> shops;
    for (const std::string& nick : ini_section_names(text)) {
        ShopRecord shop;
        shop.nick = nick;
        for (const auto& [key, field] : keys)
            shop.*field = ini_value_in_text(text, nick, key);
        for (const auto& [key, field] : token_keys)
            if (with_tokens)
                shop.*field = unseal_token({shops_file(program_directory), nick, key},
                                           ini_value_in_text(text, nick, key));
        shops.push_back(std::move(shop));
    }
    return shops;
}

std::optional<ShopRecord> find_shop(const std::string& program_directory, const std::string& nick) {
    for (ShopRecord& shop : load_shops(program_directory))
        if (same_nick(shop.nick, nick)) return std::move(shop);
    return std::nullopt;
}

bool save_shop(const std::string& program_directory, const ShopRecord& shop) {
    if (!usable_nick(shop.nick)) return false;
    std::vector<ShopRecord> shops = load_shops(program_directory);
    bool replaced = false;
    for (ShopRecord& known : shops) {
        if (!same_nick(known.nick, shop.nick)) continue;
        known = shop;
        replaced = true;
    }
    if (!replaced) shops.push_back(shop);
    return write_shops(program_directory, shops);
}

bool remove_shop(const std::string& program_directory, const std::string& nick) {
    std::vector<ShopRecord> shops = load_shops(program_directory);
    const auto removed = std::erase_if(shops, [&](const ShopRecord& shop) {
        if (!same_nick(shop.nick, nick)) return false;
        for (const auto& [key, field] : token_keys)
            forget_token({shops_file(program_directory), shop.nick, key});
        return true;
    });
    return removed > 0 && write_shops(program_directory, shops);
}

std::string iso_utc_text(std::time_t moment) {
    const std::tm t = sys::utc_time(moment);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", t.tm_year + 1900,
                  t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

std::time_t iso_utc_moment(const std::string& text) {
    std::tm t{};
    char zone = 0;
    if (std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%d%c", &t.tm_year, &t.tm_mon, &t.tm_mday,
                    &t.tm_hour, &t.tm_min, &t.tm_sec, &zone) != 7 ||
        zone != 'Z')
        return -1;
    t.tm_year -= 1900;
    t.tm_mon -= 1;
    return sys::utc_moment(t);
}

}  // namespace corvena

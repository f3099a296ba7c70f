/*
 * Keeps shop records in an INI file, one section per nick, with the tokens passed through the
 * token vault on the way in and out. Inside this code a record's token fields hold either the
 * stored text or the real token: reading the file gives stored text, unsealing turns it into
 * tokens, and sealing must come before writing. Saving and removing load the whole list, change it
 * in memory and replace the file, so untouched shops keep their stored text without the vault
 * being asked.
 */
#include "shops_file.h"

#include <cstdio>
#include <filesystem>

#include "ini_file.h"
#include "program_directory.h"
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

// The cast matters where char is signed: a GBK byte such as 0xD5 would be -43 there and pass for a
// control byte.
bool has_control_byte(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
    return false;
}

// A value the file gives back as it was written: one line, nothing the
// reading trims or unquotes, within the value limit.
bool storable(std::string_view value) {
    if (has_control_byte(value) || value.size() > ini_value_limit) return false;
    if (!value.empty() && (value.front() == ' ' || value.back() == ' ')) return false;
    // A pair of equal quotes around the value would be taken off by the reading, so "ab" in quotes
    // is refused; a lone quote, or one at just one end, is kept.
    return !(value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
             value.back() == value.front());
}

// A nick becomes a section name: nothing that would end the name or the line.
bool usable_nick(const std::string& nick) {
    // Line ends count as control bytes, so this one test also keeps a nick from running into the
    // next line.
    return !nick.empty() && !has_control_byte(nick) &&
           nick.find_first_of("[]") == std::string::npos && trim_text(nick) == nick;
}

bool same_nick(const std::string& a, const std::string& b) {
    return ascii_lower(a) == ascii_lower(b);
}

// The nick goes in exactly as spelled, so "Shop" and "shop" name different vault entries although
// same_nick treats them as one shop.
TokenName token_name(const std::string& program_directory, const std::string& nick,
                     const char* key) {
    return {shops_file(program_directory), nick, key};
}

// The shops as the file holds them, the tokens' fields holding their stored
// text (the vault not asked). One pass over the file.
std::vector<ShopRecord> stored_shops(const std::string& program_directory) {
    std::string text;
    if (!read_whole_file(shops_file(program_directory), text)) return {};
    std::vector<ShopRecord> shops;
    for (const IniSection& section : ini_sections(text)) {
        ShopRecord shop;
        shop.nick = section.name;
        for (const auto& [key, field] : keys)
            shop.*field = section.value(key);
        for (const auto& [key, field] : token_keys)
            shop.*field = section.value(key);
        shops.push_back(std::move(shop));
    }
    return shops;
}

// Writes shops whose tokens' fields hold their stored text.
bool write_stored_shops(const std::string& program_directory,
                        const std::vector<ShopRecord>& shops) {
    // A failure here is not looked at, since a missing folder makes the write below fail and that
    // result is returned.
    std::error_code error;
    std::filesystem::create_directories(file_system_path(options_folder(program_directory)), error);
    std::string text;
    for (const ShopRecord& shop : shops) {
        text.append("[").append(shop.nick).append("]\r\n");
        for (const auto& [key, field] : keys)
            text.append(key).append("=").append(shop.*field).append("\r\n");
        for (const auto& [key, field] : token_keys)
            text.append(key).append("=").append(shop.*field).append("\r\n");
    }
    // The tokens are in it: readable by the owner alone.
    return replace_private_file(shops_file(program_directory), text).ok();
}

// The keeper's copies of a shop's tokens go; a copy that stays is noted.
void forget_tokens(const std::string& program_directory, const ShopRecord& stored,
                   std::vector<std::string>& notes) {
    // An error on one token does not stop the loop, so the other is still dropped. The record must
    // carry its own stored nick and stored text, not the tokens.
    for (const auto& [key, field] : token_keys) {
        const VaultError error =
            forget_token(token_name(program_directory, stored.nick, key), stored.*field);
        if (error != VaultError::none)
            notes.push_back(gbk("店铺 ") + stored.nick + gbk(" 的 ") + key +
                            gbk(" 没有从系统密钥服务中删除：") + vault_error_text(error));
    }
}

// The stored texts of a shop's tokens become the tokens; the first reason
// the keeper gave none is kept with the shop.
void unseal_tokens(const std::string& program_directory, ShopRecord& shop) {
    // Runs once per record: afterwards the fields hold tokens, which a second pass would hand to
    // the vault as stored text.
    for (const auto& [key, field] : token_keys) {
        UnsealedToken token =
            unseal_token(token_name(program_directory, shop.nick, key), shop.*field);
        shop.*field = std::move(token.token);
        // If the access token gives unavailable and the refresh token refused, token_error stays
        // unavailable; both are still asked for.
        if (shop.token_error == VaultError::none) shop.token_error = token.error;
    }
}

}  // namespace

std::string shops_file(const std::string& program_directory) {
    return options_folder(program_directory) + "/shops.ini";
}

const char* unstorable_value(const ShopRecord& shop) {
    // Checks the nick first, then the fields in the order they are written. The returned key is a
    // string literal, so the caller may hold it without owning it.
    if (!usable_nick(shop.nick)) return "nick";
    for (const auto& [key, field] : keys)
        if (!storable(shop.*field)) return key;
    for (const auto& [key, field] : token_keys)
        if (!storable(shop.*field)) return key;
    return nullptr;
}

std::vector<ShopRecord> load_shops(const std::string& program_directory, bool with_tokens) {
    std::vector<ShopRecord> shops = stored_shops(program_directory);
    for (ShopRecord& shop : shops) {
        if (with_tokens) {
            unseal_tokens(program_directory, shop);
            continue;
        }
        // What the fields hold here is stored text, which may be a marker or the token itself, so
        // it is cleared rather than handed out as a token.
        for (const auto& [key, field] : token_keys)
            (shop.*field).clear();
    }
    return shops;
}

std::optional<ShopRecord> find_shop(const std::string& program_directory, const std::string& nick) {
    // Only the matching shop is unsealed, so looking one up never makes the vault ask about the
    // others. The list is a temporary, hence the record is moved out of it.
    for (ShopRecord& shop : stored_shops(program_directory)) {
        if (!same_nick(shop.nick, nick)) continue;
        unseal_tokens(program_directory, shop);
        return std::move(shop);
    }
    return std::nullopt;
}

ShopsWrite save_shop(const std::string& program_directory, const ShopRecord& shop) {
    ShopsWrite result;
    // Checked before the vault or the file is touched, because one bad value could change how the
    // file's other lines are read.
    if (const char* key = unstorable_value(shop)) {
        result.problem = gbk("店铺的 ") + key + gbk(" 含有不能保存的字符");
        return result;
    }
    std::vector<ShopRecord> shops = stored_shops(program_directory);
    // Two records are needed from here on: shop keeps the real tokens, which the test for empty
    // ones below relies on, while sealed receives the stored texts that go to the file.
    ShopRecord sealed = shop;
    sealed.token_error = VaultError::none;
    for (const auto& [key, field] : token_keys) {
        const SealedToken token =
            seal_token(token_name(program_directory, shop.nick, key), shop.*field);
        if (token.error != VaultError::none) {
            result.problem = gbk("店铺的授权没有保存：") + vault_error_text(token.error);
            return result;
        }
        // Falling back is no failure: the save goes on with token.stored and the owner learns of
        // it from the notes.
        if (token.fell_back_to_file)
            result.notes.push_back(gbk("系统密钥服务没有收下店铺 ") + shop.nick + gbk(" 的 ") +
                                   key + gbk("，改为保存在只有本用户可读的 ") +
                                   shops_file(program_directory));
        sealed.*field = token.stored;
    }
    bool replaced = false;
    for (ShopRecord& known : shops) {
        if (!same_nick(known.nick, shop.nick)) continue;
        // Copies under another spelling of the nick, or of a token the shop
        // no longer has, would stay behind in the keeper.
        if (known.nick != shop.nick) {
            forget_tokens(program_directory, known, result.notes);
        } else {
            // With the nick spelled the same, the new tokens were just sealed under these very
            // names, so only the entries of tokens that are now empty may be dropped; dropping the
            // rest would delete what was just stored.
            for (const auto& [key, field] : token_keys)
                if ((shop.*field).empty())
                    forget_token(token_name(program_directory, known.nick, key), known.*field);
        }
        // Comes after the forgetting, which still needs the old nick and stored texts in known.
        known = sealed;
        replaced = true;
    }
    if (!replaced) shops.push_back(sealed);
    if (!write_stored_shops(program_directory, shops)) {
        result.problem = gbk("无法写入 ") + shops_file(program_directory);
        return result;
    }
    result.ok = true;
    return result;
}

ShopsWrite remove_shop(const std::string& program_directory, const std::string& nick) {
    ShopsWrite result;
    std::vector<ShopRecord> shops = stored_shops(program_directory);
    std::vector<ShopRecord> removed;
    std::erase_if(shops, [&](const ShopRecord& shop) {
        if (!same_nick(shop.nick, nick)) return false;
        // Copied before the erase, because forget_tokens later needs the nick and the stored
        // texts.
        removed.push_back(shop);
        return true;
    });
    // Leaves ok false and problem empty, which is how callers tell an unknown nick from a failed
    // write.
    if (removed.empty()) return result;
    if (!write_stored_shops(program_directory, shops)) {
        result.problem = gbk("无法写入 ") + shops_file(program_directory);
        return result;
    }
    // The vault's copies go only once the file no longer lists the shop; after a failed write the
    // file's entries still have their tokens. A copy that stays adds a note and the removal still
    // counts as done.
    for (const ShopRecord& shop : removed)
        forget_tokens(program_directory, shop, result.notes);
    result.ok = true;
    return result;
}

std::string iso_utc_text(std::time_t moment) {
    const std::tm t = sys::utc_time(moment);
    char text[64];
    // std::tm counts years from 1900 and months from 0, so tm_year 126 and tm_mon 11 are written
    // as 2026-12.
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", t.tm_year + 1900,
                  t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

std::time_t iso_utc_moment(const std::string& text) {
    std::tm t{};
    char zone = 0;
    // All seven conversions must succeed: a text without the final Z fills six and gives -1, as
    // does an empty one, such as the refresh expiry of a shop without a refresh token.
    if (std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%d%c", &t.tm_year, &t.tm_mon, &t.tm_mday,
                    &t.tm_hour, &t.tm_min, &t.tm_sec, &zone) != 7 ||
        zone != 'Z')
        return -1;
    // Back to the ranges of std::tm: 2026 becomes 126 and December 11. The fields are read as UTC,
    // so the machine's time zone plays no part.
    t.tm_year -= 1900;
    t.tm_mon -= 1;
    return sys::utc_moment(t);
}

}  // namespace corvena

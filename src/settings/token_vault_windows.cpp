#include <windows.h>  // first: the system headers below build on it

#include <dpapi.h>

#include "token_vault.h"
#include "util/hex_digits.h"

namespace corvena {
namespace {

// Encrypted tokens are written as "dpapi:" and the blob's hexadecimal digits.
constexpr std::string_view sealed_prefix = "dpapi:";

// Only the lower-case digits that seal_token writes are read back.
int hex_digit(char c) {
    return c >= 'A' && c <= 'F' ? -1 : hex_digit_value(c);
}

}  // namespace

SealedToken seal_token(const TokenName&, const std::string& token) {
    if (token.empty()) return {};
    DATA_BLOB plain{static_cast<DWORD>(token.size()),
                    reinterpret_cast<BYTE*>(const_cast<char*>(token.data()))};
    DATA_BLOB sealed{};
    // For this user on any machine of the user's profile; no prompt.
    if (!::CryptProtectData(&plain, L"Corvena shop token", nullptr, nullptr, nullptr,
                            CRYPTPROTECT_UI_FORBIDDEN, &sealed))
        return {{}, VaultError::refused};  // never the token in the clear
    std::string text =
        std::string(sealed_prefix) +
        hex_text(std::string_view(reinterpret_cast<const char*>(sealed.pbData), sealed.cbData),
                 HexLetters::lower);
    ::LocalFree(sealed.pbData);
    return {std::move(text)};
}

UnsealedToken unseal_token(const TokenName&, const std::string& stored) {
    // A token written before it was sealed: used, and sealed when the shop
    // is next saved.
    if (!stored.starts_with(sealed_prefix)) return {stored};
    // A blob that is not one (the file edited by hand) is no token either.
    const UnsealedToken broken{{}, VaultError::refused};
    const std::string_view digits = std::string_view(stored).substr(sealed_prefix.size());
    if (digits.size() % 2 != 0) return broken;
    std::string bytes;
    bytes.reserve(digits.size() / 2);
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        const int high = hex_digit(digits[i]), low = hex_digit(digits[i + 1]);
        if (high < 0 || low < 0) return broken;
        bytes += static_cast<char>(high * 16 + low);
    }
    DATA_BLOB sealed{static_cast<DWORD>(bytes.size()), reinterpret_cast<BYTE*>(bytes.data())};
    DATA_BLOB plain{};
    if (!::CryptUnprotectData(&sealed, nullptr, nullptr, nullptr, nullptr,
                              CRYPTPROTECT_UI_FORBIDDEN, &plain))
        return {{}, VaultError::refused};  // another user's, or another machine's
    std::string token(reinterpret_cast<const char*>(plain.pbData), plain.cbData);
    ::SecureZeroMemory(plain.pbData, plain.cbData);
    ::LocalFree(plain.pbData);
    return {std::move(token)};
}

VaultError forget_token(const TokenName&, const std::string&) {
    return VaultError::none;  // the token lived in the file alone
}

}  // namespace corvena

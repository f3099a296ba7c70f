// Where a shop's access and refresh tokens are kept, as desktop programs
// keep secrets: on Windows the shops file holds them encrypted for the user
// (DPAPI); on Linux they go to the Secret Service when the session has one,
// and the file holds a marker; otherwise the file holds them as they are
// (it is written readable by its owner alone).
#pragma once

#include <string>

namespace corvena {

// A token's name in the keeper: the shops file it belongs to, the shop's
// nick (GBK) and the file's key for it ("access_token", "refresh_token").
struct TokenName {
    std::string file;
    std::string nick;
    std::string key;
};

// Why the keeper gave no token. Each asks something else of the owner:
// `absent` and `refused` a new sign-in, `unavailable` only patience (the
// token is still there), so a shop is never dropped for it.
enum class VaultError {
    none,
    absent,       // the keeper no longer has it
    unavailable,  // the keeper cannot be asked (no session bus, no Secret Service)
    refused,      // the keeper said no (a locked keyring left locked, DPAPI refused)
};

struct SealedToken {
    std::string stored;  // what the shops file holds for the token
    VaultError error = VaultError::none;
    // The Secret Service could not take it and the owner-only file holds it
    // instead: said in the log.
    bool fell_back_to_file = false;
};
SealedToken seal_token(const TokenName& name, const std::string& token);

struct UnsealedToken {
    std::string token;
    VaultError error = VaultError::none;
};
// The token from what the file holds.
UnsealedToken unseal_token(const TokenName& name, const std::string& stored);

// Drops the keeper's copy of a removed shop's token, if it has one (`stored`
// is what the file held for it).
VaultError forget_token(const TokenName& name, const std::string& stored);

// "钥匙串中没有", ... (GBK): the error as the owner reads it.
std::string vault_error_text(VaultError error);

}  // namespace corvena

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

// What the shops file holds for the token.
std::string seal_token(const TokenName& name, const std::string& token);
// The token from what the file holds; "" when the keeper no longer has it
// (the shop must sign in again).
std::string unseal_token(const TokenName& name, const std::string& stored);
// The keeper's copy of a removed shop's token, if it has one.
void forget_token(const TokenName& name);

}  // namespace corvena

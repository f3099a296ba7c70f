// The shop owner's sign-in (OAuth 2.0 authorization code): the authorize
// address with a fresh random state, the return read from the loopback
// listener or from what the owner pasted, the state checked, the code
// exchanged for the shop's tokens, and their refresh. Texts for the owner
// are GBK; tokens never appear in them.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "platform/credential_pool.h"

namespace corvena {

class LoopbackListener;

// What the platform's redirect carried.
struct SignInReturn {
    std::string code;
    std::string state;
    std::string error;  // "access_denied" when the owner declined
    std::string error_description;
    // Pasted as the code alone: it carries no state to check.
    bool bare_code = false;
};

// Reads a pasted code, or the whole address the browser landed on (an
// address without its state is refused by SignIn::finish).
SignInReturn read_pasted_return(const std::string& pasted);

// The platform's answer to a code or a refresh.
struct TokenGrant {
    bool ok = false;
    std::string message;  // GBK: why not, for the owner
    std::string access_token;
    std::string refresh_token;
    long long expires_in = 0;     // seconds
    long long re_expires_in = 0;  // seconds; 0: no refresh
    std::string user_id;
    std::string nick;  // GBK
};

// "{oauth_host}/authorize?response_type=code&client_id=...&redirect_uri=...&state=...&view=web"
std::string authorize_address(const std::string& oauth_host, const std::string& app_key,
                              const std::string& redirect_uri, const std::string& state);

// POSTs the code (form-encoded) to "{oauth_host}/token".
TokenGrant exchange_code(const std::string& oauth_host, const Credential& app,
                         const std::string& code, const std::string& redirect_uri);
TokenGrant refresh_tokens(const std::string& oauth_host, const Credential& app,
                          const std::string& refresh_token);

// Whether a redirect address is one the program catches itself
// ("http://127.0.0.1/..." or "http://localhost/...").
bool is_loopback_redirect(const std::string& redirect);

// One sign-in, from the address the browser opens to the shop's tokens.
class SignIn {
  public:
    SignIn(std::string oauth_host, std::string redirect, Credential app);
    ~SignIn();
    SignIn(const SignIn&) = delete;
    SignIn& operator=(const SignIn&) = delete;

    // A fresh state and, for a loopback redirect, the listener on a free
    // port (put into the redirect address). False with `message` when the
    // listener cannot start.
    bool begin(std::string& message);
    const std::string& address() const { return authorize_address_; }
    bool catches_redirect() const { return listener_ != nullptr; }
    const std::string& app_key() const { return app_.app_key; }
    // Waits for the browser's redirect, at most `limit`, or until `cancel`.
    std::optional<SignInReturn> wait_for_redirect(std::chrono::milliseconds limit,
                                                  const std::atomic<bool>* cancel);
    // Declined, an address without this sign-in's state, an empty paste or
    // a refused code give `message` and no tokens. A pasted code alone
    // carries no state to check, in every flow.
    TokenGrant finish(const SignInReturn& back);

  private:
    std::string oauth_host_;
    std::string redirect_;
    Credential app_;
    std::string state_;
    std::string authorize_address_;
    std::unique_ptr<LoopbackListener> listener_;
};

}  // namespace corvena

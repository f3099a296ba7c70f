#include "shop_run.h"

#include <cstdio>
#include <iostream>

#include "ca_file_warning.h"
#include "credential_load.h"
#include "session/session.h"
#include "util/gbk_text.h"
#include "util/system.h"

namespace corvena::cli {
namespace {

std::string utf8(const std::string& gbk_text) {
    return gbk_to_utf8(gbk_text);
}

// A session with the credential pool, which signs the shops in; nothing
// when the pool cannot be loaded (said on standard error with its reason).
bool load_pool(Session& session) {
    warn_of_ca_file(session);
    return load_credentials(session);
}

}  // namespace

int run_shop_add(const std::string& home, bool no_browser) {
    Session session({home, {}, {}});
    if (!load_pool(session)) return 3;
    ShopAccounts accounts = session.shop_accounts();
    std::string message;
    std::unique_ptr<SignIn> sign_in = accounts.begin_sign_in(message);
    if (!sign_in) {
        std::fprintf(stderr, "corvena-cli: %s\n", utf8(message).c_str());
        return 3;
    }
    // Standard output carries just this address and the closing line, with prompts and errors on
    // standard error. The flush matters when output goes to a pipe: the address would otherwise
    // sit in the buffer while the command waits for the sign-in.
    std::printf("%s\n", sign_in->address().c_str());
    std::fflush(stdout);
    // A browser that does not open is no failure, since the address can still be opened by hand
    // and the wait below goes on.
    if (!no_browser && !accounts.open_browser(*sign_in))
        std::fprintf(stderr,
                     "corvena-cli: the browser could not be opened; open the address above\n");
    SignInReturn back;
    // Both branches fill the same `back`, so finish_sign_in need not know whether the redirect was
    // caught or the code was pasted.
    if (sign_in->catches_redirect()) {
        std::fprintf(stderr, "Waiting for the sign-in in the browser...\n");
        const std::optional<SignInReturn> caught =
            sign_in->wait_for_redirect(std::chrono::minutes(10), nullptr);
        if (!caught) {
            std::fprintf(stderr, "corvena-cli: no sign-in came back within 10 minutes\n");
            return 3;
        }
        back = *caught;
    } else {
        std::fprintf(stderr,
                     "Paste the code (or the whole address the browser shows) and press Enter:\n");
        std::string line;
        // Fails at the end of input with nothing read. A bare Enter succeeds with an empty line,
        // which is then left to read_pasted_return and finish_sign_in to judge.
        if (!std::getline(std::cin, line)) {
            std::fprintf(stderr, "corvena-cli: no code was given\n");
            return 3;
        }
        back = read_pasted_return(utf8_to_gbk(line));
    }
    const ShopAccounts::Added added = accounts.finish_sign_in(*sign_in, back);
    if (!added.ok) {
        std::fprintf(stderr, "corvena-cli: %s\n", utf8(added.message).c_str());
        return 3;
    }
    std::printf("Signed in: %s (user id %s), valid until %s\n", utf8(added.shop.nick).c_str(),
                added.shop.user_id.c_str(), added.shop.expires_at.c_str());
    return 0;
}

int run_shop_list(const std::string& home) {
    Session session({home, {}, {}});
    const std::vector<ShopRecord> shops = session.shop_accounts().shops();
    if (shops.empty()) std::printf("No shop is signed in (corvena-cli shop add).\n");
    for (const ShopRecord& shop : shops)
        std::printf("%s\tuser id %s\tvalid until %s%s\n", utf8(shop.nick).c_str(),
                    shop.user_id.c_str(), shop.expires_at.c_str(),
                    ShopAccounts::expired(shop)
                        ? (shop.refresh_expires_at.empty() ? "  (expired: sign in again)"
                                                           : "  (expired: refreshed when used)")
                        : "");
    return 0;
}

int run_shop_remove(const std::string& home, const std::string& nick) {
    Session session({home, {}, {}});
    const ShopsWrite removed = session.shop_accounts().remove(utf8_to_gbk(nick));
    if (!removed && removed.problem.empty()) {
        std::fprintf(stderr, "corvena-cli: no signed-in shop %s\n", nick.c_str());
        return 2;
    }
    if (!removed) {
        std::fprintf(stderr, "corvena-cli: %s was not removed: %s\n", nick.c_str(),
                     utf8(removed.problem).c_str());
        return 3;
    }
    std::printf("Removed %s\n", nick.c_str());
    return 0;
}

OwnShopCollect run_collect_own_shop(const std::string& home, const std::string& nick,
                                    ShopStatus status, bool verbose,
                                    const std::optional<HostSettings>& hosts) {
    OwnShopCollect result;
    Session session({home, hosts, {}});
    if (!load_pool(session)) {
        result.exit_code = 3;
        result.reason = "no app credentials";
        return result;
    }
    const bool terminal = sys::standard_error_is_terminal() && !verbose;
    ShopAccounts::Collected collected =
        session.shop_accounts().collect(utf8_to_gbk(nick), status, [&](int pages, int items) {
            if (terminal) std::fprintf(stderr, "\rpages %d  items %d   ", pages, items);
        });
    if (terminal && collected.listed) std::fputs("\n", stderr);
    if (!collected.complete) {
        result.exit_code = collected.must_sign_in ? 3 : 2;
        result.reason = utf8(collected.message);
        return result;
    }
    result.rows = std::move(collected.rows);
    return result;
}

}  // namespace corvena::cli

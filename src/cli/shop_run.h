// The command line's own-shop commands: signing a shop in, listing and
// removing shops, and collecting a signed-in shop's item list.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "session/shop_accounts.h"
#include "workspace/item_list.h"

namespace corvena::cli {

// Prints the authorize address on a line of its own (flushed at once),
// opens the browser unless `no_browser`, then catches the redirect on the
// loopback listener or reads the pasted code or address from standard
// input. Exit 0 when the shop is stored, 3 when the sign-in failed.
int run_shop_add(const std::string& home, bool no_browser);
// Nick, user id and expiry of each shop; never a token.
int run_shop_list(const std::string& home);
int run_shop_remove(const std::string& home, const std::string& nick);

struct OwnShopCollect {
    int exit_code = 0;  // 3 for a shop that must sign in again, 2 when listing failed
    std::string reason;
    std::vector<ItemRow> rows;
};
// `hosts`: for this run only (the demo's); none: options/hosts.ini.
OwnShopCollect run_collect_own_shop(const std::string& home, const std::string& nick,
                                    ShopStatus status, bool verbose,
                                    const std::optional<HostSettings>& hosts = std::nullopt);

}  // namespace corvena::cli

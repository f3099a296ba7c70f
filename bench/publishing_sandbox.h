// The set-up the publish and sync benches share: a home folder that knows a
// sandbox's hosts and fixes items as a package does, its sellers signed in
// through the sandbox's consent page, and the list holding its catalog.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/oauth_sign_in.h"
#include "sandbox/marketplace.h"
#include "session/session.h"
#include "settings/ini_file.h"
#include "support/out_of_band_code.h"
#include "support/temp_folder.h"
#include "util/gbk_text.h"

namespace corvena::bench {

// The sandbox's hosts written into `home`, and "自动修正" on.
inline bool prepare_home(const sandbox::Marketplace& market, const test::TempFolder& home) {
    if (!market.write_hosts(home.path())) return false;
    std::filesystem::create_directories(home.file("options"));
    write_ini_value(home.file("options/options.ini"), "CHECK", "auto_fix", gbk("真"));
    return true;
}

// Sellers 1 to `sellers` signed in, in that order; false at the first that fails.
inline bool sign_in_sellers(Session& session, const sandbox::Marketplace& market, int sellers) {
    for (int seller = 1; seller <= sellers; ++seller) {
        std::string message;
        std::unique_ptr<SignIn> sign_in = session.shop_accounts().begin_sign_in(message);
        if (!sign_in || !session.shop_accounts()
                             .finish_sign_in(*sign_in, read_pasted_return(
                                                           test::out_of_band_code(market, seller)))
                             .ok)
            return false;
    }
    return true;
}

// Every catalog item in the list, and the package saved as HOME/p.csv.
inline void list_catalog(Session& session, const sandbox::Marketplace& market,
                         const test::TempFolder& home) {
    for (const sandbox::SandboxItem& item : market.catalog().items())
        session.workspace().items.append({item.title, item.price, "", item.num_iid});
    session.workspace().package.set_save_path(home.file("p.csv"));
}

}  // namespace corvena::bench

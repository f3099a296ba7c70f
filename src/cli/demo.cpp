/*
 * Plays the program's commands against a sandbox marketplace that run_demo starts in this process.
 * Depending on the flags it collects a shop by its address and copies it, signs in to a shop and
 * copies that shop's own items, or signs in to two shops and publishes the first into the second.
 * Each step opens its own session, so steps share only the folder, the host settings, and the
 * nicks and rows handed from one to the next. The marketplace is a local of run_demo and so
 * outlives every step.
 */
#include "demo.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "collect_run.h"
#include "copy_run.h"
#include "credential_load.h"
#include "publish_run.h"
#include "session/demo_marketplace.h"
#include "session/session.h"
#include "settings/ini_file.h"
#include "settings/options_file.h"
#include "shop_run.h"
#include "util/file_io.h"
#include "util/gbk_text.h"
#include "util/system.h"
#include "workspace/package_location.h"

namespace corvena::cli {

namespace {

// The sign-in as a browser would make it: the sandbox agrees at once and
// redirects to the program's loopback listener.
int sign_in_demo_shop(const std::string& folder, const DemoMarketplace& market, std::string& nick) {
    // Lives only for the sign-in; later steps name the shop by its nick and work from the same
    // folder.
    Session session({folder, market.host_settings(), {}});
    if (!load_credentials(session)) return 3;
    ShopAccounts accounts = session.shop_accounts();
    std::string message;
    std::unique_ptr<SignIn> sign_in = accounts.begin_sign_in(message);
    if (!sign_in) {
        std::fprintf(stderr, "corvena-cli: %s\n", gbk_to_utf8(message).c_str());
        return 3;
    }
    std::printf("Sign-in address: %s\n", sign_in->address().c_str());
    // Comes between begin_sign_in, which gives the address, and the wait, which needs someone to
    // have opened it.
    market.open_sign_in(sign_in->address());
    const std::optional<SignInReturn> back =
        sign_in->wait_for_redirect(std::chrono::seconds(30), nullptr);
    // With no redirect within 30 seconds, an empty return is passed on, so a timeout and a refused
    // sign-in are both reported through `added`.
    const ShopAccounts::Added added =
        accounts.finish_sign_in(*sign_in, back.value_or(SignInReturn{}));
    if (!added.ok) {
        std::fprintf(stderr, "corvena-cli: %s\n", gbk_to_utf8(added.message).c_str());
        return 3;
    }
    nick = added.shop.nick;
    std::printf("Signed in: %s (user id %s)\n", gbk_to_utf8(nick).c_str(),
                added.shop.user_id.c_str());
    return 0;
}

// Every item of a signed-in demo shop; a failure said on standard error.
OwnShopCollect list_demo_shop(const std::string& folder, const DemoMarketplace& market,
                              const std::string& nick, bool verbose) {
    // The nick is kept in GBK here, while the run functions take it in UTF-8.
    OwnShopCollect listed = run_collect_own_shop(folder, gbk_to_utf8(nick), ShopStatus::all,
                                                 verbose, market.host_settings());
    if (listed.exit_code != 0) std::fprintf(stderr, "corvena-cli: %s\n", listed.reason.c_str());
    return listed;
}

// The first seller's shop listed and published into the target seller's
// empty one, both signed in as a browser would.
int publish_demo_shop(const std::string& folder, const DemoMarketplace& market,
                      const std::string& save_path, bool verbose) {
    // The order of the two sign-ins decides the roles: the marketplace agrees for its sellers in
    // turn, so the first nick is the source and the second the target.
    std::string source, target;
    if (const int signed_in = sign_in_demo_shop(folder, market, source); signed_in != 0)
        return signed_in;
    if (const int signed_in = sign_in_demo_shop(folder, market, target); signed_in != 0)
        return signed_in;
    const OwnShopCollect listed = list_demo_shop(folder, market, source, verbose);
    if (listed.exit_code != 0) return listed.exit_code;
    std::printf("Listed %zu items of the shop; publishing them into %s.\n", listed.rows.size(),
                gbk_to_utf8(target).c_str());
    // The demo's items whose price or stock lies outside their SKUs' are
    // fixed as the pre-import check fixes them (自动修正).
    if (!write_ini_value(options_file(folder), "CHECK", "auto_fix", gbk("真"))) {
        std::fprintf(stderr, "corvena-cli: cannot write %s\n", options_file(folder).c_str());
        return 1;
    }
    PublishRun run;
    run.program_directory = folder;
    run.hosts = market.host_settings();
    run.rows = listed.rows;
    run.save_path = save_path;
    run.verbose = verbose;
    run.to_shop = gbk_to_utf8(target);
    run.from_shop = gbk_to_utf8(source);
    return run_publish(run);
}

}  // namespace

// Returns the exit code of the first step that fails, or that of the final run. `publish` is
// tested before `own_shop` throughout, so with both set the demo publishes.
int run_demo(int items, const std::string& home, bool verbose, bool own_shop, bool publish) {
    std::string folder = home;
    // With no home given, each demo gets a new folder of its own; a named one is created if need
    // be and can be used again.
    if (folder.empty()) {
        folder = sys::make_unique_folder("corvena-demo-");
        if (folder.empty()) {
            std::perror("corvena-cli: cannot make the demo folder");
            return 1;
        }
    } else if (const FileResult made = make_folder(folder); !made) {
        std::fprintf(stderr, "corvena-cli: cannot make the folder %s (%s)\n", folder.c_str(),
                     gbk_to_utf8(made.error().cause()).c_str());
        return 1;
    }
    // Makes a relative folder absolute, so the paths built from it do not depend on the current
    // folder: "demo" under /work becomes /work/demo. If the current folder cannot be told, the
    // path stays relative, behind a dot.
    if (!sys::is_absolute_path(folder)) {
        const std::string current = sys::current_folder();
        folder = (current.empty() ? std::string(".") : current) + path_separator + folder;
    }

    // Every shop gets `items` items, so that collecting the first shop
    // gives exactly that many rows.
    DemoMarketplace market(items, publish ? 1 : 0);
    if (publish)
        market.agree_sign_ins_in_turn();
    else if (own_shop)
        market.agree_sign_ins_at_once();
    std::printf("Sandbox marketplace on 127.0.0.1:%d; demo shop %s\n", market.port(),
                market.shop_address(0).c_str());

    // Filled once for all three ways; publishing takes only the save path from it, and the other
    // two add their rows before run_copy.
    CopyRun run;
    run.program_directory = folder;
    run.hosts = market.host_settings();
    run.verbose = verbose;
    run.download_description = true;
    run.save_path = utf8_to_gbk(folder + path_separator + "package" + path_separator + "demo.csv");
    if (publish) return publish_demo_shop(folder, market, run.save_path, verbose);
    if (own_shop) {
        std::string nick;
        if (const int signed_in = sign_in_demo_shop(folder, market, nick); signed_in != 0)
            return signed_in;
        const OwnShopCollect listed = list_demo_shop(folder, market, nick, verbose);
        if (listed.exit_code != 0) return listed.exit_code;
        std::printf("Listed %zu items of the shop.\n", listed.rows.size());
        run.rows = listed.rows;
        // Makes the copy read the items through the signed-in shop; the collecting way below
        // leaves this empty.
        run.from_shop = gbk_to_utf8(nick);
        return run_copy(run);
    }
    // Goes by the shop's public address, so this way needs no sign-in.
    const CollectResult collected =
        run_collect({folder, CollectionMode::shop, market.shop_address(0), verbose, run.hosts});
    if (collected.exit_code != 0) {
        std::fprintf(stderr, "corvena-cli: %s\n", collected.reason.c_str());
        return collected.exit_code;
    }
    std::printf("Collected %zu items from the shop.\n", collected.rows.size());
    run.rows = collected.rows;
    return run_copy(run);
}

}  // namespace corvena::cli

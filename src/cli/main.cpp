// corvena-cli: the program's jobs without the window.
//   corvena-cli collect --item|--list|--shop ADDRESS [--out LIST.txt] [--home DIR] [--verbose]
//   corvena-cli copy LIST.txt [--out PACKAGE.csv] [--resume] [--merge] [--home DIR] [--verbose]
//   corvena-cli collect --own-shop NICK [--status onsale|inventory|all] [--out LIST.txt]
//   corvena-cli copy LIST.txt --from-shop NICK [...]
//   corvena-cli publish LIST.txt --to-shop NICK [--from-shop NICK] [--dry-run] [--on-shelf]
//               [--update] [--resume] [--out NAME] [--home DIR] [--verbose]
//   corvena-cli sync --to-shop NICK [--from-shop NICK] [--dry-run] [--fields stock|price|all]
//               [--watch MINUTES] [--resume] [--out NAME] [--home DIR] [--verbose]
//   corvena-cli shop add [--no-browser] | shop list | shop remove NICK
//   corvena-cli demo [--items N] [--own-shop | --publish] [--home DIR] [--verbose]
// Exit codes: 0 done, 2 bad arguments or list, 3 no credentials or a shop
// that must sign in again, 4 the package could not be written, 130 stopped.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "collect_run.h"
#include "copy_run.h"
#include "corvena_version.h"
#include "demo.h"
#include "publish_run.h"
#include "session/package_paths.h"
#include "shop_run.h"
#include "sync_run.h"
#include "util/file_io.h"
#include "util/gbk_text.h"
#include "util/system.h"
#include "workspace/list_file.h"

namespace {

using namespace corvena;

// Returns the exit code. When the export fails, the rows decide what is said: with none, the fault
// lies with what was asked for, so 2; with some, the file could not be written, so 4.
int write_list_file(const std::vector<ItemRow>& rows, const std::string& out) {
    const FileOutcome outcome = export_list(rows, out);
    if (!outcome.ok) {
        std::fprintf(stderr, "corvena-cli: %s\n",
                     rows.empty() ? "no item was found" : gbk_to_utf8(outcome.message).c_str());
        return rows.empty() ? 2 : 4;
    }
    std::printf("Collected %zu items into %s\n", rows.size(), out.c_str());
    return 0;
}

// A failed collection returns before the export, so a list file from an earlier run is left as it
// was.
int collect_into_file(const cli::CollectRun& run, const std::string& out) {
    const cli::CollectResult result = cli::run_collect(run);
    if (result.exit_code != 0) {
        std::fprintf(stderr, "corvena-cli: %s\n", result.reason.c_str());
        return result.exit_code;
    }
    return write_list_file(result.rows, out);
}

// The list's rows and the job's save path (OUT, or the list's name with
// .csv, GBK) for a job over a list file; an exit code other than 0 when the
// list cannot be read or the path cannot be used (said on standard error).
int read_job_list(const std::string& list, const std::string& out, std::vector<ItemRow>& rows,
                  std::string& save_path) {
    std::string bytes;
    if (const FileResult read = read_whole_file(list, bytes); !read) {
        std::fprintf(stderr, "corvena-cli: cannot read the list file %s (%s)\n", list.c_str(),
                     gbk_to_utf8(read.error().cause()).c_str());
        return 2;
    }
    std::error_code error;
    const std::string typed = out.empty() ? default_package_path(list) : out;
    // Made absolute with this system's separators, which the save path's rules split at.
    std::string absolute =
        native_string(std::filesystem::absolute(file_system_path(typed), error).make_preferred());
    if (error) absolute = typed;
    // The package path travels as GBK text: a name GBK cannot hold would
    // be written somewhere else, so it is refused before anything is read.
    if (const std::optional<PathRefusal> refused = check_save_path_characters(absolute)) {
        std::fprintf(stderr, "corvena-cli: %s%s\n", gbk_to_utf8(refused->message).c_str(),
                     absolute.c_str());
        return 2;
    }
    const SavePathChoice choice = typed_save_path(utf8_to_gbk(absolute));
    if (!choice.accepted) {
        std::fprintf(stderr, "corvena-cli: %s %s\n", gbk_to_utf8(choice.refusal.message).c_str(),
                     typed.c_str());
        return 2;
    }
    const ListFileRows read = read_list_file_text(bytes);
    // Every line that gives no item is said, so that the total adds up.
    for (int line : read.skipped_lines)
        std::fprintf(stderr,
                     "corvena-cli: %s:%d: not an item line (name||number||price||address)\n",
                     list.c_str(), line);
    if (!read.skipped_lines.empty())
        std::fprintf(stderr, "corvena-cli: %zu lines of %s skipped\n", read.skipped_lines.size(),
                     list.c_str());
    rows = read.rows;
    save_path = choice.save_path;
    return 0;
}

// `run` comes with its flags; the list's rows and the save path are added here.
int copy_list(const std::string& list, const std::string& out, cli::CopyRun run) {
    if (const int refused = read_job_list(list, out, run.rows, run.save_path)) return refused;
    run.list_path = list;
    return cli::run_copy(run);
}

// The same for a publish job: its files are named as the package would be.
int publish_list(const std::string& list, const std::string& out, cli::PublishRun run) {
    // "--out NAME" names the job files: NAME.publish.txt, NAME.log, ...
    const std::string named = out.empty() || out.ends_with(".csv") ? out : out + ".csv";
    if (const int refused = read_job_list(list, named, run.rows, run.save_path)) return refused;
    run.list_path = list;
    return cli::run_publish(run);
}

}  // namespace

int main(int argc, char** argv) {
    sys::use_utf8_console();
    CLI::App app{"Corvena copies Taobao and Tmall items into a data package.", "corvena-cli"};
    app.set_version_flag("--version", "corvena-cli " CORVENA_VERSION);
    app.require_subcommand(1);
    std::string home;
    bool verbose = false;
    auto common = [&](CLI::App* command) {
        command->add_option("--home", home, "program directory (options/ lives there)");
        command->add_flag("--verbose", verbose, "also print the log lines");
    };

    CLI::App* collect = app.add_subcommand(
        "collect", "read an item page, a shop category or a whole shop into an item list file");
    std::string item, list_address, shop, collect_out = "list.txt";
    CLI::Option* item_option = collect->add_option("--item", item, "an item page address");
    CLI::Option* list_option =
        collect->add_option("--list", list_address, "a shop category address");
    CLI::Option* shop_option = collect->add_option("--shop", shop, "a shop's front page address");
    std::string own_shop, status = "onsale";
    CLI::Option* own_shop_option =
        collect->add_option("--own-shop", own_shop,
                            "a signed-in shop's nick: its own item list (corvena-cli shop add)");
    collect
        ->add_option("--status", status,
                     "with --own-shop: onsale (on sale), inventory (in the warehouse) or all")
        ->check(CLI::IsMember({"onsale", "inventory", "all"}))
        ->capture_default_str();
    item_option->excludes(list_option, shop_option, own_shop_option);
    list_option->excludes(shop_option, own_shop_option);
    shop_option->excludes(own_shop_option);
    collect->add_option("--out", collect_out, "the list file to write")->capture_default_str();
    common(collect);

    CLI::App* copy = app.add_subcommand(
        "copy",
        "copy every item of an item list file (name||number||price||address lines) "
        "into a data package");
    std::string list_file, copy_out;
    copy->add_option("LIST", list_file, "the item list file")->required();
    copy->add_option("--out", copy_out, "the package (default: the list's name with .csv)");
    bool resume = false, merge = false;
    copy->add_flag("--resume", resume,
                   "continue the unfinished job whose journal (PACKAGE.journal) is beside the "
                   "package: its items are not read again");
    std::string from_shop;
    copy->add_option("--from-shop", from_shop,
                     "read every item with item.seller.get and this signed-in shop's sign-in "
                     "(its nick)");
    copy->add_flag("--merge", merge,
                   "copy into the existing package: its rows are kept, an item in both takes "
                   "the new row");
    common(copy);

    CLI::App* publish =
        app.add_subcommand("publish",
                           "publish every item of an item list file into a signed-in shop (the "
                           "warehouse, unless --on-shelf); files beside NAME: NAME.publish.txt, "
                           "NAME.log, NAME.failed.txt, NAME.check.txt, NAME.journal");
    std::string publish_list_file, publish_out, to_shop, publish_from;
    bool dry_run = false, on_shelf = false, update = false, publish_resume = false;
    publish->add_option("LIST", publish_list_file, "the item list file")->required();
    publish->add_option("--to-shop", to_shop, "the signed-in shop (nick) to publish into")
        ->required();
    publish->add_option("--from-shop", publish_from,
                        "read the items from this signed-in shop (item.seller.get)");
    publish->add_flag("--dry-run", dry_run,
                      "read calls only: fill and check each item, write nothing into the shop");
    publish->add_flag("--on-shelf", on_shelf, "put the items on sale at once");
    publish->add_flag("--update", update, "edit items the shop holds from an earlier job");
    publish->add_flag("--resume", publish_resume, "continue the job of the journal beside NAME");
    publish->add_option("--out", publish_out,
                        "NAME of the job files (default: the list's folder and name)");
    common(publish);

    CLI::App* sync = app.add_subcommand(
        "sync",
        "bring a signed-in shop's published items in step with their sources (stock, sale "
        "state, prices); files beside NAME: NAME.sync.txt, NAME.log, NAME.failed.txt, "
        "NAME.journal");
    cli::SyncRun sync_run;
    std::string sync_fields = "stock";
    sync->add_option("--to-shop", sync_run.to_shop, "the signed-in shop (nick) to keep in step")
        ->required();
    sync->add_option("--from-shop", sync_run.from_shop,
                     "only the items published from this signed-in shop");
    sync->add_flag("--dry-run", sync_run.options.dry_run,
                   "read and compare only: say what would be written");
    sync->add_option("--fields", sync_fields, "stock (and the sale state), price, or all")
        ->check(CLI::IsMember({"stock", "price", "all"}))
        ->capture_default_str();
    sync->add_option("--watch", sync_run.watch_minutes,
                     "run again every MINUTES until Ctrl-C or SIGTERM")
        ->check(CLI::PositiveNumber);
    sync->add_flag("--resume", sync_run.options.resume,
                   "continue the sync of the journal beside NAME");
    sync->add_option("--out", sync_run.out, "NAME of the job files (default: HOME/sync/USER_ID)");
    common(sync);

    CLI::App* demo = app.add_subcommand(
        "demo", "start the sandbox marketplace in this process and copy one of its shops");
    int items = 20;
    demo->add_option("--items", items, "items in the demo shop")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    bool demo_own_shop = false;
    demo->add_flag("--own-shop", demo_own_shop,
                   "sign the sandbox's first seller in, list that shop's own items and copy "
                   "them with item.seller.get");
    bool demo_publish = false;
    demo->add_flag("--publish", demo_publish,
                   "sign the sandbox's first seller and a second one, whose shop is empty, in, "
                   "and publish the first shop's items into the second")
        ->excludes("--own-shop");
    common(demo);

    CLI::App* shop_command =
        app.add_subcommand("shop", "the owner's signed-in shops (options/shops.ini)");
    shop_command->require_subcommand(1);
    CLI::App* shop_add = shop_command->add_subcommand(
        "add", "sign a shop in through the platform (OAuth) and keep it");
    bool no_browser = false;
    shop_add->add_flag("--no-browser", no_browser, "print the address only; open it yourself");
    common(shop_add);
    CLI::App* shop_list =
        shop_command->add_subcommand("list", "the signed-in shops: nick, user id, expiry");
    common(shop_list);
    CLI::App* shop_remove = shop_command->add_subcommand("remove", "forget a signed-in shop");
    std::string remove_nick;
    shop_remove->add_option("NICK", remove_nick, "the shop's nick")->required();
    common(shop_remove);

    try {
        const std::vector<std::string> arguments = sys::command_line_arguments(argc, argv);
        std::vector<const char*> pointers;
        for (const std::string& argument : arguments)
            pointers.push_back(argument.c_str());
        app.parse(static_cast<int>(pointers.size()), pointers.data());
        if (collect->parsed() && item_option->count() + list_option->count() +
                                         shop_option->count() + own_shop_option->count() !=
                                     1)
            throw CLI::RequiredError("one of --item, --list, --shop or --own-shop");
    } catch (const CLI::ParseError& e) {
        // Help and version go to standard output with 0; mistakes to standard error with 2.
        return app.exit(e) == 0 ? 0 : 2;
    }

    if (demo->parsed()) return cli::run_demo(items, home, verbose, demo_own_shop, demo_publish);
    if (shop_add->parsed()) return cli::run_shop_add(home, no_browser);
    if (shop_list->parsed()) return cli::run_shop_list(home);
    if (shop_remove->parsed()) return cli::run_shop_remove(home, remove_nick);
    if (collect->parsed() && own_shop_option->count()) {
        const ShopStatus which = status == "inventory" ? ShopStatus::inventory
                                 : status == "all"     ? ShopStatus::all
                                                       : ShopStatus::onsale;
        const cli::OwnShopCollect result =
            cli::run_collect_own_shop(home, own_shop, which, verbose);
        if (result.exit_code != 0) {
            std::fprintf(stderr, "corvena-cli: %s\n", result.reason.c_str());
            return result.exit_code;
        }
        return write_list_file(result.rows, collect_out);
    }
    if (collect->parsed()) {
        const CollectionMode mode = item_option->count()   ? CollectionMode::single_item
                                    : list_option->count() ? CollectionMode::category
                                                           : CollectionMode::shop;
        const std::string& address = item_option->count()   ? item
                                     : list_option->count() ? list_address
                                                            : shop;
        return collect_into_file({home, mode, utf8_to_gbk(address), verbose, std::nullopt},
                                 collect_out);
    }
    if (sync->parsed()) {
        sync_run.program_directory = home;
        sync_run.verbose = verbose;
        sync_run.options.fields = sync_fields == "all"     ? SyncFields::all
                                  : sync_fields == "price" ? SyncFields::price
                                                           : SyncFields::stock;
        return cli::run_sync(sync_run);
    }
    if (publish->parsed()) {
        cli::PublishRun run;
        run.program_directory = home;
        run.verbose = verbose;
        run.to_shop = to_shop;
        run.from_shop = publish_from;
        run.options = {dry_run, on_shelf, update, publish_resume};
        return publish_list(publish_list_file, publish_out, std::move(run));
    }
    cli::CopyRun run;
    run.program_directory = home;
    run.verbose = verbose;
    run.resume = resume;
    run.merge = merge;
    run.from_shop = from_shop;
    return copy_list(list_file, copy_out, std::move(run));
}

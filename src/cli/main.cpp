// corvena-cli: the program's jobs without the window.
//   corvena-cli collect --item|--list|--shop ADDRESS [--out LIST.txt] [--home DIR] [--verbose]
//   corvena-cli copy LIST.txt [--out PACKAGE.csv] [--home DIR] [--verbose]
//   corvena-cli demo [--items N] [--home DIR] [--verbose]
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "collect/list_file.h"
#include "collect/list_files.h"
#include "collect_run.h"
#include "copy_run.h"
#include "demo.h"
#include "settings/program_directory.h"
#include "util/file_io.h"
#include "util/gbk_text.h"

namespace {

int usage() {
    std::fputs(
        "usage: corvena-cli collect --item|--list|--shop ADDRESS [--out LIST.txt] [--home DIR]\n"
        "                   [--verbose]\n"
        "       corvena-cli copy LIST.txt [--out PACKAGE.csv] [--home DIR] [--verbose]\n"
        "       corvena-cli demo [--items N] [--home DIR] [--verbose]\n"
        "collect: reads an item page, a shop category or a whole shop into an item\n"
        "      list file (default: list.txt).\n"
        "copy: reads an item list file (name||number||price||address lines), copies\n"
        "      every item into a data package (default: the list's name with .csv).\n"
        "demo: starts the sandbox marketplace and copies N of its items (default 20).\n",
        stderr);
    return 2;
}

int collect_into_file(const corvena::cli::CollectRun& run, const std::string& out) {
    using namespace corvena;
    const cli::CollectResult result = cli::run_collect(run);
    if (result.exit_code != 0) {
        std::fprintf(stderr, "corvena-cli: %s\n", result.reason.c_str());
        return result.exit_code;
    }
    ItemList items;
    items.append_rows(result.rows);
    const FileOutcome outcome = export_list(items, out);
    if (!outcome.ok) {
        std::fprintf(
            stderr, "corvena-cli: %s\n",
            result.rows.empty() ? "no item was found" : gbk_to_utf8(outcome.message).c_str());
        return result.rows.empty() ? 2 : 4;
    }
    std::printf("Collected %zu items into %s\n", result.rows.size(), out.c_str());
    return 0;
}

std::string absolute(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    char* current = ::getcwd(nullptr, 0);
    std::string result = std::string(current ? current : ".") + "/" + path;
    std::free(current);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace corvena;
    if (argc < 2) return usage();
    const std::string command = argv[1];
    std::string list, out, home, items_text = "20", mode, address;
    bool verbose = false;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= argc) return false;
            into = argv[++i];
            return true;
        };
        if (arg == "--verbose") {
            verbose = true;
        } else if (arg == "--out" || arg == "--home" || arg == "--items") {
            if (!value(arg == "--out" ? out : arg == "--home" ? home : items_text)) return usage();
        } else if (command == "collect" &&
                   (arg == "--item" || arg == "--list" || arg == "--shop")) {
            mode = arg == "--item" ? "单品" : arg == "--list" ? "列表" : "店铺";
            if (!value(address)) return usage();
        } else if (command == "copy" && list.empty() && !arg.starts_with("--")) {
            list = arg;
        } else {
            return usage();
        }
    }

    if (command == "demo") {
        const int items = std::atoi(items_text.c_str());
        if (items <= 0) return usage();
        return cli::run_demo(items, home, verbose);
    }
    if (command == "collect") {
        if (mode.empty()) return usage();
        return collect_into_file(
            {home.empty() ? program_directory_from_arguments(argc, argv) : home, gbk(mode),
             utf8_to_gbk(address), verbose},
            out.empty() ? "list.txt" : out);
    }
    if (command != "copy" || list.empty()) return usage();

    std::string bytes;
    if (!read_whole_file(list, bytes)) {
        std::fprintf(stderr, "corvena-cli: cannot read the list file %s\n", list.c_str());
        return 2;
    }
    cli::CopyRun run;
    run.rows = parse_list_text(bytes);
    run.verbose = verbose;
    run.program_directory = home.empty() ? program_directory_from_arguments(argc, argv) : home;
    if (out.empty()) out = list.substr(0, list.rfind('.')) + ".csv";
    run.save_path = utf8_to_gbk(absolute(out));
    return cli::run_copy(run);
}

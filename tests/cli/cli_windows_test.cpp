// The command-line program end to end on Windows: started with
// CreateProcessW and its arguments as wide characters (no shell between),
// with Windows paths: drive letters, backslashes and folder names in Chinese.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sandbox/marketplace.h"
#include "support/temp_folder.h"
#include "util/file_io.h"
#include "util/gbk_text.h"
#include "util/wide_text.h"
#include "workspace/list_file.h"

namespace corvena {
namespace {

struct CliRun {
    // Stays -1 when the program could not be started, so it never passes for an exit with 0.
    int status = -1;
    std::string output;  // standard output and standard error together
};

// Quotes one argument as the C runtime's command-line parser reads it back.
std::wstring quoted(const std::wstring& argument) {
    // Backslashes are only counted until the next character shows whether they stand before a
    // quote, where the parser treats them specially, or are plain separators.
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Before a quote each backslash is doubled and one more escapes the quote: a\"b has one,
        // so three are written. Before another character they stay as they are, as in C:\dir.
        out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(2 * backslashes, L'\\');
    return out + L"\"";
}

// Starts the program, gathers its output until the pipe ends, then waits for its exit code. An
// empty folder leaves it in the test's own current folder. A failed start is reported in the
// result, not by an assertion here.
CliRun run_program(const std::string& program, const std::vector<std::string>& arguments,
                   const std::string& folder) {
    std::wstring line = quoted(sys::utf8_to_wide(program));
    for (const std::string& argument : arguments)
        line += L" " + quoted(sys::utf8_to_wide(argument));

    // TRUE makes both pipe ends inheritable; the read end is taken out again below, so that of the
    // pipe the child gets only the end it writes to.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (!::CreatePipe(&read_end, &write_end, &inherit, 0)) return {};
    ::SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    start.hStdOutput = write_end;
    start.hStdError = write_end;
    PROCESS_INFORMATION process{};
    const std::wstring wide_folder = sys::utf8_to_wide(folder);
    // CreateProcessW may write into the command line, hence the writable line.data(). With no
    // application name it takes the program from the quoted first word. Inheritance must be on for
    // the child to use the pipe.
    const bool started =
        ::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                         folder.empty() ? nullptr : wide_folder.c_str(), &start, &process);
    ::CloseHandle(write_end);
    CliRun run;
    if (started) {
        char buffer[65536];
        DWORD n = 0;
        // Ends when no write end is left open, which is why the parent's own is closed right after
        // the start. Reading comes before the wait: a child that had filled the pipe would block
        // and never exit.
        while (::ReadFile(read_end, buffer, sizeof buffer, &n, nullptr) && n > 0)
            run.output.append(buffer, n);
        ::WaitForSingleObject(process.hProcess, INFINITE);
        DWORD code = 0;
        ::GetExitCodeProcess(process.hProcess, &code);
        // A crash code such as 0xC0000005 comes out negative.
        run.status = static_cast<int>(code);
        ::CloseHandle(process.hProcess);
        ::CloseHandle(process.hThread);
    } else {
        run.output = "could not start " + program;
    }
    ::CloseHandle(read_end);
    return run;
}

CliRun run_cli(const std::vector<std::string>& arguments, const std::string& folder = "") {
    return run_program(CORVENA_CLI, arguments, folder);
}

// Works byte by byte, which suits UTF-8: its multi-byte characters hold no byte in the ASCII
// range.
std::string windows_path(std::string path) {
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

bool is_file(const std::string& path) {
    // False for a missing path and for a folder of that name.
    return std::filesystem::is_regular_file(file_system_path(path));
}

TEST(CliOnWindows, CopiesIntoAChineseFolderGivenWithBackslashes) {
    sandbox::SandboxOptions options;
    options.catalog.items = 6;
    sandbox::Marketplace market(options);
    test::TempFolder temp;
    // The space in the folder name makes the test depend on the quoting as well as on the wide
    // characters.
    const std::string home = windows_path(temp.path()) + "\\店铺 资料";
    ASSERT_TRUE(make_folder(home));
    ASSERT_TRUE(market.write_hosts(home));
    std::vector<ItemRow> rows;
    // Three of the catalog's six items, the count that the summary below must show.
    for (int i = 0; i < 3; ++i) {
        const auto& item = market.catalog().items().at(static_cast<std::size_t>(i));
        rows.push_back({item.title, item.price, market.item_address(i), item.num_iid});
    }
    ASSERT_TRUE(replace_whole_file(home + "\\宝贝.txt", list_text(rows)));

    const CliRun run = run_cli({"copy", home + "\\宝贝.txt", "--home", home});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Copied 3 of 3 items (0 failed)."), std::string::npos) << run.output;
    // No --out is given, so the package, the picture folder and the log take the list's folder and
    // name.
    EXPECT_TRUE(is_file(home + "\\宝贝.csv"));
    EXPECT_TRUE(std::filesystem::is_directory(file_system_path(home + "\\宝贝")));
    std::string log;
    ASSERT_TRUE(read_whole_file(home + "\\宝贝.log", log));
    EXPECT_NE(log.find("文件写成功！"), std::string::npos);  // UTF-8 in the log file
}

TEST(CliOnWindows, ARelativeListInAFolderWithADotGivesItsPackageBesideIt) {
    sandbox::SandboxOptions options;
    options.catalog.items = 4;
    sandbox::Marketplace market(options);
    test::TempFolder temp;
    const std::string home = windows_path(temp.path());
    ASSERT_TRUE(market.write_hosts(home));
    const auto& item = market.catalog().items().at(0);
    ASSERT_TRUE(make_folder(home + "\\shop.v2"));
    ASSERT_TRUE(replace_whole_file(
        home + "\\shop.v2\\items.txt",
        list_text({{item.title, item.price, market.item_address(0), item.num_iid}})));
    // The list path is relative to the child's working folder, the last argument here. Cutting the
    // path at its first dot, the one in shop.v2, would put the package at shop.csv in home.
    const CliRun run = run_cli({"copy", "shop.v2\\items.txt", "--home", home}, home);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(is_file(home + "\\shop.v2\\items.csv")) << run.output;
    EXPECT_TRUE(is_file(home + "\\shop.v2\\items.log"));
}

TEST(CliOnWindows, TheDemoWorksFromAFreshFolder) {
    test::TempFolder temp;
    const std::string folder = windows_path(temp.path()) + "\\演示";
    ASSERT_TRUE(make_folder(folder));
    const CliRun run = run_cli({"demo", "--items", "5"}, folder);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Copied 5 of 5 items (0 failed)."), std::string::npos) << run.output;
    // The demo folder is made in the current folder: the only entry there.
    std::vector<std::filesystem::path> made;
    for (const auto& entry : std::filesystem::directory_iterator(file_system_path(folder)))
        made.push_back(entry.path());
    ASSERT_EQ(made.size(), 1u);
    // Taken from the listing, so the test does not depend on what the demo calls its folder.
    const std::string demo = native_string(made.front());
    std::string package;
    ASSERT_TRUE(read_whole_file(demo + "\\package\\demo.csv", package));
    // Description pictures are written as file:/// addresses with this
    // system's separators: file:///C:\...\package\demo\<folder>\<name>.
    const std::string prefix = "file:///" + utf8_to_gbk(demo) + "\\package\\demo\\";
    EXPECT_NE(package.find(prefix), std::string::npos) << package.substr(0, 2000);
    // A slash right after the demo folder would mean that the address mixes both separators.
    EXPECT_EQ(package.find("file:///" + utf8_to_gbk(demo) + "/"), std::string::npos);
}

// Without --home the program directory is the executable's folder, found
// with GetModuleFileNameW: a folder named in Chinese holds its host settings.
TEST(CliOnWindows, AProgramInAChineseFolderReadsItsSettingsThere) {
    sandbox::SandboxOptions options;
    options.catalog.items = 4;
    sandbox::Marketplace market(options);
    test::TempFolder temp;
    const std::string folder = windows_path(temp.path()) + "\\程序 目录";
    ASSERT_TRUE(make_folder(folder));
    const std::string program = folder + "\\corvena-cli.exe";
    // TRUE makes the copy fail rather than overwrite a file.
    ASSERT_TRUE(::CopyFileW(sys::utf8_to_wide(CORVENA_CLI).c_str(),
                            sys::utf8_to_wide(program).c_str(), TRUE));
    ASSERT_TRUE(market.write_hosts(folder));  // the sandbox's item hosts
    const std::string list = windows_path(temp.path()) + "\\list.txt";
    // The child stays in the test's current folder and the list goes outside the program's folder,
    // so neither leads it to the settings.
    const CliRun run =
        run_program(program, {"collect", "--shop", market.shop_address(0), "--out", list}, "");
    ASSERT_EQ(run.status, 0) << run.output;
    std::string bytes;
    ASSERT_TRUE(read_whole_file(list, bytes));
    // Items are found only with the sandbox's hosts, read from that folder.
    const int first = market.catalog().shops().at(0).items.at(0);
    EXPECT_NE(bytes.find(market.catalog().items().at(static_cast<std::size_t>(first)).num_iid),
              std::string::npos)
        << bytes;
}

}  // namespace
}  // namespace corvena

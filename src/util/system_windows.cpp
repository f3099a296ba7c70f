// The Windows versions of system.h. Paths cross the edge as wide characters
// and are UTF-8 inside (wide_text.h).
#include <windows.h>  // first: shellapi.h builds on it

#include <bcrypt.h>
#include <io.h>
#include <malloc.h>
#include <shellapi.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "system.h"
#include "wide_text.h"

namespace corvena::sys {

std::size_t find_last_byte(std::string_view text, char byte) {
    return text.rfind(byte);
}

std::tm local_time(std::time_t moment) {
    std::tm local{};
    ::localtime_s(&local, &moment);
    return local;
}

std::tm utc_time(std::time_t moment) {
    std::tm utc{};
    ::gmtime_s(&utc, &moment);
    return utc;
}

std::time_t utc_moment(std::tm utc) {
    return ::_mkgmtime(&utc);
}

long long utc_offset_seconds(std::time_t moment) {
    // The local clock's reading taken as UTC, less the moment itself.
    std::tm local = local_time(moment);
    return static_cast<long long>(::_mkgmtime(&local)) - static_cast<long long>(moment);
}

std::string executable_folder() {
    // Long paths are allowed: grow the buffer until the name fits.
    std::vector<wchar_t> name(MAX_PATH);
    while (true) {
        const DWORD n = ::GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (n == 0) return {};
        if (n < name.size()) {
            std::wstring_view path(name.data(), n);
            const std::size_t last = path.find_last_of(L"\\/");
            return last == std::wstring_view::npos ? std::string()
                                                   : wide_to_utf8(path.substr(0, last));
        }
        name.resize(name.size() * 2);
    }
}

std::string current_folder() {
    const DWORD n = ::GetCurrentDirectoryW(0, nullptr);
    if (n == 0) return {};
    std::wstring folder(n, L'\0');
    const DWORD written = ::GetCurrentDirectoryW(n, folder.data());
    folder.resize(written);
    return wide_to_utf8(folder);
}

bool is_absolute_path(std::string_view path) {
    auto separator = [](char c) { return c == '\\' || c == '/'; };
    const bool drive = path.size() >= 3 &&
                       ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
                       path[1] == ':' && separator(path[2]);
    const bool unc = path.size() >= 2 && separator(path[0]) && separator(path[1]);
    return drive || unc;
}

std::string make_unique_folder(const std::string& prefix) {
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    unsigned long long seed =
        ::GetTickCount64() ^ (static_cast<unsigned long long>(::GetCurrentProcessId()) << 32);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix;
        for (int k = 0; k < 6; ++k) {
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            name += letters[(seed >> 33) % (sizeof letters - 1)];
        }
        if (::CreateDirectoryW(utf8_to_wide(name).c_str(), nullptr)) return name;
        if (::GetLastError() != ERROR_ALREADY_EXISTS) return {};
    }
    return {};
}

std::vector<std::string> command_line_arguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!wide) return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i)
        arguments.push_back(wide_to_utf8(wide[i]));
    ::LocalFree(wide);
    return arguments;
}

void use_utf8_console() {
    // The console keeps its code page after the program: the one it had
    // comes back at exit.
    static const UINT previous = ::GetConsoleOutputCP();
    if (previous != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8))
        std::atexit([] { ::SetConsoleOutputCP(previous); });
}

bool standard_error_is_terminal() {
    return ::_isatty(::_fileno(stderr)) != 0;
}

std::string environment(const char* name) {
    const std::wstring wide_name = utf8_to_wide(name);
    const wchar_t* value = ::_wgetenv(wide_name.c_str());
    return value ? wide_to_utf8(value) : std::string();
}

namespace {

std::string known_folder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    std::string folder;
    if (SUCCEEDED(::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path)))
        folder = wide_to_utf8(path);
    ::CoTaskMemFree(path);  // also when the call failed, as its contract asks
    return folder;
}

}  // namespace

std::string roaming_data_folder() {
    return known_folder(FOLDERID_RoamingAppData);
}

std::string documents_folder() {
    return known_folder(FOLDERID_Documents);
}

bool folder_is_writable(const std::string& folder) {
    // Windows keeps who may write in access lists that no mode bit shows:
    // the one sure answer is a file made (and removed on closing) there.
    std::wstring probe = utf8_to_wide(folder);
    if (!probe.empty() && probe.back() != L'\\' && probe.back() != L'/') probe += L'\\';
    static std::atomic<unsigned> probes{0};
    probe += L".corvena-probe-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
             std::to_wstring(++probes);
    const HANDLE file =
        ::CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                      FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    ::CloseHandle(file);
    return true;
}

namespace {

// The process's processors, and the first of them once the window's threads
// are kept there (zero before). The process's own mask stays whole, since a
// thread can never widen beyond it: each thread is bound on its own.
std::atomic<DWORD_PTR> every_processor{0};
std::atomic<DWORD_PTR> first_processor{0};

// The loader calls this in every thread that starts in the process, before
// the thread's own code: a thread started after the binding is bound too,
// as Linux threads inherit it.
void NTAPI thread_started(PVOID, DWORD reason, PVOID) {
    const DWORD_PTR first = first_processor.load();
    if (reason == DLL_THREAD_ATTACH && first != 0)
        ::SetThreadAffinityMask(::GetCurrentThread(), first);
}

}  // namespace

// In the executable's list of thread callbacks (the MinGW run-time's TLS
// directory reads every .CRT$XL* entry between its own).
extern "C" {
__attribute__((section(".CRT$XLC"), used)) PIMAGE_TLS_CALLBACK corvena_thread_started =
    thread_started;
}

void restrict_to_first_processor() {
    DWORD_PTR process = 0, system = 0;
    if (!::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) || process == 0) return;
    every_processor = process;
    first_processor = process & (~process + 1);  // its lowest processor
    // The threads running now, this one among them.
    const HANDLE threads = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (threads == INVALID_HANDLE_VALUE) {
        ::SetThreadAffinityMask(::GetCurrentThread(), first_processor);
        return;
    }
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Thread32First(threads, &entry); more;
         more = ::Thread32Next(threads, &entry)) {
        if (entry.th32OwnerProcessID != ::GetCurrentProcessId()) continue;
        const HANDLE thread = ::OpenThread(THREAD_SET_INFORMATION | THREAD_QUERY_INFORMATION, FALSE,
                                           entry.th32ThreadID);
        if (!thread) continue;
        ::SetThreadAffinityMask(thread, first_processor);
        ::CloseHandle(thread);
    }
    ::CloseHandle(threads);
}

void use_every_processor() {
    const DWORD_PTR every = every_processor.load();
    if (every != 0) ::SetThreadAffinityMask(::GetCurrentThread(), every);
}

void return_free_memory() {
    ::_heapmin();
    // Pages the heap still holds leave the working set until touched again.
    ::SetProcessWorkingSetSize(::GetCurrentProcess(), static_cast<SIZE_T>(-1),
                               static_cast<SIZE_T>(-1));
}

bool open_in_browser(const std::string& command, const std::string& address,
                     [[maybe_unused]] int wait_ms) {
    // The shell's "open" says itself whether a program took the file.
    const std::wstring wide_address = utf8_to_wide(address);
    if (command.empty())
        return reinterpret_cast<INT_PTR>(::ShellExecuteW(nullptr, L"open", wide_address.c_str(),
                                                         nullptr, nullptr, SW_SHOWNORMAL)) > 32;
    std::wstring line = utf8_to_wide(command) + L" \"" + wide_address + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr,
                          nullptr, &startup, &process))
        return false;
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return true;
}

bool secure_random_bytes(unsigned char* bytes, std::size_t size) {
    return size <= 0xFFFFFFFFu &&
           BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, bytes, static_cast<ULONG>(size),
                                            BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}

void keep_secrets_out_of_dumps() {
    // Windows writes no core file of its own; a crash dump is the owner's
    // choice (Windows Error Reporting), which a program cannot refuse.
}

}  // namespace corvena::sys

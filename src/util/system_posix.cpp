#include <fcntl.h>
#include <malloc.h>
#include <openssl/rand.h>
#include <sched.h>
#include <sys/wait.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "system.h"

namespace corvena::sys {

std::size_t find_last_byte(std::string_view text, char byte) {
    const void* last = ::memrchr(text.data(), byte, text.size());
    return last ? static_cast<std::size_t>(static_cast<const char*>(last) - text.data())
                : std::string_view::npos;
}

// The _r call fills this function's own tm, not the static one that localtime shares between
// threads.
std::tm local_time(std::time_t moment) {
    std::tm local{};
    localtime_r(&moment, &local);
    return local;
}

std::tm utc_time(std::time_t moment) {
    std::tm utc{};
    gmtime_r(&moment, &utc);
    return utc;
}

// Taken by value because timegm normalises the fields it is given.
std::time_t utc_moment(std::tm utc) {
    return timegm(&utc);
}

// Positive east of UTC: a clock at UTC+8 gives 28800. Daylight saving in force at that moment is
// included.
long long utc_offset_seconds(std::time_t moment) {
    return local_time(moment).tm_gmtoff;
}

std::string executable_folder() {
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : exe.parent_path().string();
}

std::string current_folder() {
    // With a null buffer glibc allocates the result, so it is freed below; free accepts the null
    // of a failure.
    char* current = ::getcwd(nullptr, 0);
    std::string folder = current ? current : "";
    std::free(current);
    return folder;
}

bool is_absolute_path(std::string_view path) {
    return path.starts_with('/');
}

std::string make_unique_folder(const std::string& prefix) {
    // mkdtemp overwrites the six X's in place, so it needs this writable copy.
    std::string name = prefix + "XXXXXX";
    return ::mkdtemp(name.data()) ? name : std::string();
}

std::vector<std::string> command_line_arguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

void use_utf8_console() {}

bool standard_error_is_terminal() {
    return ::isatty(STDERR_FILENO) != 0;
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string roaming_data_folder() {
    return {};
}

std::string documents_folder() {
    return {};
}

bool folder_is_writable(const std::string& folder) {
    return ::access(folder.c_str(), W_OK) == 0;
}

namespace {

// The processors the process had before it was kept on the first; set once,
// before any thread reads it.
cpu_set_t every_processor;
std::atomic<bool> restricted{false};

}  // namespace

void restrict_to_first_processor() {
    if (!restricted.load() && ::sched_getaffinity(0, sizeof every_processor, &every_processor) == 0)
        restricted = true;
    if (!restricted.load()) return;
    // The first the process may run on: a machine can keep it off processor 0.
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &every_processor)) {
            CPU_SET(cpu, &set);
            break;
        }
    ::sched_setaffinity(0, sizeof set, &set);  // threads started later inherit it
}

void use_every_processor() {
    // On Linux a thread's affinity is its own: only the calling thread widens.
    if (restricted.load()) ::sched_setaffinity(0, sizeof every_processor, &every_processor);
}

void return_free_memory() {
    ::malloc_trim(0);
}

bool open_in_browser(const std::string& command, const std::string& address, int wait_ms) {
    std::vector<std::string> words;
    std::size_t from = 0;
    const std::string line = command.empty() ? std::string("xdg-open") : command;
    while ((from = line.find_first_not_of(" \t", from)) != std::string::npos) {
        const std::size_t end = line.find_first_of(" \t", from);
        words.push_back(line.substr(from, end - from));
        from = end;
    }
    words.push_back(address);
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    // A program that cannot be started is said at once: the pipe's writing
    // end closes with a successful exec, and carries a byte when it fails.
    int failed[2];
    if (::pipe2(failed, O_CLOEXEC) != 0) return false;
    // Started by a child that ends at once, so the browser is never this
    // program's child (no zombie) and outlives it if it must.
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(failed[0]);
        ::close(failed[1]);
        return false;
    }
    if (child == 0) {
        const pid_t browser = ::fork();
        if (browser == 0) {
            ::setsid();
            ::execvp(argv[0], argv.data());
            const char byte = 1;
            [[maybe_unused]] const ssize_t said = ::write(failed[1], &byte, 1);
            ::_exit(127);
        }
        if (browser < 0) ::_exit(1);
        // A program that ends at once says by its status whether it worked.
        for (int waited = 0; waited < wait_ms; waited += 20) {
            int ended = 0;
            if (::waitpid(browser, &ended, WNOHANG) == browser)
                ::_exit(WIFEXITED(ended) && WEXITSTATUS(ended) == 0 ? 0 : 1);
            ::usleep(20000);
        }
        ::_exit(0);
    }
    ::close(failed[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    char byte = 0;
    ssize_t got;
    do {
        got = ::read(failed[0], &byte, 1);
    } while (got < 0 && errno == EINTR);
    ::close(failed[0]);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && got == 0;
}

bool secure_random_bytes(unsigned char* bytes, std::size_t size) {
    return size <= static_cast<std::size_t>(std::numeric_limits<int>::max()) &&
           ::RAND_bytes(bytes, static_cast<int>(size)) == 1;
}

void keep_secrets_out_of_dumps() {
#ifdef __linux__
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
}

}  // namespace corvena::sys

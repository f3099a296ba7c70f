// Helpers of the end-to-end benchmarks: a sandbox marketplace in a child
// process, and this process's CPU time and resident memory.
#pragma once

#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <curl/curl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "web/address.h"

namespace corvena::bench {

// "--items N --latency-ms MS" after the mode, over the given defaults.
struct RunSize {
    int items;
    int latency_ms;
};
inline RunSize run_size(int argc, char** argv, RunSize size) {
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--items") size.items = std::atoi(argv[i + 1]);
        if (arg == "--latency-ms") size.latency_ms = std::atoi(argv[i + 1]);
    }
    return size;
}

struct Sandbox {
    pid_t pid = -1;
    int port = 0;
    int output = -1;  // the rest of what it prints, read when it stops
};

// Starts corvena-sandbox with `flags` and "--write-hosts HOME", and reads its
// port from the first line it prints. With `network_namespace`, the sandbox
// runs in that network namespace (a DelayedLink's far side).
inline Sandbox start_sandbox(std::vector<std::string> flags, const std::string& home,
                             int network_namespace = -1) {
    flags.insert(flags.begin(), CORVENA_SANDBOX);
    flags.push_back("--write-hosts");
    flags.push_back(home);
    int out[2];
    if (::pipe(out) != 0) std::abort();
    Sandbox sandbox;
    sandbox.pid = ::fork();
    if (sandbox.pid == 0) {
        if (network_namespace >= 0 && ::setns(network_namespace, CLONE_NEWNET) != 0)
            std::_Exit(126);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);  // a benchmark that dies takes its sandbox along
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        std::vector<char*> argv;
        for (std::string& flag : flags)
            argv.push_back(flag.data());
        argv.push_back(nullptr);
        ::execv(CORVENA_SANDBOX, argv.data());
        std::_Exit(127);
    }
    ::close(out[1]);
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n')
        line += c;
    sandbox.output = out[0];
    sandbox.port = std::atoi(line.c_str() + line.rfind(':') + 1);
    return sandbox;
}

// Stops the sandbox and gives the rest of what it printed (its counts).
inline std::string stop_sandbox(const Sandbox& sandbox) {
    ::kill(sandbox.pid, SIGTERM);
    std::string rest;
    char buffer[4096];
    for (ssize_t n; (n = ::read(sandbox.output, buffer, sizeof buffer)) > 0;)
        rest.append(buffer, static_cast<std::size_t>(n));
    ::close(sandbox.output);
    ::waitpid(sandbox.pid, nullptr, 0);
    return rest;
}

// A figure of /proc/self/status in kB ("VmRSS:", "VmHWM:").
inline long resident_kb(const char* key) {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    char line[256];
    long kb = 0;
    while (status && std::fgets(line, sizeof line, status))
        if (std::strncmp(line, key, std::strlen(key)) == 0) kb = std::atol(line + std::strlen(key));
    if (status) std::fclose(status);
    return kb;
}

// Sets the peak resident size back to the current one.
inline void reset_peak_resident() {
    if (std::FILE* refs = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", refs);
        std::fclose(refs);
    }
}

// A GET with a fresh libcurl handle, the body kept and dropped: what the
// program's own reads cost without anything the program does with them.
inline std::string plain_get(const std::string& address) {
    CURL* h = curl_easy_init();
    std::string body;
    curl_easy_setopt(h, CURLOPT_URL, escape_spaces(address).c_str());
    curl_easy_setopt(
        h, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* out) {
            static_cast<std::string*>(out)->append(data, size * count);
            return size * count;
        });
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
    curl_easy_perform(h);
    curl_easy_cleanup(h);
    return body;
}

// User and system time of this process so far, in seconds.
inline double cpu_seconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace corvena::bench

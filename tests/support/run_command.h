// Runs a command line through the shell (tests only) and returns its exit
// status and everything it wrote to standard output and standard error.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace corvena::test {

struct CommandResult {
    int status;  // the exit code, or -1 when the command did not exit
    std::string output;
};

inline CommandResult run_command(const std::string& command) {
    std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return {-1, "could not start: " + command};
    std::string output;
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, n);
    const int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

}  // namespace corvena::test

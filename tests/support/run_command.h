// Runs a command line through the shell (tests only) and returns its exit
// status and everything it wrote to standard output and standard error.
#pragma once

#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <cstdio>
#include <string>

namespace corvena::test {

struct CommandResult {
    int status;  // the exit code, or -1 when the command did not exit
    std::string output;
};

#ifdef _WIN32
// cmd.exe reads the line; _pclose gives the exit code itself.
inline std::FILE* open_command(const std::string& line) {
    return ::_popen(line.c_str(), "rb");
}
inline int exit_code(int status) {
    return status;
}
#else
inline std::FILE* open_command(const std::string& line) {
    return ::popen(line.c_str(), "r");
}
inline int exit_code(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
#endif

inline CommandResult run_command(const std::string& command) {
    std::FILE* pipe = open_command(command + " 2>&1");
    if (!pipe) return {-1, "could not start: " + command};
    std::string output;
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, n);
#ifdef _WIN32
    return {exit_code(::_pclose(pipe)), output};
#else
    return {exit_code(::pclose(pipe)), output};
#endif
}

}  // namespace corvena::test

// Runs a command line through the shell (tests only) and returns its exit
// status and everything it and its parts wrote to standard output and
// standard error (both are the one pipe the call reads).
// Each call has a time limit: a command still running when it passes (a
// hang, a child that keeps the output open) is killed with all it started,
// and the test fails naming the command and showing its output so far.
#pragma once

#include <gtest/gtest.h>

#ifdef _WIN32
// Lean: <windows.h> without the old winsock.h, which a later <winsock2.h> refuses.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <chrono>
#include <string>
#include <thread>

#ifndef _WIN32
extern char** environ;
#endif

namespace corvena::test {

struct CommandResult {
    int status;  // the exit code, or -1 when the command did not exit (or was killed)
    std::string output;
};

// Far above what any command of the tests takes on a loaded machine (a
// sanitizer's build runs them many times slower: the publishing round trip
// of 200 items, 10 s here, took 168 s under ThreadSanitizer at a load of
// 34, its publish call alone over 120 s), and below CTest's limit
// of a test (300 s, 600 s with a sanitizer), so that a hang is reported here.
#ifdef CORVENA_SANITIZED
inline constexpr std::chrono::milliseconds command_limit{std::chrono::seconds(480)};
#else
inline constexpr std::chrono::milliseconds command_limit{std::chrono::seconds(120)};
#endif

namespace run_command_detail {

inline CommandResult timed_out(const std::string& command, std::chrono::milliseconds limit,
                               std::string output) {
    ADD_FAILURE() << "still running after " << limit.count() << " ms, killed: " << command
                  << "\noutput so far:\n"
                  << output;
    return {-1, std::move(output)};
}

}  // namespace run_command_detail

#ifdef _WIN32
// cmd.exe reads the line, as with _popen; the command and all it starts run
// in a job object, so that one call ends them all.
inline CommandResult run_command(const std::string& command,
                                 std::chrono::milliseconds limit = command_limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE read_end = nullptr, write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return {-1, "could not start: " + command};
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = write_end;
    startup.hStdError = write_end;
    std::string line = "cmd.exe /c " + command;
    PROCESS_INFORMATION process{};
    HANDLE job = CreateJobObjectA(nullptr, nullptr);
    const bool started =
        job && CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED,
                              nullptr, nullptr, &startup, &process);
    CloseHandle(write_end);
    if (!started) {
        CloseHandle(read_end);
        if (job) CloseHandle(job);
        return {-1, "could not start: " + command};
    }
    const bool in_job = AssignProcessToJobObject(job, process.hProcess);
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);
    std::string output;
    bool expired = false;
    // The pipe is read as it fills (a full pipe would stop the command) until
    // every writer has closed it.
    for (;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(read_end, nullptr, 0, nullptr, &available, nullptr)) break;
        if (available > 0) {
            char buffer[65536];
            DWORD n = 0;
            if (!ReadFile(read_end, buffer, available < sizeof buffer ? available : sizeof buffer,
                          &n, nullptr))
                break;
            output.append(buffer, n);
            continue;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            expired = true;
            break;
        }
        Sleep(5);
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (!expired && WaitForSingleObject(process.hProcess,
                                        static_cast<DWORD>(left.count() > 0 ? left.count() : 0)) !=
                        WAIT_OBJECT_0)
        expired = true;
    DWORD code = 0;
    if (expired) {
        if (!in_job || !TerminateJobObject(job, 1)) TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, INFINITE);
    } else {
        GetExitCodeProcess(process.hProcess, &code);
    }
    CloseHandle(process.hProcess);
    CloseHandle(read_end);
    CloseHandle(job);
    if (expired) return run_command_detail::timed_out(command, limit, std::move(output));
    return {static_cast<int>(code), output};
}
#else
// /bin/sh reads the line, as with popen; the command runs in a process
// group of its own, so that one signal ends it and all it started.
inline CommandResult run_command(const std::string& command,
                                 std::chrono::milliseconds limit = command_limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int pipe_ends[2];
    if (::pipe2(pipe_ends, O_CLOEXEC) != 0) return {-1, "could not start: " + command};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    char sh[] = "sh", dash_c[] = "-c";
    char* argv[] = {sh, dash_c, const_cast<char*>(command.c_str()), nullptr};
    pid_t child = -1;
    const int spawned = ::posix_spawn(&child, "/bin/sh", &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(pipe_ends[1]);
    if (spawned != 0) {
        ::close(pipe_ends[0]);
        return {-1, "could not start: " + command};
    }
    const auto left_ms = [&] {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        return left.count() > 0 ? static_cast<int>(left.count()) : 0;
    };
    std::string output;
    bool expired = false;
    // Read until every writer has closed the pipe (a full pipe would stop the command).
    for (;;) {
        pollfd readable{pipe_ends[0], POLLIN, 0};
        const int ready = ::poll(&readable, 1, left_ms());
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) {
            expired = true;
            break;
        }
        char buffer[65536];
        const ssize_t n = ::read(pipe_ends[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipe_ends[0]);
    int status = 0;
    // The shell may still run with its output closed.
    while (!expired) {
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child) break;
        if (done < 0 && errno != EINTR) return {-1, output};
        if (left_ms() == 0) {
            expired = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (expired) {
        ::kill(-child, SIGKILL);
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        return run_command_detail::timed_out(command, limit, std::move(output));
    }
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}
#endif

}  // namespace corvena::test

// The few calls this program makes to the operating system itself, in one
// place: the rest of the core never asks which system it runs on. The POSIX
// versions are in system_posix.cpp; a Windows build puts its own beside them.
#pragma once

#include <cstddef>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace corvena::sys {

// Position of the last `byte` in `text`, or npos; fast on long texts.
std::size_t find_last_byte(std::string_view text, char byte);

// A moment broken down on the local clock, and in UTC.
std::tm local_time(std::time_t moment);
std::tm utc_time(std::time_t moment);
// The moment of a UTC reading (the inverse of utc_time).
std::time_t utc_moment(std::tm utc);
// How far the local clock is ahead of UTC at that moment, in seconds.
long long utc_offset_seconds(std::time_t moment);

// The folder of the running executable (a native path: UTF-8), or "" when
// the system cannot say.
std::string executable_folder();

// The current folder (native path), or "" when the system cannot say.
std::string current_folder();

// True for a path that does not depend on the current folder: "/..." here,
// "C:\...", "C:/..." or a "\\server\share" name on Windows.
bool is_absolute_path(std::string_view path);

// Makes a new folder "PREFIX" + six characters of its own in the current
// folder; its name, or "" when none could be made.
std::string make_unique_folder(const std::string& prefix);

// The program's arguments as UTF-8 (Windows hands narrow arguments over in
// its own code page; the wide ones are converted here).
std::vector<std::string> command_line_arguments(int argc, char** argv);

// Makes a console show the UTF-8 that the program prints (Windows; nothing
// elsewhere, where terminals take UTF-8 already).
void use_utf8_console();

// True when standard error goes to a terminal (a console on Windows).
bool standard_error_is_terminal();

// The value of an environment variable (UTF-8), or "" when it is not set.
std::string environment(const char* name);

// The folder where the system keeps a user's roaming program data
// (%APPDATA% on Windows), or "" where there is none (POSIX systems, whose
// programs follow the XDG base directories instead) or it cannot say.
std::string roaming_data_folder();

// The user's documents folder (Documents on Windows), or "" where the
// system has none of its own (POSIX systems) or cannot say.
std::string documents_folder();

// True when the current user may create files in the folder.
bool folder_is_writable(const std::string& folder);

// Keeps the calling thread (and the threads started later) on the first
// processor the process may use, as the window program has always run. On
// Windows every thread of the process is kept there, those running now too.
void restrict_to_first_processor();
// Lets the calling thread run on every processor the process had before
// restrict_to_first_processor (nothing when it was never called): for the
// threads that fit pictures, which would otherwise queue on one core.
void use_every_processor();

// Opens an address in a browser and does not wait for it: `command` is a
// program with its arguments, split at blanks (no shell reads it), given
// the address as its last argument; an empty command opens the system's
// browser (xdg-open; the shell's "open" on Windows). False when nothing
// could be started. With `wait_ms`, a program that ends within that time
// with a failure status is a failure too (xdg-open finding no program for a
// file); one still running then is taken as started.
bool open_in_browser(const std::string& command, const std::string& address, int wait_ms = 0);

// Hands freed heap memory back to the system.
void return_free_memory();

// Fills `size` bytes from the system's cryptographic random source (OpenSSL's
// RAND_bytes here; the system's preferred generator on Windows). False, and
// the bytes unusable, when it has none to give.
bool secure_random_bytes(unsigned char* bytes, std::size_t size);

// From now on the process leaves no core dump and cannot be attached to by
// another process of the user (Linux: not dumpable, as password managers
// make themselves while they hold secrets); called once tokens are in
// memory. Nothing where the system has no such switch.
void keep_secrets_out_of_dumps();

}  // namespace corvena::sys

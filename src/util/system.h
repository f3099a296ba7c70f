// The few calls this program makes to the operating system itself, in one
// place: the rest of the core never asks which system it runs on. The POSIX
// versions are in system_posix.cpp; a Windows build puts its own beside them.
#pragma once

#include <cstddef>
#include <ctime>
#include <string>
#include <string_view>

namespace corvena::sys {

// Position of the last `byte` in `text`, or npos; fast on long texts.
std::size_t find_last_byte(std::string_view text, char byte);

// A moment broken down on the local clock, and in UTC.
std::tm local_time(std::time_t moment);
std::tm utc_time(std::time_t moment);

// The folder of the running executable, or "" when the system cannot say.
std::string executable_folder();

// True when the current user may create files in the folder.
bool folder_is_writable(const std::string& folder);

// Keeps this process (and the threads it starts later) on the first
// processor, as the window program has always run.
void restrict_to_first_processor();

// Hands freed heap memory back to the system.
void return_free_memory();

}  // namespace corvena::sys

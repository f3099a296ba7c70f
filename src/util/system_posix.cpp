#include <malloc.h>
#include <sched.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "system.h"

namespace corvena::sys {

std::size_t find_last_byte(std::string_view text, char byte) {
    const void* last = ::memrchr(text.data(), byte, text.size());
    return last ? static_cast<std::size_t>(static_cast<const char*>(last) - text.data())
                : std::string_view::npos;
}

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

std::string executable_folder() {
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : exe.parent_path().string();
}

bool folder_is_writable(const std::string& folder) {
    return ::access(folder.c_str(), W_OK) == 0;
}

void restrict_to_first_processor() {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(0, &set);
    ::sched_setaffinity(0, sizeof set, &set);  // threads started later inherit it
}

void return_free_memory() {
    ::malloc_trim(0);
}

}  // namespace corvena::sys

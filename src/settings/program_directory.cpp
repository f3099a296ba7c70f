#include "program_directory.h"

#include <filesystem>
#include <string_view>

namespace corvena {

std::string program_directory_from_arguments(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--home" && i + 1 < argc) return argv[i + 1];
        if (arg.starts_with("--home=")) return std::string(arg.substr(7));
    }
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::filesystem::current_path(error).string();
    return exe.parent_path().string();
}

std::string options_folder(const std::string& program_directory) {
    return program_directory + "/options";
}

}  // namespace corvena

#include "program_directory.h"

#include <filesystem>
#include <string_view>

#include "util/file_io.h"
#include "util/system.h"

namespace corvena {
std::string choose_program_directory(const ProgramDirectoryFacts& facts) {
    if (!facts.home_argument.empty()) return facts.home_argument;
    if (!facts.roaming_data.empty() && !facts.exe_folder.empty()) {
        // Windows programs keep a user's files in the roaming folder; an
        // unzipped copy keeps them beside itself, where a user looks for
        // them, as long as it may write there.
        const bool installed = facts.uninstaller_beside || !facts.exe_folder_writable;
        return installed ? facts.roaming_data + "\\Corvena" : facts.exe_folder;
    }
    // Installed programs sit in PREFIX/bin; that folder may well be writable
    // (root and /usr/bin, a user and ~/.local/bin) and is still no place for
    // options. Builds keep their programs in folders of other names.
    const bool installed =
        !facts.exe_folder_writable || file_system_path(facts.exe_folder).filename() == "bin";
    if (!installed || facts.exe_folder.empty()) return facts.exe_folder;
    // A relative $XDG_DATA_HOME is invalid and ignored, as the base directory rules say.
    if (sys::is_absolute_path(facts.xdg_data_home)) return facts.xdg_data_home + "/corvena";
    if (!facts.home.empty()) return facts.home + "/.local/share/corvena";
    return facts.exe_folder;
}

std::string program_directory_from_arguments(int argc, const char* const* argv) {
    ProgramDirectoryFacts facts;
    for (int i = 1; i < argc && facts.home_argument.empty(); ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--home" && i + 1 < argc) facts.home_argument = argv[i + 1];
        if (arg.starts_with("--home=")) facts.home_argument = arg.substr(7);
    }
    if (!facts.home_argument.empty()) return facts.home_argument;

    facts.exe_folder = sys::executable_folder();
    if (facts.exe_folder.empty()) return sys::current_folder();
    facts.exe_folder_writable = sys::folder_is_writable(facts.exe_folder);
    facts.xdg_data_home = sys::environment("XDG_DATA_HOME");
    facts.home = sys::environment("HOME");
    facts.roaming_data = sys::roaming_data_folder();
    std::error_code error;
    facts.uninstaller_beside =
        !facts.roaming_data.empty() &&
        std::filesystem::is_regular_file(
            file_system_path(facts.exe_folder + "/" + setup_uninstaller_name), error);
    const std::string folder = choose_program_directory(facts);
    if (folder != facts.exe_folder)
        std::filesystem::create_directories(file_system_path(folder), error);
    return folder;
}

std::string choose_packages_folder(const std::string& program_directory,
                                   const std::string& roaming_data, const std::string& documents) {
    if (roaming_data.empty() || documents.empty() ||
        program_directory != roaming_data + "\\Corvena")
        return program_directory;
    return documents + "\\Corvena";
}

std::string packages_folder(const std::string& program_directory) {
    const std::string folder = choose_packages_folder(program_directory, sys::roaming_data_folder(),
                                                      sys::documents_folder());
    if (folder != program_directory) {
        std::error_code error;
        std::filesystem::create_directories(file_system_path(folder), error);
    }
    return folder;
}

std::string options_folder(const std::string& program_directory) {
    return program_directory + "/options";
}

}  // namespace corvena

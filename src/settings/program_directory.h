// The program directory: where the options, the host settings, the default
// save path and the spreadsheet view live. The options files live below it.
#pragma once

#include <string>

namespace corvena {

// Looks for "--home DIR" or "--home=DIR" among the arguments; without it the
// executable's folder, or, for an installed program, the per-user data
// folder, created on the spot.
std::string program_directory_from_arguments(int argc, const char* const* argv);

// What decides the program directory; texts are empty when unknown or unset.
struct ProgramDirectoryFacts {
    std::string home_argument = {};  // "--home DIR"
    std::string exe_folder = {};
    bool exe_folder_writable = false;
    std::string xdg_data_home = {};   // $XDG_DATA_HOME
    std::string home = {};            // $HOME
    std::string roaming_data = {};    // %APPDATA% (Windows only)
    bool uninstaller_beside = false;  // the setup program's copy (Windows only)
};

// The uninstaller that the Windows setup program puts beside the programs:
// it tells an installed copy from an unzipped one.
inline constexpr const char* setup_uninstaller_name = "uninstall.exe";

// The rule itself, without looking at the system: --home, else
// - on Windows (a roaming data folder is known): %APPDATA%\Corvena for the
//   setup program's copy or one in a folder the user cannot write, else the
//   executable's folder;
// - elsewhere: the executable's folder when it is writable and not an
//   installed "bin", else $XDG_DATA_HOME/corvena, else
//   $HOME/.local/share/corvena.
std::string choose_program_directory(const ProgramDirectoryFacts& facts);

// Where packages go unless the owner chooses: the installed Windows
// program's directory is hidden (%APPDATA%\Corvena), so its packages go to
// the user's Documents\Corvena; any other program directory keeps them.
// `roaming_data` and `documents` are empty where the system has none.
std::string choose_packages_folder(const std::string& program_directory,
                                   const std::string& roaming_data, const std::string& documents);

// choose_packages_folder with the system's folders; a Documents\Corvena it
// chooses is made on the spot, as the program directory is.
std::string packages_folder(const std::string& program_directory);

// "<program directory>/options"
std::string options_folder(const std::string& program_directory);

}  // namespace corvena

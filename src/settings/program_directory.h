// The program directory: where the options, the host settings, the default
// save path and the spreadsheet view live. The options files live below it.
#pragma once

#include <string>

namespace corvena {

// Looks for "--home DIR" or "--home=DIR" among the arguments; without it the
// executable's folder, or, when that folder is not the user's to write (an
// installed program), the per-user data folder, created on the spot.
std::string program_directory_from_arguments(int argc, const char* const* argv);

// What decides the program directory; texts are empty when unknown or unset.
struct ProgramDirectoryFacts {
    std::string home_argument;  // "--home DIR"
    std::string exe_folder;
    bool exe_folder_writable = false;
    std::string xdg_data_home;  // $XDG_DATA_HOME
    std::string home;           // $HOME
};

// The rule itself, without looking at the system: --home, else the executable's
// folder when it is writable and not an installed "bin", else
// $XDG_DATA_HOME/corvena, else $HOME/.local/share/corvena.
std::string choose_program_directory(const ProgramDirectoryFacts& facts);

// "<program directory>/options"
std::string options_folder(const std::string& program_directory);

}  // namespace corvena

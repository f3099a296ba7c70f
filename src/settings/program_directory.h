// The program directory: the folder of the executable, or the folder given
// with "--home DIR". The options files live below it.
#pragma once

#include <string>

namespace corvena {

// Looks for "--home DIR" or "--home=DIR" among the arguments.
std::string program_directory_from_arguments(int argc, const char* const* argv);

// "<program directory>/options"
std::string options_folder(const std::string& program_directory);

}  // namespace corvena

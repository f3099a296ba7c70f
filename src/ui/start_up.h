// Bringing the window program up: the splash window, the credential pool,
// the default save path, the main window with its options and notification
// icon, the memory trim and the processor affinity.
#pragma once

#include <memory>

#include "dialogs.h"
#include "main_window.h"
#include "program_state.h"

namespace corvena::ui {

// The default save path: the program directory + "/csv" + seconds + ".csv"
// (GBK; the directory's own text converted).
std::string default_save_path(const std::string& program_directory, const std::string& seconds);

// Runs the start-up on the window thread. Null when no credential pair could
// be loaded: the failure has been shown and the program should end (code 0).
std::unique_ptr<MainWindow> start_up(ProgramState& state, Dialogs dialogs);

}  // namespace corvena::ui

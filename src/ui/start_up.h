// Bringing the window program up: the splash window, the credential pool,
// the default save path, the main window with its options and notification
// icon, the memory trim and the processor affinity.
#pragma once

#include <memory>

#include "dialogs.h"
#include "main_window.h"
#include "session/session.h"

namespace corvena::ui {

// Runs the start-up on the window thread. Null when no credential pair could
// be loaded: the failure has been shown and the program should end (code 0).
std::unique_ptr<MainWindow> start_up(Session& session, Dialogs dialogs);

}  // namespace corvena::ui

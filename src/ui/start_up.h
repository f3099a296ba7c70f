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
// be loaded: the failure and its cause have been shown with 重试 (read the
// pool again), 演示模式 and 退出. Then `demo_chosen`, when given, says whether
// the operator chose the demo (the caller starts it, as --demo would);
// otherwise the program should end (code 0).
std::unique_ptr<MainWindow> start_up(Session& session, Dialogs dialogs,
                                     bool* demo_chosen = nullptr);

// The start-up's failure message: the pool's failure with its cause, the
// address read, and what each of the three buttons does.
QString credential_failure_message(const Session& session, const CredentialLoad& loaded);

}  // namespace corvena::ui

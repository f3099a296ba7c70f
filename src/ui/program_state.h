// What the window program holds for its whole run: the workspace, the copy
// settings, the credential pool, the host settings and the program directory.
#pragma once

#include <string>

#include "platform/credential_pool.h"
#include "settings/copy_settings.h"
#include "settings/host_settings.h"
#include "workspace/workspace.h"

namespace corvena::ui {

struct ProgramState {
    std::string program_directory;  // the file system's form
    HostSettings hosts;
    CredentialPool pool;
    Workspace workspace;
    SettingsValues settings;
};

}  // namespace corvena::ui

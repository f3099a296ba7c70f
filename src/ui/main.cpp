// corvena: the desktop window.
//   corvena [--home DIR] [--demo]
// --demo starts the sandbox marketplace in this process and points the host
// settings at it, so that every button can be tried offline.
#include <QApplication>
#include <memory>
#include <string>

#include "dialogs.h"
#include "marketplace.h"
#include "session/session.h"
#include "settings/program_directory.h"
#include "start_up.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    corvena::SessionSetup setup;
    setup.program_directory = corvena::program_directory_from_arguments(argc, argv);
    // The demo's hosts are used for this run only; the hosts file stays as it is.
    std::unique_ptr<corvena::sandbox::Marketplace> demo;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) != "--demo") continue;
        demo = std::make_unique<corvena::sandbox::Marketplace>(corvena::sandbox::over_tls());
        setup.hosts = demo->host_settings();
    }
    corvena::Session session(std::move(setup));
    auto window = corvena::ui::start_up(session, corvena::ui::desktop_dialogs());
    if (!window) return 0;
    return app.exec();
}

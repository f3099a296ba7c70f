// corvena: the desktop window.
//   corvena [--home DIR] [--demo] [--quit-after-start]
// --demo starts the sandbox marketplace in this process and points the host
// settings at it, so that every button can be tried offline.
// Without --demo, a start-up whose credential pool cannot be loaded offers
// the demo (演示模式) in its message.
// --quit-after-start ends once the main window is shown (exit 0), or with 1
// when start-up failed (after its message is closed): a check that an
// installed program comes up.
#include <QApplication>
#include <QTimer>
#include <memory>
#include <string>

#include "dialogs.h"
#include "qt_translations.h"
#include "session/demo_marketplace.h"
#include "session/session.h"
#include "settings/program_directory.h"
#include "start_up.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("org.corvena.Corvena"));  // its icon
    // QLocale() is the system's locale until a default is set.
    const auto translations =
        corvena::ui::load_qt_translations(corvena::ui::translation_locale(QLocale()));
    if (translations) QApplication::installTranslator(translations.get());
    const std::string program_directory = corvena::program_directory_from_arguments(argc, argv);
    bool demo_asked = false;
    bool quit_after_start = false;
    for (int i = 1; i < argc; ++i) {
        quit_after_start = quit_after_start || std::string(argv[i]) == "--quit-after-start";
        demo_asked = demo_asked || std::string(argv[i]) == "--demo";
    }
    // The demo's hosts are used for this run only; the hosts file stays as it is.
    std::unique_ptr<corvena::DemoMarketplace> demo;
    std::unique_ptr<corvena::Session> session;
    std::unique_ptr<corvena::ui::MainWindow> window;
    for (;;) {
        corvena::SessionSetup setup;
        setup.program_directory = program_directory;
        if (demo_asked) {
            // One seller more, whose empty shop the demo publishes into.
            demo = std::make_unique<corvena::DemoMarketplace>(0, 1);
            // 我的店铺 offline: the sandbox's first seller agrees as soon as the
            // browser opens the sign-in, which returns to the window's listener;
            // the next sign-in is the publishing target's.
            demo->agree_sign_ins_in_turn();
            setup.hosts = demo->host_settings();
        }
        session = std::make_unique<corvena::Session>(std::move(setup));
        // A start-up that could not load its pool may be answered with the
        // demo (演示模式): the same start-up again, as --demo gives it.
        bool demo_chosen = false;
        window = corvena::ui::start_up(*session, corvena::ui::desktop_dialogs(), &demo_chosen);
        if (window || !demo_chosen || demo_asked) break;
        demo_asked = true;
    }
    if (!window) return quit_after_start ? 1 : 0;
    if (quit_after_start)
        QTimer::singleShot(0, &app, [&] { app.exit(window->isVisible() ? 0 : 1); });
    return app.exec();
}

// Takes the README's screenshots of the window: the four pages, the collect
// page with a collected list and a copy job half done (its progress row),
// and the completion window, drawn on the offscreen platform.
//   corvena_screenshots OUTPUT_FOLDER
// With --windows (the Windows build, on the windows platform): only
// windows.png, the collect page with a collected list as the screen shows
// it, frame and title bar included.
//   corvena_screenshots OUTPUT_FOLDER --windows
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <cstring>

#include "sandbox/marketplace.h"
#include "support/temp_folder.h"
#include "ui/collect_page.h"
#include "ui/main_window.h"
#include "ui/navigation_bar.h"
#include "ui/start_up.h"
#include "util/gbk_text.h"
#include "window_fixture.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const bool on_screen = argc > 2 && std::strcmp(argv[2], "--windows") == 0;
    if (!on_screen) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    using namespace corvena;
    const QString out = QString::fromLocal8Bit(argv[1]);
    sandbox::SandboxOptions options;
    options.catalog.items = 160;
    sandbox::Marketplace market(options);
    test::TempFolder home;
    Session session({home.path(), market.host_settings(), {}});
    test::RecordedDialogs recorded;
    auto window = ui::start_up(session, recorded.dialogs());
    if (!window) return 1;
    auto shot = [&](const char* name) {
        QTest::qWait(50);
        window->grab().save(out + "/" + name + ".png");
    };
    // The README's own pictures are the offscreen ones: a run for windows.png
    // leaves them as they are.
    if (!on_screen) shot("start");
    window->navigation().click(4);
    window->findChild<QLineEdit*>(QStringLiteral("编辑框1"))
        ->setText(QString::fromStdString(market.shop_address(0)));
    window->findChild<QPushButton*>(QStringLiteral("添加到列表"))->click();
    test::wait_until([&] { return session.workspace().items.count() == 40; });
    if (on_screen) {
        QTest::qWait(500);  // the list's last batch and the window manager's frame
        const QRect frame = window->frameGeometry();
        const QPixmap screen =
            window->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
        return screen.save(out + "/windows.png") ? 0 : 1;
    }
    // The job slowed down, so that it is caught half way.
    market.faults().latency_ms = 120;
    window->findChild<QPushButton*>(QStringLiteral("开始"))->click();
    test::wait_until([&] { return window->collect_page().copy_commands().progress().done >= 20; });
    shot("collect");
    market.faults().latency_ms = 0;
    QWidget* done = nullptr;
    test::wait_until([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QStringLiteral("复制完成") && w->isVisible()) done = w;
        return done != nullptr;
    });
    if (!done) return 1;
    QTest::qWait(50);
    done->grab().save(out + "/completion.png");
    done->close();
    window->navigation().click(5);
    shot("settings");
    window->navigation().click(6);
    shot("help");
    return 0;
}

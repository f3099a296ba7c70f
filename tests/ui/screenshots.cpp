// Takes the README's screenshots of the window: the four pages with a
// collected list and a finished job, drawn on the offscreen platform.
//   corvena_screenshots OUTPUT_FOLDER
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "marketplace.h"
#include "support/temp_folder.h"
#include "ui/main_window.h"
#include "ui/navigation_bar.h"
#include "ui/start_up.h"
#include "util/gbk_text.h"
#include "window_fixture.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    qputenv("QT_QPA_PLATFORM", "offscreen");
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
    shot("start");
    window->navigation().click(4);
    window->findChild<QLineEdit*>(QStringLiteral("编辑框1"))
        ->setText(QString::fromStdString(market.shop_address(0)));
    window->findChild<QPushButton*>(QStringLiteral("添加到列表"))->click();
    test::wait_until([&] { return session.workspace().items.count() == 40; });
    window->findChild<QPushButton*>(QStringLiteral("开始"))->click();
    test::wait_until([&] {
        return window->findChild<QPushButton*>(QStringLiteral("开始"))->isEnabled() &&
               session.workspace().log.text().find(corvena::gbk(" 文件写成功！")) !=
                   std::string::npos;
    });
    shot("collect");
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QStringLiteral("复制完成") && w->isVisible()) {
            w->grab().save(out + "/completion.png");
            w->close();
        }
    }
    window->navigation().click(5);
    shot("settings");
    window->navigation().click(6);
    shot("help");
    return 0;
}

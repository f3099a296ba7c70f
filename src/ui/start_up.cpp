#include "start_up.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QStackedWidget>
#include <QThread>
#include <QTimer>
#include <thread>

#include "artwork.h"
#include "collect_page.h"
#include "qt_text.h"
#include "settings_page.h"
#include "util/system.h"

namespace corvena::ui {

namespace {

// No caption; a picture, a status label and a progress bar.
class SplashWindow : public QWidget {
  public:
    SplashWindow() : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint) {
        setObjectName(QStringLiteral("启动窗口"));
        setFixedSize(460, 334);
        auto* picture = new QLabel(this);
        picture->setGeometry(0, 0, 460, 280);
        picture->setPixmap(splash_picture());
        status_ = new QLabel(this);
        status_->setObjectName(QStringLiteral("启动状态"));
        status_->setGeometry(70, 285, 320, 16);
        progress_ = new QProgressBar(this);
        progress_->setGeometry(16, 304, 427, 24);
        progress_->setRange(0, 100);
    }
    void status(const QString& text) { status_->setText(text); }
    void progress(int value) { progress_->setValue(value); }
    int progress() const { return progress_->value(); }

  private:
    QLabel* status_;
    QProgressBar* progress_;
};

// The pool read off the window thread, so that the splash is drawn and its
// bar moves on however slow the server is. Nothing else happens meanwhile:
// there is no main window yet, and the steps after it wait.
CredentialLoad load_while_drawing(Session& session, SplashWindow& splash) {
    CredentialLoad loaded;
    QEventLoop waiting;
    QTimer advance;
    QObject::connect(&advance, &QTimer::timeout, [&splash] {
        if (splash.progress() < 84) splash.progress(splash.progress() + 1);
    });
    advance.start(200);
    std::thread loader([&] {
        loaded = session.load_credentials();
        QMetaObject::invokeMethod(&waiting, &QEventLoop::quit, Qt::QueuedConnection);
    });
    waiting.exec();
    loader.join();
    return loaded;
}

}  // namespace

QString credential_failure_message(const Session& session, const CredentialLoad& loaded) {
    return qt_text(credential_failure_text() + gbk("（") + loaded.reason_text() + gbk("）")) +
           QStringLiteral("\n\n读取的地址：") +
           QString::fromStdString(session.hosts().service_base + "/app3.xml") +
           QStringLiteral(
               "\n软件需要连接网络才能读取预定信息。\n\n"
               "选“重试”，再读取一次；选“演示模式”，不联网试用全部功能"
               "（模拟的店铺和宝贝）；选“退出”，结束程序。");
}

std::unique_ptr<MainWindow> start_up(Session& session, Dialogs dialogs, bool* demo_chosen) {
    if (demo_chosen) *demo_chosen = false;
    SplashWindow splash;
    splash.show();
    splash.status(QStringLiteral("正在连接服务器--"));
    QApplication::processEvents();
    // Every https read will fail: the cause is said before the first one.
    if (!session.ca_file_fault().empty())
        dialogs.message(&splash, QStringLiteral("提示"), qt_text(session.ca_file_fault()));
    splash.progress(25);
    splash.progress(35);
    splash.progress(50);
    splash.status(QStringLiteral("正在加载软件功能模块--"));
    splash.status(QStringLiteral("正在加载预定信息--"));
    splash.progress(65);
    QApplication::processEvents();

    // Without a pool nothing works: the cause is said, and the operator
    // reads again (the network may be back), tries the demo or ends.
    for (;;) {
        const CredentialLoad loaded = load_while_drawing(session, splash);
        if (loaded) break;
        splash.status(qt_text(credential_failure_text()));
        const int choice = dialogs.choose(
            &splash, QStringLiteral("提示"), credential_failure_message(session, loaded),
            {QStringLiteral("重试"), QStringLiteral("演示模式"), QStringLiteral("退出")});
        if (choice == 0) {
            splash.status(QStringLiteral("正在加载预定信息--"));
            splash.progress(65);
            continue;
        }
        if (choice == 1 && demo_chosen) *demo_chosen = true;
        return nullptr;
    }

    // A program directory that GBK cannot hold gives no default save path:
    // the operator chooses one rather than the package going elsewhere.
    if (const std::string fresh = session.fresh_save_path(); !fresh.empty())
        session.workspace().package.set_save_path(fresh);
    else
        session.workspace().log.stamped(gbk("  保存路径含有无法使用的字符：") +
                                        utf8_to_gbk(session.program_directory()) +
                                        gbk("，请选择保存路径\r\n"));
    auto window = std::make_unique<MainWindow>(session, std::move(dialogs));
    splash.progress(85);
    session.load_options();
    window->settings_page().show_values();
    window->put_tray_icon();
    window->pages().setCurrentIndex(0);
    splash.progress(100);
    QApplication::processEvents();  // the full bar is drawn before the pause
    QThread::msleep(300);
    splash.close();
    window->show();
    window->collect_page().offer_unfinished_job();

    // Memory back to the system every three seconds, as long as the window lives.
    auto* trim = new QTimer(window.get());
    QObject::connect(trim, &QTimer::timeout, [] { sys::return_free_memory(); });
    trim->start(3000);
    sys::restrict_to_first_processor();
    return window;
}

}  // namespace corvena::ui

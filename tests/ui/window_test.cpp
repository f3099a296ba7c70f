#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTableView>
#include <QTextBrowser>
#include <QTimer>
#include <atomic>
#include <filesystem>
#include <set>
#include <thread>

#include "imaging/png_codec.h"
#include "settings/banned_words.h"
#include "settings/ini_file.h"
#include "settings/options_file.h"
#include "support/gbk_literal.h"
#include "ui/collect_page.h"
#include "ui/completion_window.h"
#include "ui/dialogs.h"
#include "ui/item_list_model.h"
#include "ui/navigation_bar.h"
#include "ui/progress_row.h"
#include "ui/qt_text.h"
#include "ui/qt_translations.h"
#include "ui/remote_page.h"
#include "ui/settings_page.h"
#include "util/file_io.h"
#include "util/gbk_text.h"
#include "window_fixture.h"
#include "workspace/list_file.h"
#include "workspace/package_location.h"

namespace corvena {
namespace {

using test::gbk;
using test::wait_until;

// Adds nothing to the fixture; it gives these tests their suite name and lets them use the names
// of this namespace directly.
class Window : public test::WindowTest {};

// The visible top-level window of that object name, or null.
QWidget* top_level(const QString& name) {
    // Held in a const list so that the loop does not detach a copy. Hidden windows stay in Qt's
    // list, which is why visibility is tested besides the name.
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* w : windows)
        if (w->objectName() == name && w->isVisible()) return w;
    return nullptr;
}

// Null before a job's completion window is shown and again after it is closed, so tests can wait
// for it to appear and also check that none came up.
QWidget* completion_window() {
    return top_level(QStringLiteral("复制完成"));
}

QString label_text(QWidget* window, const char* name) {
    const auto* label = window->findChild<QLabel*>(QString::fromUtf8(name));
    return label ? label->text() : QStringLiteral("<none>");
}

// Counts paint events of a top-level window and its children while a
// condition holds.
class PaintCounter : public QObject {
  public:
    // The window is given by object name rather than by pointer, because the counter is set up
    // before the splash it watches exists.
    PaintCounter(QString window, std::function<bool()> counting)
        : window_(std::move(window)), counting_(std::move(counting)) {}
    int paints = 0;

  protected:
    // Installed on the application, this sees the events of all widgets of the window thread. The
    // cheap tests come first, so the condition, which searches the splash's children, runs only
    // for paint events of the named window. Returning false lets the event go on to its widget;
    // true would swallow the paint.
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (event->type() == QEvent::Paint && widget && widget->window()->objectName() == window_ &&
            counting_())
            ++paints;
        return false;
    }

  private:
    QString window_;
    std::function<bool()> counting_;
};

// A pool that cannot be loaded is said with its cause and address, and
// answered by 重试 (read again), 演示模式 (the caller starts the demo) or 退出.
TEST(WindowStartUp, APoolThatCannotBeLoadedSaysWhyAndOffersRetryDemoAndExit) {
    sandbox::SandboxOptions options;
    options.catalog.items = 4;
    options.credential_variant = "empty-root";
    sandbox::Marketplace market(options);
    test::TempFolder home;
    const QString address =
        QString::fromStdString(market.host_settings().service_base) + QStringLiteral("/app3.xml");
    for (const int button : {1, 2}) {
        Session session({home.path(), market.host_settings(), {}});
        test::RecordedDialogs recorded;
        recorded.choice = button;
        bool demo_chosen = true;
        EXPECT_EQ(ui::start_up(session, recorded.dialogs(), &demo_chosen), nullptr);
        EXPECT_EQ(demo_chosen, button == 1);
        ASSERT_EQ(recorded.choices.size(), 1u);
        const QString& said = recorded.choices[0];
        EXPECT_TRUE(said.startsWith(
            QStringLiteral("提示|预定信息 加载失败，请重新启动--（不是预定信息文件）")))
            << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("读取的地址：") + address)) << said.toStdString();
    }

    // Each cause in its own words: an HTTP status, no connection.
    sandbox::SandboxOptions served;
    served.catalog.items = 4;
    sandbox::Marketplace failing(served);
    failing.faults().not_found_percent = 100;
    HostSettings closed = failing.host_settings();
    closed.service_base = "http://127.0.0.1:1";
    for (const auto& [hosts, cause] :
         {std::pair{failing.host_settings(), QStringLiteral("（HTTP 状态 404）")},
          std::pair{closed, QStringLiteral("（无法连接")}}) {
        Session session({home.path(), hosts, {}});
        test::RecordedDialogs recorded;
        recorded.choice = 2;
        EXPECT_EQ(ui::start_up(session, recorded.dialogs()), nullptr) << cause.toStdString();
        ASSERT_EQ(recorded.choices.size(), 1u);
        EXPECT_TRUE(recorded.choices[0].contains(cause)) << recorded.choices[0].toStdString();
    }

    // 重试 reads the pool again: once the server answers, the window comes up.
    Session session({home.path(), failing.host_settings(), {}});
    test::RecordedDialogs recorded;
    recorded.choose_next = [&] {
        failing.faults().not_found_percent = 0;
        return 0;
    };
    bool demo_chosen = true;
    auto window = ui::start_up(session, recorded.dialogs(), &demo_chosen);
    ASSERT_TRUE(window);
    EXPECT_FALSE(demo_chosen);
    EXPECT_EQ(recorded.choices.size(), 1u);
    EXPECT_FALSE(session.credentials().empty());
}

TEST(WindowStartUp, TheSplashIsDrawnAndMovesOnWhileTheCredentialsLoad) {
    sandbox::SandboxOptions options;
    options.catalog.items = 4;
    sandbox::Marketplace market(options);
    // Only the credentials route is slowed. With 1200 ms of loading and a probe each 20 ms there
    // is room for about 60 samples, enough to see the bar move even on a busy machine.
    market.faults().on(sandbox::Route::credentials).latency_ms = 1200;
    test::TempFolder home;
    Session session({home.path(), market.host_settings(), {}});
    test::RecordedDialogs recorded;

    // The splash's bar while the pool loads: from 65 (before the load) up to
    // 85 (after it), its label saying so.
    auto loading_value = []() -> int {
        // The splash is looked up anew at each call, since it does not exist before start-up and
        // is gone after it. Both cases give -1, as does a label that shows another step.
        QWidget* splash = top_level(QStringLiteral("启动窗口"));
        if (!splash || splash->findChild<QLabel*>(QStringLiteral("启动状态"))->text() !=
                           QStringLiteral("正在加载预定信息--"))
            return -1;
        const int value = splash->findChild<QProgressBar*>()->value();
        // The range is half open: 65 and 84 count as loading, 85 gives -1 because the load is then
        // over.
        return value >= 65 && value < 85 ? value : -1;
    };
    // A set keeps distinct values, so two entries mean that the bar really moved; many samples of
    // a bar stuck at 65 would leave one entry.
    std::set<int> values;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (loading_value() >= 0) values.insert(loading_value());
    });
    // Started before start_up(), which returns only once the load is over. The timer can fire in
    // between only if start-up keeps the event loop running.
    probe.start(20);
    // Paints once the bar has moved on from where it stood before the load.
    PaintCounter painted(QStringLiteral("启动窗口"), [&] { return loading_value() > 65; });
    // The application object outlives this test, so the filter is taken off again as soon as
    // start-up returns, which also ends the counting before the checks.
    qApp->installEventFilter(&painted);
    auto window = ui::start_up(session, recorded.dialogs());
    qApp->removeEventFilter(&painted);
    ASSERT_TRUE(window);
    // The window thread went on while the pool loaded: the timer fired, the
    // bar moved on and the splash was painted.
    EXPECT_GE(values.size(), 2u);
    EXPECT_GT(painted.paints, 0);
    EXPECT_FALSE(session.credentials().empty());
    EXPECT_EQ(top_level(QStringLiteral("启动窗口")), nullptr);
}

TEST(DesktopDialogs, AChoiceGivesTheButtonClickedAndEscapeTheLast) {
    const ui::Dialogs dialogs = ui::desktop_dialogs();
    const QStringList choices = {QStringLiteral("替换"), QStringLiteral("合并"),
                                 QStringLiteral("取消")};
    // Acts on the box once it shows; past the limit it clicks the first
    // button, so that a box the action leaves open never hangs the test.
    const auto answer = [&](const std::function<void(QMessageBox&)>& act) {
        QTimer poll;
        int polls = 0;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(w);
                if (!box || !box->isVisible()) continue;
                if (++polls == 1)
                    act(*box);
                else if (polls > 200)
                    box->buttons().constFirst()->click();
            }
        });
        poll.start(10);
        return dialogs.choose(nullptr, QStringLiteral("提示"), QStringLiteral("数据包已经存在"),
                              choices);
    };
    const auto click = [](const QString& text) {
        return [text](QMessageBox& box) {
            for (QAbstractButton* button : box.buttons())
                if (button->text() == text) button->click();
        };
    };
    EXPECT_EQ(answer(click(QStringLiteral("替换"))), 0);
    EXPECT_EQ(answer(click(QStringLiteral("合并"))), 1);
    EXPECT_EQ(answer(click(QStringLiteral("取消"))), 2);
    EXPECT_EQ(answer([](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }), 2);
}

// On Linux the desktop's opening says whether a program took the file:
// xdg-open finding none (status 3) or missing is a failure, and the file
// reaches it whole as one argument.
TEST(DesktopDialogs, OpeningAFileFailsWhenNoProgramTakesIt) {
#if !defined(Q_OS_LINUX)
    GTEST_SKIP() << "xdg-open is the Linux desktop's";
#else
    test::TempFolder bin;
    const std::string folder = bin.file("一个 文件夹");
    std::filesystem::create_directories(folder);
    const QByteArray path_before = qgetenv("PATH");
    qputenv("PATH", QByteArray::fromStdString(bin.path()));
    const ui::Dialogs dialogs = ui::desktop_dialogs();
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(folder));
    EXPECT_FALSE(dialogs.open_url(url));  // no xdg-open at all
    const std::string opener = bin.file("xdg-open");
    for (const int status : {3, 0}) {
        ASSERT_TRUE(write_whole_file(opener, "#!/bin/sh\nprintf %s \"$1\" > \"$0.arg\"\nexit " +
                                                 std::to_string(status) + "\n"));
        std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
        EXPECT_EQ(dialogs.open_url(url), status == 0) << status;
        std::string argument;
        EXPECT_TRUE(read_whole_file(opener + ".arg", argument));
        EXPECT_EQ(argument, folder);
    }
    qputenv("PATH", path_before);
#endif
}

// A file dialog opens in the save path's folder, then in the one last
// chosen in; never in the folder the program was started from.
TEST(DesktopDialogs, FileDialogsOpenInTheSavePathsFolderThenTheLastOneUsed) {
    test::TempFolder home;
    const std::string saves = home.file("packages");
    const std::string lists = home.file("lists");
    std::filesystem::create_directories(saves);
    std::filesystem::create_directories(lists);
    ASSERT_TRUE(write_whole_file(lists + "/a.txt", ""));
    const ui::Dialogs dialogs = ui::desktop_dialogs();
    *dialogs.start_folder = [&] { return QString::fromStdString(saves); };
    // Notes the folder of the dialog once it shows, then chooses `file` in it
    // (or cancels); past the limit it cancels, so that no dialog hangs the test.
    const auto choose = [&](const std::string& file, QString& opened_in) {
        QTimer poll;
        int polls = 0;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QFileDialog*>(w);
                if (!dialog || !dialog->isVisible()) continue;
                if (++polls == 1) {
                    opened_in = dialog->directory().absolutePath();
                    if (file.empty()) {
                        dialog->reject();
                    } else {
                        // Typed into the name field as a user would: selectFile leaves
                        // the field alone while it has the focus, which it has once an
                        // earlier dialog of the same program made the window active.
                        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                        ASSERT_NE(name, nullptr);
                        name->setText(QString::fromStdString(file));
                        static_cast<QDialog*>(dialog)->accept();  // its own accept checks the file
                    }
                } else if (polls * 10 > test::wait_limit.count()) {
                    dialog->reject();
                }
            }
        });
        poll.start(10);
        return dialogs.choose_file(nullptr, false, QStringLiteral("宝贝列表文件(*.txt)"),
                                   QStringLiteral("txt"));
    };
    QString first, second;
    EXPECT_EQ(choose(lists + "/a.txt", first), QString::fromStdString(lists + "/a.txt"));
    EXPECT_EQ(first, QString::fromStdString(saves));
    EXPECT_EQ(choose("", second), QString());  // cancelled
    EXPECT_EQ(second, QString::fromStdString(lists));
}

TEST(QtTranslations, DialogsSpeakTheLocalesLanguageAndChineseWithoutOne) {
    // The C locale names no language, so the choice falls back to Chinese; a real locale such as
    // German is kept as it is.
    EXPECT_EQ(ui::translation_locale(QLocale::c()).name(), QStringLiteral("zh_CN"));
    EXPECT_EQ(ui::translation_locale(QLocale(QLocale::German, QLocale::Germany)).name(),
              QStringLiteral("de_DE"));
    const auto translator = ui::load_qt_translations(QLocale(QStringLiteral("zh_CN")));
    ASSERT_TRUE(translator) << "qt6-translations-l10n is not installed";
    // Installed before the dialogs are built, because they fetch their button texts and titles
    // while they are being set up.
    QApplication::installTranslator(translator.get());
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Yes);
    QFileDialog save;
    // A native dialog would take its texts from the desktop; Qt's own dialog takes them from the
    // translator under test.
    save.setOption(QFileDialog::DontUseNativeDialog);
    save.setAcceptMode(QFileDialog::AcceptSave);
    QFileDialog open;
    open.setOption(QFileDialog::DontUseNativeDialog);
    // The texts are copied out while the translator is installed. Removing it sends language
    // change events, after which the widgets may show the untranslated texts again.
    const QStringList seen = {
        box.button(QMessageBox::Ok)->text(), box.button(QMessageBox::Cancel)->text(),
        box.button(QMessageBox::Yes)->text(), save.windowTitle(), open.windowTitle()};
    QApplication::removeTranslator(translator.get());
    // Translator and default locale belong to the whole process. Both are put back before the
    // comparison, so the following tests start from the same state whatever it finds.
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(seen, (QStringList{"确定", "取消", "是(&Y)", "另存为", "打开"}));
}

TEST(ProgressText, CopyJobLines) {
    struct Case {
        CopyCommands::Progress progress;
        qint64 elapsed_ms;
        ui::CopyPhase phase;
        const char* expected;
    } cases[] = {
        {{30, 0, 0},
         5000,
         ui::CopyPhase::running,
         "生成数据包：已完成 0/30，成功 0，失败 0，已用 00:05，预计还需 --:--"},
        {{120, 30, 28},
         60000,
         ui::CopyPhase::running,
         "生成数据包：已完成 30/120，成功 28，失败 2，已用 01:00，预计还需 03:00"},
        {{120, 30, 28, 42},
         60000,
         ui::CopyPhase::running,
         "生成数据包：已完成 30/120，成功 28，失败 2，已用 01:00，预计还需 03:00，"
         "所有应用都被限制调用，等待 42 秒..."},
        {{120, 30, 28},
         60000,
         ui::CopyPhase::paused,
         "生成数据包（已暂停）：已完成 30/120，成功 28，失败 2，已用 01:00"},
        {{120, 120, 118},
         3723000,
         ui::CopyPhase::finished,
         "生成数据包结束：已完成 120/120，成功 118，失败 2，用时 1:02:03"},
        {{120, 120, 118},
         61000,
         ui::CopyPhase::not_written,
         "生成数据包结束：已完成 120/120，成功 118，失败 2，用时 01:01，数据包没有写入"},
        {{120, 30, 28},
         60000,
         ui::CopyPhase::stopped,
         "生成数据包已停止：已完成 30/120，成功 28，失败 2，数据包没有写入；已完成的 28 "
         "个宝贝保存在断点文件中，再次生成数据包时可以继续"},
        {{120, 1, 0},
         60000,
         ui::CopyPhase::stopped,
         "生成数据包已停止：已完成 1/120，成功 0，失败 1，数据包没有写入"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ui::copy_progress_text(c.progress, c.elapsed_ms, c.phase),
                  QString::fromUtf8(c.expected));
    EXPECT_EQ(ui::collection_progress_text(3, 10, 120),
              QStringLiteral("采集中：已读取 3/10 页，找到 120 个宝贝"));
    EXPECT_EQ(ui::collection_progress_text(10, 10, 400),
              QStringLiteral("采集完成：已读取 10/10 页，找到 400 个宝贝"));
}

// The fourth number counts items that lost at least one picture, not the pictures themselves. Such
// items can still be among the succeeded ones, so it is not part of succeeded plus failed.
CopyReport report_of(int total, int succeeded, int failed, int pictures, bool written,
                     const std::string& save_path) {
    CopyReport report;
    report.total = total;
    report.succeeded = succeeded;
    report.failed = failed;
    report.items_with_failed_pictures = pictures;
    report.written = written;
    report.save_path = save_path;
    return report;
}

TEST(CompletionWindow, SaysWhetherThePackageWasWrittenAndOpensItsFolder) {
    test::TempFolder folder;
    // Save paths as the system writes them.
    const std::string shop_csv = folder.path() + path_separator + "shop.csv";
    test::RecordedDialogs recorded;
    ui::Dialogs dialogs = recorded.dialogs();
    const CopyReport written = report_of(10, 9, 1, 0, true, shop_csv);
    ui::CompletionWindow done(written, dialogs);
    EXPECT_EQ(done.windowTitle(), QStringLiteral("复制完成！"));
    EXPECT_EQ(label_text(&done, "完成标题"), QStringLiteral("复制已经完成："));
    EXPECT_EQ(label_text(&done, "成功下载"), QStringLiteral("成功下载： 9"));
    EXPECT_EQ(label_text(&done, "图片写入失败"), QStringLiteral("图片没有写入的宝贝： 0"));
    EXPECT_EQ(label_text(&done, "数据包路径"),
              QStringLiteral("数据包：") + QString::fromStdString(shop_csv));
    EXPECT_EQ(label_text(&done, "检查摘要"), QStringLiteral("导入前检查：没有发现问题"));
    CopyReport checked = written;
    checked.check_findings = 3;
    checked.check_fixes = 1;
    checked.check_file = folder.path() + path_separator + "shop.check.txt";
    ui::CompletionWindow with_findings(checked, dialogs);
    EXPECT_EQ(label_text(&with_findings, "检查摘要"),
              QStringLiteral("导入前检查：发现 3 个问题，已修正 1 个，详见 ") +
                  QString::fromStdString(checked.check_file));
    auto* open = done.findChild<QPushButton*>(QStringLiteral("打开文件夹"));
    ASSERT_TRUE(open && open->isEnabled());
    open->click();
    ASSERT_EQ(recorded.opened.size(), 1u);
    EXPECT_EQ(recorded.opened[0],
              QUrl::fromLocalFile(QString::fromStdString(folder.path() + path_separator)));
    recorded.handler_installed = false;
    open->click();
    EXPECT_TRUE(recorded.messages.back().contains(QStringLiteral("没有找到打开文件夹的程序")));

    const CopyReport lost = report_of(10, 9, 1, 3, false, shop_csv);
    ui::CompletionWindow failed(lost, dialogs);
    EXPECT_EQ(failed.windowTitle(), QStringLiteral("复制结束：数据包没有写入！"));
    EXPECT_EQ(label_text(&failed, "完成标题"), QStringLiteral("复制已经结束，但数据包没有写入："));
    EXPECT_EQ(label_text(&failed, "成功下载"), QStringLiteral("读取成功： 9（没有保存）"));
    EXPECT_EQ(label_text(&failed, "图片写入失败"), QStringLiteral("图片没有写入的宝贝： 3"));
    EXPECT_EQ(label_text(&failed, "写入失败"),
              QStringLiteral("数据包没有写入：") + QString::fromStdString(shop_csv));
    EXPECT_FALSE(done.isModal());

    // A save path whose folder does not exist: nothing to open.
    const CopyReport nowhere = report_of(
        1, 0, 1, 0, false, folder.path() + path_separator + "gone" + path_separator + "shop.csv");
    ui::CompletionWindow missing(nowhere, dialogs);
    EXPECT_FALSE(missing.findChild<QPushButton*>(QStringLiteral("打开文件夹"))->isEnabled());
}

TEST(CompletionWindow, NeverCoversTheNotificationIcon) {
    const QSize size(300, 200);
    // The window keeps 10 pixels from the edges: 1920 - 300 - 10 = 1610 and 1040 - 200 - 10 = 830.
    // An icon in the way pushes it above: 1050 - 200 - 10 = 840. An icon at the top is not in the
    // way, so 870 stays. If there is no room above, as with 200 - 210 = -10, it goes left of the
    // icon instead: 1880 - 300 - 10 = 1570, at the usual height of 50.
    struct Case {
        const char* what;
        QRect available;
        QRect icon;
        QPoint expected;
    } cases[] = {
        {"a panel at the bottom reserves its room",
         {0, 0, 1920, 1040},
         {1880, 1050, 24, 24},
         {1610, 830}},
        {"no notification icon", {0, 0, 1920, 1080}, {}, {1610, 870}},
        {"an icon inside the free area at the bottom",
         {0, 0, 1920, 1080},
         {1880, 1050, 24, 24},
         {1610, 840}},
        {"an icon inside the free area at the top",
         {0, 0, 1920, 1080},
         {1880, 4, 24, 24},
         {1610, 870}},
        {"an icon at the right edge, half way down",
         {0, 0, 1920, 1080},
         {1890, 900, 24, 24},
         {1610, 690}},
        {"a screen too low to go above the icon",
         {0, 0, 1920, 260},
         {1880, 200, 24, 24},
         {1570, 50}},
    };
    for (const Case& c : cases) {
        const QPoint at = ui::CompletionWindow::position(c.available, size, c.icon);
        EXPECT_EQ(at, c.expected) << c.what;
        const QRect placed(at, size);
        // Checked apart from the expected point, so a wrong number in the table cannot hide an
        // overlap. An invalid rectangle stands for no icon and has nothing to cover.
        EXPECT_FALSE(c.icon.isValid() && placed.intersects(c.icon)) << c.what;
        EXPECT_TRUE(c.available.contains(placed)) << c.what;
    }
}

TEST(ItemListModel, ARowAppendedWhileTheModelIsMadeIsShownOnce) {
    // Readers may append while the window makes its model: the model's first
    // rows and the changes it is told of must meet without a gap or overlap.
    for (int attempt = 0; attempt < 50; ++attempt) {
        ItemList items;
        // Written by this thread and read by the reader, hence atomic. The reader goes on while it
        // is true and in any case up to 100 rows, so each attempt has rows that arrive after the
        // wait for 50.
        std::atomic<bool> reading{true};
        std::thread reader([&] {
            for (int i = 0; reading || i < 100; ++i)
                items.append({std::to_string(i), "", "", ""});
        });
        // Spins without sleeping so that the model is made while the reader is in the middle of
        // appending; a pause here would make the race rarer.
        while (items.count() < 50) {
        }
        ui::ItemListModel model(items);
        reading = false;
        // Joined before the flush: afterwards no further row can arrive, and the model's count can
        // be compared with the list's. It also means that a fatal failure below does not leave a
        // running thread behind.
        reader.join();
        model.flush();
        ASSERT_EQ(model.rowCount(), items.count()) << attempt;
        // Row n was appended with the text n, so a row that is missing, doubled or out of order
        // shows up at the first index where it happens, even if the counts agree.
        for (int row = 0; row < model.rowCount(); ++row)
            ASSERT_EQ(model.data(model.index(row, 0), Qt::DisplayRole).toString().toStdString(),
                      std::to_string(row));
    }
}

TEST_F(Window, StartsWithItsOptionsAndTheDefaultSavePath) {
    // The options have to be on disk before start(), since the window fills its boxes from them as
    // it is made.
    ASSERT_TRUE(make_folder(home.path() + "/options"));
    const std::string options = options_file(home.path());
    // The keys cross over: "to3" fills 价格22 and "to2" fills 价格33. Different texts are written to
    // the two so that a straightened mapping would be noticed.
    write_ini_value(options, "REPLACE", "to3", "two");
    write_ini_value(options, "REPLACE", "to2", "three");
    write_ini_value(options, "SAVE", "type", "4");
    start();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Corvena V3.14"));
    EXPECT_EQ(window->statusBar()->currentMessage(), QStringLiteral("版本号：V3.1.4"));
    EXPECT_EQ(window->size(), QSize(703, 618));
    EXPECT_EQ(window->pages().currentIndex(), 0);
    EXPECT_EQ(window->navigation().selected(), 1);
    // The default name holds a number that changes from run to run, so it is matched as a pattern.
    // The folder is escaped because a dot or a backslash in it would otherwise act as pattern
    // syntax.
    const QString save_path = find<QLineEdit>("编辑框3")->text();
    const std::string program_folder = home.path() + path_separator;
    EXPECT_TRUE(QRegularExpression(
                    QStringLiteral("^%1csv\\d+\\.csv$")
                        .arg(QRegularExpression::escape(QString::fromStdString(program_folder))))
                    .match(save_path)
                    .hasMatch())
        << save_path.toStdString();
    EXPECT_EQ(session->workspace().package.package_directory(), program_folder);
    EXPECT_EQ(find<QLineEdit>("价格22")->text(), QStringLiteral("two"));
    EXPECT_EQ(find<QLineEdit>("价格33")->text(), QStringLiteral("three"));
    // Type 4 in the file selects this button and comes back below as the v4 layout, so file,
    // widget and settings are compared at both ends.
    EXPECT_TRUE(find<QRadioButton>("单选框1")->isChecked());
    EXPECT_FALSE(find<QCheckBox>("选择框7")->isEnabled());
    EXPECT_EQ(session->settings().saved_layout(), PackageLayout::v4);
}

TEST_F(Window, NavigationSwitchesPagesModesAndPlaceholders) {
    start();
    ui::NavigationBar& bar = window->navigation();
    QLineEdit* address = find<QLineEdit>("编辑框1");
    // Button numbers and page indexes differ: 1 shows page 0, 2 shows page 1 and 5 shows page 2.
    // Button 2 also sets the collection mode, which decides the label and placeholder of the
    // address box.
    bar.click(2);
    EXPECT_EQ(window->pages().currentIndex(), 1);
    EXPECT_EQ(session->workspace().collection_mode.load(), CollectionMode::single_item);
    EXPECT_EQ(address->text(), QStringLiteral("请输入宝贝地址"));
    EXPECT_EQ(find<QLabel>("透明标签1")->text(), QStringLiteral("宝贝地址："));
    EXPECT_TRUE(find<QLabel>("透明标签14")->text().startsWith(QStringLiteral("【单个模式】")));

    address->setText(QStringLiteral("typed"));
    bar.click(5);  // the settings, and back to the same mode: the text stays
    EXPECT_EQ(window->pages().currentIndex(), 2);
    bar.click(2);
    EXPECT_EQ(address->text(), QStringLiteral("typed"));
    // Here the mode really changes, so the typed text is replaced by the new mode's placeholder,
    // unlike the detour through the settings above.
    bar.click(3);
    EXPECT_EQ(address->text(), QStringLiteral("请输入列表地址"));
    EXPECT_EQ(find<QLabel>("透明标签1")->text(), QStringLiteral("列表地址："));

    // A click takes the placeholder away; leaving the box empty puts it back.
    address->setFocus();
    QTest::mouseClick(address, Qt::LeftButton);
    EXPECT_EQ(address->text(), QString());
    // Sent straight to the box instead of moving the focus away, so the result does not depend on
    // whether the platform made the window active.
    QFocusEvent leave(QEvent::FocusOut);
    QApplication::sendEvent(address, &leave);
    EXPECT_EQ(address->text(), QStringLiteral("请输入列表地址"));

    // "退出系统": asked once, cancelled; a second click on it does nothing.
    bar.click(7);
    bar.click(7);
    EXPECT_EQ(recorded.confirmations, 1);
    EXPECT_EQ(bar.selected(), 7);
    EXPECT_TRUE(recorded.exits.empty());
    // The exit is requested directly because button 7 is still selected and ignores clicks. The
    // recorder only notes the exit code, so the window lives on and button 1 can still be tried.
    recorded.confirm = true;
    window->request_exit();
    EXPECT_EQ(recorded.exits, std::vector<int>{0});
    bar.click(1);
    EXPECT_EQ(window->pages().currentIndex(), 0);
}

TEST_F(Window, SettingsPageSavesTheOptionsFile) {
    start();
    // Filled in before the save, and read back twice: from the settings object, which reflects the
    // boxes without any saving, and after the click from the options file.
    find<QLineEdit>("价格22")->setText(QStringLiteral("新二"));
    find<QLineEdit>("编辑框4")->setText(QStringLiteral("85"));
    find<QCheckBox>("选择框1")->setChecked(true);
    find<QCheckBox>("自动修正")->setChecked(true);
    EXPECT_TRUE(session->settings().get().price_adjust);  // read at the moment of use
    EXPECT_TRUE(session->settings().get().auto_fix);
    EXPECT_EQ(session->settings().get().price_percent, "85");
    click("保存配置");
    EXPECT_EQ(recorded.messages.back(), QStringLiteral("提示|已经保存！"));
    // The file holds GBK text, so the expected words are converted before comparing. Ticked boxes
    // are stored as the word 真 rather than as a number.
    EXPECT_EQ(read_ini_value(options_file(home.path()), "REPLACE", "to3"), gbk("新二"));
    EXPECT_EQ(read_ini_value(options_file(home.path()), "PR_INFO", "p_type"), gbk("真"));
    EXPECT_EQ(read_ini_value(options_file(home.path()), "CHECK", "auto_fix"), gbk("真"));
}

// Changes apply at once but are lost on exit unless saved: leaving the page
// asks once, exiting asks whenever they are unsaved; 保存配置 is in view at
// the window's first size.
TEST_F(Window, UnsavedSettingsAreOfferedForSavingOnLeavingAndOnExit) {
    start();
    window->show();
    window->navigation().click(5);
    QApplication::processEvents();
    auto* save = find<QPushButton>("保存配置");
    const QRect in_window(save->mapTo(window.get(), QPoint(0, 0)), save->size());
    EXPECT_TRUE(window->rect().contains(in_window)) << in_window.y() << " " << window->height();
    EXPECT_FALSE(save->visibleRegion().isEmpty());

    window->navigation().click(1);  // nothing changed: nothing asked
    window->request_exit();
    EXPECT_TRUE(recorded.questions.empty());

    window->navigation().click(5);
    find<QLineEdit>("编辑框4")->setText(QStringLiteral("85"));
    window->navigation().click(1);  // answered no: the change stays for this run
    ASSERT_EQ(recorded.questions.size(), 1u);
    EXPECT_TRUE(
        recorded.questions[0].startsWith(QStringLiteral("提示|配置已经修改，还没有保存。")));
    EXPECT_EQ(session->settings().get().price_percent, "85");
    window->navigation().click(5);
    window->navigation().click(1);  // asked once until a further change
    EXPECT_EQ(recorded.questions.size(), 1u);
    window->request_exit();  // exiting asks again; yes saves
    recorded.answer = true;
    window->request_exit();
    ASSERT_EQ(recorded.questions.size(), 3u);
    EXPECT_EQ(read_ini_value(options_file(home.path()), "PR_INFO", "price"), "85");
    window->request_exit();  // saved: nothing to ask
    EXPECT_EQ(recorded.questions.size(), 3u);
}

TEST_F(Window, PictureGroupChoosesAndPreviewsTheWatermarkAndKeepsBannedWords) {
    start();
    // A red mark; the preview shows it in the chosen corner only.
    Raster red(40, 20, 4);
    for (std::size_t i = 0; i < red.pixels.size(); i += 4)
        red.pixels[i] = 255, red.pixels[i + 3] = 255;
    std::string png;
    ASSERT_TRUE(encode_png(red, png));
    const std::string mark = home.file("mark.png");
    ASSERT_TRUE(write_whole_file(mark, png));
    const QLabel* preview = find<QLabel>("水印预览");
    const QImage before = preview->pixmap().toImage();

    recorded.next_file = QString::fromStdString(mark);
    click("选择水印");
    EXPECT_EQ(find<QLineEdit>("水印图片")->text(), recorded.next_file);
    find<QComboBox>("水印位置")->setCurrentIndex(0);  // 左上
    find<QSpinBox>("水印不透明度")->setValue(100);
    find<QSpinBox>("水印宽度")->setValue(50);
    find<QCheckBox>("主图正方形")->setChecked(true);
    find<QCheckBox>("删去违禁词")->setChecked(true);
    const CopySettings now = session->settings().get();  // read at the moment of use
    EXPECT_EQ(now.pictures.watermark, mark);
    EXPECT_EQ(now.pictures.watermark_place, MarkPlace::top_left);
    EXPECT_EQ(now.pictures.watermark_opacity, 100);
    EXPECT_TRUE(now.pictures.square && now.remove_banned);

    // Squared: the wide sample centred on white, the mark in the corner.
    const QImage after = preview->pixmap().toImage();
    ASSERT_LT(before.height(), before.width());
    ASSERT_EQ(after.size(), QSize(before.width(), before.width()));
    const int side = after.width();
    const int pad = (side - before.height()) / 2;
    EXPECT_EQ(after.pixelColor(side / 10, side / 10), QColor(255, 0, 0));
    EXPECT_EQ(after.pixelColor(side - 5, side - 5), QColor(255, 255, 255));
    EXPECT_EQ(after.pixelColor(side / 2, pad + before.height() / 2),
              before.pixelColor(side / 2, before.height() / 2));

    // The byte limit in MB: a limit of the options kept to the byte while
    // the box shows it, a new one in whole bytes.
    auto* limit = find<QDoubleSpinBox>("图片大小上限");
    ASSERT_NE(limit, nullptr);
    EXPECT_EQ(limit->text(), QStringLiteral("3.00 MB"));
    session->settings().update([](CopySettings& s) { s.pictures.max_bytes = 500000; });
    window->settings_page().show_values();
    EXPECT_EQ(limit->text(), QStringLiteral("0.48 MB"));
    find<QCheckBox>("主图正方形")->setChecked(false);
    EXPECT_EQ(session->settings().get().pictures.max_bytes, 500000);
    limit->setValue(2.5);
    EXPECT_EQ(session->settings().get().pictures.max_bytes, 2621440);
    limit->stepUp();  // by half a MB
    EXPECT_EQ(session->settings().get().pictures.max_bytes, 3145728);
    find<QCheckBox>("主图正方形")->setChecked(true);

    click("保存配置");
    EXPECT_EQ(read_ini_value(options_file(home.path()), "PICTURES", "watermark_place"),
              gbk("左上"));
    EXPECT_EQ(read_ini_value(options_file(home.path()), "PICTURES", "square"), gbk("真"));

    find<QPlainTextEdit>("违禁词")->setPlainText(QStringLiteral("包邮\n  秒杀 \n"));
    click("保存违禁词");
    EXPECT_EQ(recorded.messages.back(), QStringLiteral("提示|违禁词已经保存！"));
    EXPECT_EQ(read_owner_banned_words(home.path()),
              (std::vector<std::string>{gbk("包邮"), gbk("秒杀")}));
    EXPECT_EQ(session->settings().get().banned_words->words().back(), gbk("秒杀"));
}

TEST_F(Window, ListCommandsAndThePopUpMenu) {
    start();
    ItemList& items = session->workspace().items;
    items.append({"A", "1", "http://x/1", "1"});
    items.append({"b", "2", "file:///etc/passwd", "2"});
    items.append({"a", "3", "http://x/3", "3"});
    items.append({"c", "4", "http://x/4", "4"});
    auto& page = window->collect_page();
    // The list is changed directly here, so the model is brought up to date before rows are
    // counted or selected in the view.
    page.model().flush();
    QTableView* list = find<QTableView>("超级列表框1");
    EXPECT_EQ(find<QLabel>("透明标签4")->text(), QStringLiteral("4"));

    QStringList entries;
    for (QAction* action : page.list_menu()->actions())
        entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(entries, (QStringList{"导出宝贝列表", "用IE打开宝贝链接", "用EXCEL打开宝贝列表", "-",
                                    "复制宝贝地址", "复制宝贝名称", "删除选中宝贝", "-"}));

    list->selectRow(1);
    // Web addresses go to the desktop's handler. A list can come from an imported file, so an
    // item's address may name something else, here a local file.
    page.open_item_page();  // not a web address: never opened, and said so
    EXPECT_TRUE(recorded.opened.empty());
    EXPECT_EQ(recorded.messages.back(),
              QStringLiteral("提示|宝贝地址不是网页地址，没有打开：file:///etc/passwd"));
    list->selectRow(3);
    page.open_item_page();
    ASSERT_EQ(recorded.opened.size(), 1u);
    EXPECT_EQ(recorded.opened[0].toString(), QStringLiteral("http://x/4"));
    page.copy_item_name();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("c"));

    // The lower "a" is selected, the upper "A" goes: rows are found by name.
    list->selectRow(2);
    // The search starts at the top and ignores case, so "a" in row 2 finds "A" in row 0. What is
    // left is "b", "a", "c", which is why row 0 is checked for "b".
    page.remove_selected_items();
    EXPECT_EQ(items.cell(0, column_name), "b");
    EXPECT_EQ(items.count(), 3);
    EXPECT_EQ(find<QLabel>("透明标签4")->text(), QStringLiteral("3"));

    // The same name serves the export here and the import below, so the three rows must make the
    // round trip through the file.
    recorded.next_file = QString::fromStdString(home.file("list.txt"));
    page.export_list();
    EXPECT_EQ(recorded.messages.back(), QStringLiteral("提示|宝贝列表已经成功导出！"));
    // Clearing asks first; without this answer the rows would stay and the import would have
    // nothing to prove.
    recorded.answer = true;
    page.clear_list();
    EXPECT_EQ(find<QLabel>("透明标签4")->text(), QStringLiteral("0"));
    page.import_list();
    EXPECT_EQ(recorded.messages.back(), QStringLiteral("温馨提示：|已经成功导入宝贝列表！"));
    EXPECT_EQ(items.count(), 3);
    EXPECT_EQ(find<QLabel>("透明标签4")->text(), QStringLiteral("3"));

    page.fill_sample_address();
    EXPECT_EQ(find<QLineEdit>("编辑框1")->text().toStdString(), market.shop_address(0));
}

TEST_F(Window, CollectAShopAndCopyItThroughTheButtons) {
    start();
    window->navigation().click(4);
    find<QLineEdit>("编辑框1")->setText(QString::fromStdString(market.shop_address(0)));
    const int shop_items = static_cast<int>(market.catalog().shops()[0].items.size());
    click("添加到列表");
    QLabel* count = find<QLabel>("透明标签4");
    ASSERT_TRUE(wait_until([&] { return count->text() == QString::number(shop_items); }));

    // The progress row counts pages read and items found.
    QLabel* progress = find<QLabel>("进度说明");
    QProgressBar* bar = find<QProgressBar>("进度条");
    const int pages = (shop_items + 39) / 40;
    ASSERT_TRUE(
        wait_until([&] { return progress->text().startsWith(QStringLiteral("采集完成")); }));
    EXPECT_EQ(progress->text(), ui::collection_progress_text(pages, pages, shop_items));
    EXPECT_EQ(bar->maximum(), pages);
    EXPECT_EQ(bar->value(), pages);

    // Names are shown as the page meant them: "&amp;" is "&", "&lt;新&gt;" is "<新>".
    int marked = 0;
    for (const ItemRow& row : session->workspace().items.rows()) {
        EXPECT_EQ(row[column_name].find("&amp;"), std::string::npos);
        EXPECT_EQ(row[column_name].find("&lt;"), std::string::npos);
        EXPECT_EQ(row[column_name].find("&apos;"), std::string::npos);
        marked += row[column_name].find_first_of("&<'") != std::string::npos;
    }
    EXPECT_GT(marked, 0);

    const std::size_t lines_before = session->workspace().log.lines().size();
    PackageLocation job;
    job.set_save_path(session->workspace().package.save_path());
    click("开始");
    ASSERT_TRUE(wait_until([&] { return completion_window() != nullptr; }));
    QWidget* done = completion_window();
    EXPECT_EQ(done->windowTitle(), QStringLiteral("复制完成！"));
    EXPECT_EQ(label_text(done, "下载总数"),
              QStringLiteral("下载总数： ") + QString::number(shop_items));
    EXPECT_EQ(label_text(done, "下载失败"), QStringLiteral("下载失败： 0"));
    EXPECT_EQ(label_text(done, "图片写入失败"), QStringLiteral("图片没有写入的宝贝： 0"));
    EXPECT_EQ(label_text(done, "数据包路径"),
              QStringLiteral("数据包：") + QString::fromStdString(native_path(job.save_path())));
    // The check's summary as the log has it: the sandbox's shop has findings.
    const QString summary = label_text(done, "检查摘要");
    EXPECT_TRUE(summary.startsWith(QStringLiteral("导入前检查：发现 "))) << summary.toStdString();
    EXPECT_TRUE(summary.endsWith(QStringLiteral(".check.txt"))) << summary.toStdString();
    const std::vector<std::string> log_lines = session->workspace().log.lines();
    EXPECT_EQ(std::count_if(log_lines.begin(), log_lines.end(),
                            [&](const std::string& line) {
                                return line.find(ui::gbk_text(summary)) != std::string::npos;
                            }),
              1);
    // Its frame, title bar included, 10 pixels in from the screen's corner.
    const QRect free = done->screen()->availableGeometry();
    EXPECT_EQ(done->frameGeometry().bottomRight(), free.bottomRight() - QPoint(10, 10));
    EXPECT_FALSE(done->isModal());
    ASSERT_TRUE(wait_until([&] { return find<QPushButton>("开始")->isEnabled(); }));
    EXPECT_FALSE(find<QPushButton>("暂停按钮")->isEnabled());
    EXPECT_TRUE(std::filesystem::exists(native_path(job.save_path())));
    // The next job would write a package of its own.
    EXPECT_NE(session->workspace().package.save_path(), job.save_path());
    EXPECT_EQ(find<QLineEdit>("编辑框3")->text(),
              ui::qt_text(session->workspace().package.save_path()));
    EXPECT_TRUE(progress->text().startsWith(
        QStringLiteral("生成数据包结束：已完成 %1/%1，成功 %1，失败 0，用时 ").arg(shop_items)))
        << progress->text().toStdString();
    EXPECT_EQ(bar->value(), bar->maximum());
    done->close();

    // The job's log beside the package, as the command line leaves it: every
    // line from the start on, as UTF-8; the collection's lines are not the job's.
    window->collect_page().copy_commands().wait_for_workers();
    const std::vector<std::string> lines = session->workspace().log.lines();
    std::string job_lines;
    for (std::size_t i = lines_before; i < lines.size(); ++i)
        job_lines += lines[i];
    std::string log;
    ASSERT_TRUE(read_whole_file(native_path(job.package_folder() + ".log"), log));
    EXPECT_EQ(log, gbk_to_utf8(job_lines));
    EXPECT_TRUE(log.ends_with("文件写成功！\r\n"));
}

TEST_F(Window, ACaFileOfNoUseIsNamedAtStartUpAndInTheLog) {
    const std::string missing = home.file("proxy-ca.pem");
    start([&](HostSettings& hosts) { hosts.ca_file = missing; });
    // The cause in the system's words.
    const QString prefix =
        QStringLiteral("提示|[hosts] ca_file 无法使用，https 的读取都会失败：CA file ") +
        QString::fromStdString(missing) + QStringLiteral(": cannot be read (");
    ASSERT_FALSE(recorded.messages.empty());
    const QString said = recorded.messages.front();
    EXPECT_TRUE(said.startsWith(prefix) && said.size() > prefix.size() + 1) << said.toStdString();
    EXPECT_NE(session->workspace().log.text().find(ui::gbk_text(said.section('|', 1))),
              std::string::npos);
}

TEST_F(Window, SavePathsThatWouldLoseTheUsersFilesAreRefused) {
    start();
    window->navigation().click(2);
    const auto& item = market.catalog().items().at(0);
    session->workspace().items.append({item.title, item.price, "", item.num_iid});
    const std::string before = session->workspace().package.save_path();

    // A chosen name GBK cannot hold: refused at once, the old path stays.
    recorded.next_file = QString::fromStdString(home.path()) + QStringLiteral("/한국/pkg.csv");
    find<QPushButton>("添加到列表2")->click();
    ASSERT_EQ(recorded.messages.size(), 1u);
    EXPECT_TRUE(recorded.messages.back().contains(QStringLiteral("保存路径含有无法使用的字符")));
    EXPECT_EQ(session->workspace().package.save_path(), before);

    // A chosen name without a base before its first ".": said, and the box emptied.
    recorded.next_file = QString::fromStdString(home.file(".csv"));
    find<QPushButton>("添加到列表2")->click();
    ASSERT_EQ(recorded.messages.size(), 2u);
    EXPECT_EQ(recorded.messages.back(), QStringLiteral("提示|请检查文件名是否正确！"));
    EXPECT_EQ(find<QLineEdit>("编辑框3")->text(), QString());
    recorded.messages.pop_back();

    // A save path that is a folder: the job does not start.
    QLineEdit* box = find<QLineEdit>("编辑框3");
    ASSERT_TRUE(make_folder(home.file("taken.csv")));
    box->setText(QString::fromStdString(home.file("taken.csv")));
    QTest::keyClick(box, Qt::Key_End);  // an edit by hand, as the operator makes it
    QTest::keyClick(box, Qt::Key_Space);
    QTest::keyClick(box, Qt::Key_Backspace);
    click("开始");
    ASSERT_EQ(recorded.messages.size(), 2u);
    EXPECT_TRUE(recorded.messages.back().contains(QStringLiteral("不是普通文件")));
    EXPECT_TRUE(find<QPushButton>("开始")->isEnabled());
    EXPECT_TRUE(market.requests().empty() || market.requests().back().path != "/router/rest");

    // A path typed by hand moves the picture folder with the package.
    box->setText(QString::fromStdString(home.file("typed.csv")));
    QTest::keyClick(box, Qt::Key_Space);
    QTest::keyClick(box, Qt::Key_Backspace);
    EXPECT_EQ(session->workspace().package.package_folder(), home.file("typed"));
}

TEST_F(Window, PauseContinueAndStop) {
    start();
    add_sandbox_items(20);
    sandbox::RouteKnobs& gateway = market.faults().on(sandbox::Route::gateway);
    gateway.answers_before_hold = 1;  // the job cannot end before it is stopped
    click("开始");
    QPushButton* pause = find<QPushButton>("暂停按钮");
    QLabel* progress = find<QLabel>("进度说明");
    ASSERT_TRUE(wait_until([&] { return pause->isEnabled(); }));
    EXPECT_FALSE(find<QPushButton>("开始")->isEnabled());
    CopyCommands& commands = window->collect_page().copy_commands();
    ASSERT_TRUE(wait_until([&] { return commands.progress().succeeded >= 1; }));
    pause->click();
    ASSERT_TRUE(wait_until([&] { return pause->text() == QStringLiteral("继续"); }));
    EXPECT_TRUE(progress->text().startsWith(QStringLiteral("生成数据包（已暂停）：")));

    // "退出系统" while the job runs says what would be lost and what is kept;
    // cancelled, it goes on.
    window->navigation().click(7);
    ASSERT_EQ(recorded.exit_warnings.size(), 1u);
    const QRegularExpressionMatch kept =
        QRegularExpression(QStringLiteral("^正在生成数据包：现在退出，数据包不会写入；已完成的 "
                                          "(\\d+) 个宝贝保存在断点文件中，下次启动后可以继续。$"))
            .match(recorded.exit_warnings[0]);
    ASSERT_TRUE(kept.hasMatch()) << recorded.exit_warnings[0].toStdString();
    EXPECT_GE(kept.captured(1).toInt(), 1);
    EXPECT_TRUE(recorded.exits.empty());

    pause->click();
    ASSERT_TRUE(wait_until([&] { return pause->text() == QStringLiteral("暂停"); }));
    // Stopped while paused: the caption follows the job, not the last click.
    pause->click();
    ASSERT_TRUE(wait_until([&] { return pause->text() == QStringLiteral("继续"); }));
    click("停止按钮");
    gateway.answers_before_hold = -1;
    ASSERT_TRUE(wait_until([&] { return find<QPushButton>("开始")->isEnabled(); }));
    EXPECT_EQ(pause->text(), QStringLiteral("暂停"));
    EXPECT_FALSE(pause->isEnabled());
    window->collect_page().copy_commands().wait_for_workers();
    QApplication::processEvents();
    EXPECT_FALSE(std::filesystem::exists(native_path(session->workspace().package.save_path())));
    EXPECT_EQ(completion_window(), nullptr);
    // The log and the progress row say that the job was stopped and nothing written.
    auto* log = find<QPlainTextEdit>("编辑框2");
    ASSERT_TRUE(wait_until([&] {
        return log->toPlainText().contains(QStringLiteral(" 任务已停止，数据包没有写入！"));
    }));
    EXPECT_TRUE(progress->text().startsWith(QStringLiteral("生成数据包已停止：")));
    const QRegularExpressionMatch stopped =
        QRegularExpression(
            QStringLiteral("成功 (\\d+)，.*，数据包没有写入；已完成的 (\\d+) 个宝贝"))
            .match(progress->text());
    ASSERT_TRUE(stopped.hasMatch()) << progress->text().toStdString();
    EXPECT_EQ(stopped.captured(1), stopped.captured(2));
    window->request_exit();  // nothing runs now: no warning
    EXPECT_EQ(recorded.exit_warnings.back(), QString());
}

TEST_F(Window, ClosingHidesOrAsks) {
    start();
    // The recorder answers no to the exit question by default, so the close is refused and the
    // window stays visible.
    window->close();
    // Offscreen there is no notification area: closing asks instead of hiding.
    EXPECT_EQ(recorded.confirmations, 1);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(Window, AddingKeepsTheFocusInTheAddressBoxAndEnterAdds) {
    start();
    window->navigation().click(2);
    window->activateWindow();
    // Keyboard focus exists only in an active window; before that focusWidget() would be null and
    // the focus checks below would mean nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QLineEdit* address = find<QLineEdit>("编辑框1");
    QLineEdit* save_path = find<QLineEdit>("编辑框3");
    const QString path = save_path->text();
    address->setFocus();
    address->setText(QString::fromStdString(market.item_address(0)));
    // A mouse click gives the button the focus; it must come back to the box.
    QTest::mouseClick(find<QPushButton>("添加到列表"), Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), address);
    EXPECT_FALSE(find<QPushButton>("添加到列表")->isEnabled());  // while the page is read
    ItemList& items = session->workspace().items;
    QPushButton* add = find<QPushButton>("添加到列表");
    // The row arrives before the button is released, so both are awaited; pressing Enter too early
    // would meet the address still being read.
    ASSERT_TRUE(wait_until([&] { return items.count() == 1 && add->isEnabled(); }));
    // Typed into whichever widget has the focus. Had it gone to the save path, the letter would
    // have changed that path, which is why the path is compared with its earlier text.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("x"));
    EXPECT_EQ(save_path->text(), path);
    EXPECT_FALSE(save_path->hasSelectedText());
    EXPECT_TRUE(address->text().endsWith(QStringLiteral("x")));

    address->setText(QString::fromStdString(market.item_address(1)));
    QTest::keyClick(address, Qt::Key_Return);
    ASSERT_TRUE(wait_until([&] { return items.count() == 2; }));
    EXPECT_EQ(items.cell(1, column_id), market.catalog().items()[1].num_iid);
    EXPECT_EQ(QApplication::focusWidget(), address);
}

TEST_F(Window, DeletingManySelectedRowsIsOnePassUnderABusyCursor) {
    start();
    auto& page = window->collect_page();
    ItemList& items = session->workspace().items;
    QTableView* list = find<QTableView>("超级列表框1");
    std::vector<Qt::CursorShape> cursors;
    // Runs while the model is about to change, so it sees the cursor in the middle of the
    // deletion. No override counts as the plain arrow, which the comparison below would reject.
    auto record_cursor = [&] {
        cursors.push_back(QApplication::overrideCursor() ? QApplication::overrideCursor()->shape()
                                                         : Qt::ArrowCursor);
    };
    // The deletion may reach the view as removed rows or as a reset of the model; both signals are
    // watched so that either way is accepted.
    QObject::connect(&page.model(), &QAbstractItemModel::rowsAboutToBeRemoved, record_cursor);
    QObject::connect(&page.model(), &QAbstractItemModel::modelAboutToBeReset, record_cursor);

    // 20,000 rows, each name twice in two letter cases ("item7", "Item7").
    // All but the first row selected: every name is looked up again from the
    // top, so the lone selected "Item0" takes the first row, "item0".
    std::vector<ItemRow> rows;
    for (int i = 0; i < 20000; ++i)
        rows.push_back(
            {(i % 2 ? "Item" : "item") + std::to_string(i / 2), "", "", std::to_string(i)});
    items.append_rows(rows);
    page.model().flush();
    list->selectAll();
    // Leaves 19,999 rows selected. For "item1" and later, both spellings are selected and both
    // rows go. Of the first pair only "Item0" in row 1 is selected, and its search ends at row 0,
    // so row 1 with the id "1" survives.
    list->selectionModel()->select(page.model().index(0, 0),
                                   QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    click("删除");
    ASSERT_EQ(items.count(), 1);
    EXPECT_EQ(items.row(0), (ItemRow{"Item0", "", "", "1"}));
    ASSERT_EQ(page.model().rowCount(), 1);
    EXPECT_EQ(page.model().row_texts(0), items.row(0));
    EXPECT_EQ(find<QLabel>("透明标签4")->text(), QStringLiteral("1"));
    // Needed before the comparison: with no cursor recorded, two empty lists would be equal and
    // the test would pass without having seen anything.
    ASSERT_FALSE(cursors.empty());
    EXPECT_EQ(cursors, std::vector<Qt::CursorShape>(cursors.size(), Qt::WaitCursor));
    // The override has to be taken off again, or the whole program would keep the busy cursor
    // after the deletion.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // Scattered rows (every third of 300): the view shows what the list holds.
    items.clear();
    rows.clear();
    for (int i = 0; i < 300; ++i)
        rows.push_back({"n" + std::to_string(i), "", "", std::to_string(i)});
    items.append_rows(rows);
    page.model().flush();
    QItemSelection every_third;
    // Picks rows 0, 3, 6 up to 297 over all four columns, 100 separate ranges. That leaves 200
    // rows, the first of them "n1".
    for (int i = 0; i < 300; i += 3)
        every_third.select(page.model().index(i, 0), page.model().index(i, 3));
    list->selectionModel()->select(every_third, QItemSelectionModel::ClearAndSelect);
    page.remove_selected_items();
    ASSERT_EQ(items.count(), 200);
    ASSERT_EQ(page.model().rowCount(), 200);
    // Comparing each row finds a view whose count is right but whose rows were removed at shifted
    // positions.
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(page.model().row_texts(i), items.row(i)) << i;
    EXPECT_EQ(items.cell(0, column_name), "n1");
}

TEST_F(Window, RowsAreFoundByTheirStoredBytes) {
    // Names that are not valid GBK (from a list file in another encoding)
    // show as "abc?" alike; the selected one goes, not the other.
    start();
    auto& page = window->collect_page();
    ItemList& items = session->workspace().items;
    items.append({"abc\xff", "", "", "1"});
    items.append({"abc\x81", "", "", "2"});
    page.model().flush();
    QTableView* list = find<QTableView>("超级列表框1");
    // First makes sure that the two names look the same on screen; otherwise the deletion below
    // would not show that the stored bytes decide.
    EXPECT_EQ(page.model().data(page.model().index(1, 0), Qt::DisplayRole).toString(),
              page.model().data(page.model().index(0, 0), Qt::DisplayRole).toString());
    list->selectRow(1);
    page.remove_selected_items();
    ASSERT_EQ(items.count(), 1);
    EXPECT_EQ(items.cell(0, column_id), "1");
}

TEST_F(Window, TheCopyJobShowsItsProgressWhileItRuns) {
    start();
    market.faults().latency_ms = 15;
    // Only the gateway route fails, and only for a share of the requests, so the job yields both
    // kinds of result and both counters move.
    market.faults().on(sandbox::Route::gateway).not_found_percent = 30;  // some items fail
    add_sandbox_items(40);
    QLabel* progress = find<QLabel>("进度说明");
    QProgressBar* bar = find<QProgressBar>("进度条");
    click("开始");
    // Both times must be digits, so a line whose estimate is still --:-- does not match, nor does
    // a paused or finished one.
    const QRegularExpression running(QStringLiteral(
        "^生成数据包：已完成 (\\d+)/40，成功 (\\d+)，失败 (\\d+)，已用 \\d\\d:\\d\\d，预计还需 "
        "\\d\\d:\\d\\d$"));
    QRegularExpressionMatch seen;
    ASSERT_TRUE(wait_until([&] {
        // The match is kept outside the condition, so the numbers checked below come from the very
        // text that ended the wait.
        seen = running.match(progress->text());
        return seen.hasMatch() && seen.captured(1).toInt() >= 5;
    })) << progress->text().toStdString();
    EXPECT_EQ(seen.captured(2).toInt() + seen.captured(3).toInt(), seen.captured(1).toInt());
    EXPECT_EQ(bar->maximum(), 40);
    // Bar, tooltip and label can be compared exactly because no events are processed after the
    // wait returns; a further turn of the event loop could move them on.
    EXPECT_EQ(bar->value(), seen.captured(1).toInt());
    // The notification icon's tooltip: the same, in one line.
    EXPECT_EQ(window->tray_tip(), QStringLiteral("Corvena V3.14 - ") + progress->text());
    EXPECT_FALSE(window->tray_tip().contains(QLatin1Char('\n')));

    ASSERT_TRUE(wait_until([&] { return completion_window() != nullptr; }));
    QWidget* done = completion_window();
    // Skips the four characters of the caption, the colon and the space: from "下载失败： 12" the part
    // from index 6 on is "12".
    const int failed = label_text(done, "下载失败").mid(6).toInt();
    EXPECT_GT(failed, 0);
    EXPECT_TRUE(progress->text().startsWith(
        QStringLiteral("生成数据包结束：已完成 40/40，成功 %1，失败 %2，用时")
            .arg(40 - failed)
            .arg(failed)))
        << progress->text().toStdString();
    EXPECT_EQ(bar->value(), 40);
    // "只保留失败的宝贝" leaves the failed items alone in the list.
    auto* keep = done->findChild<QPushButton*>(QStringLiteral("只保留失败的宝贝"));
    ASSERT_NE(keep, nullptr);
    // The button works on the main window's list although it sits in the completion window, and
    // the progress row then reports how many items were kept.
    keep->click();
    EXPECT_EQ(session->workspace().items.count(), failed);
    EXPECT_EQ(progress->text(), QStringLiteral("列表中只保留了失败的宝贝：%1 个").arg(failed));
}

// A package is never replaced unasked: after a job the window proposes a new
// one, a job into a package that exists asks 替换 / 合并 / 取消, and 只保留失败的宝贝
// cuts the list, sets the job's package back and leaves it as it is, so that
// 合并 tries the failed items again into it.
TEST_F(Window, AnExistingPackageIsReplacedOrMergedIntoOnlyWhenAsked) {
    start();
    add_sandbox_items(3);
    session->workspace().items.append({"missing", "1.00", "", "1"});  // no such item: it fails
    const std::string package = home.file("shop.csv");
    find<QLineEdit>("编辑框3")->setText(QString::fromStdString(package));
    session->workspace().package.set_save_path(package);
    const auto numbers_in_package = [&] {
        std::string bytes;
        EXPECT_TRUE(read_whole_file(package, bytes));
        std::vector<std::string> found;
        for (int i = 0; i < 3; ++i) {
            const std::string& number = market.catalog().items().at(i).num_iid;
            if (bytes.find(number) != std::string::npos) found.push_back(number);
        }
        return found;
    };
    const auto run_job = [&] {
        click("开始");
        EXPECT_TRUE(wait_until([&] { return completion_window() != nullptr; }));
        window->collect_page().copy_commands().wait_for_workers();
    };

    run_job();
    EXPECT_TRUE(recorded.choices.empty());  // nothing was there to replace
    ASSERT_EQ(numbers_in_package().size(), 3u);
    // The next job is proposed a package of its own, in the program directory.
    const std::string proposed = session->workspace().package.save_path();
    EXPECT_NE(proposed, package);
    EXPECT_EQ(proposed.rfind(home.path() + path_separator + "csv", 0), 0u) << proposed;
    EXPECT_EQ(find<QLineEdit>("编辑框3")->text(), QString::fromStdString(proposed));

    QWidget* done = completion_window();
    EXPECT_TRUE(done->findChild<QPushButton*>(QStringLiteral("只保留失败的宝贝"))
                    ->toolTip()
                    .contains(QStringLiteral("数据包不变")));
    recorded.messages.clear();
    done->findChild<QPushButton*>(QStringLiteral("只保留失败的宝贝"))->click();
    ASSERT_EQ(session->workspace().items.count(), 1);
    EXPECT_EQ(session->workspace().package.save_path(), package);
    EXPECT_EQ(find<QLineEdit>("编辑框3")->text(), QString::fromStdString(package));
    ASSERT_EQ(recorded.messages.size(), 1u);
    EXPECT_TRUE(recorded.messages[0].contains(QStringLiteral("数据包没有改动：") +
                                              QString::fromStdString(package)))
        << recorded.messages[0].toStdString();

    // 取消: nothing starts.
    const std::size_t requests = market.requests().size();
    recorded.choice = 2;
    click("开始");
    ASSERT_EQ(recorded.choices.size(), 1u);
    EXPECT_TRUE(recorded.choices[0].contains(QStringLiteral("数据包已经存在：") +
                                             QString::fromStdString(package)));
    EXPECT_EQ(market.requests().size(), requests);
    EXPECT_TRUE(find<QPushButton>("开始")->isEnabled());

    // 合并: the failed item is tried again and the package keeps its rows.
    recorded.choice = 1;
    run_job();
    ASSERT_EQ(recorded.choices.size(), 2u);
    EXPECT_EQ(numbers_in_package().size(), 3u);
    completion_window()->close();

    // 替换: the package holds the new job's items alone.
    session->workspace().items.clear();
    add_sandbox_items(1);
    find<QLineEdit>("编辑框3")->setText(QString::fromStdString(package));
    session->workspace().package.set_save_path(package);
    recorded.choice = 0;
    run_job();
    ASSERT_EQ(recorded.choices.size(), 3u);
    EXPECT_EQ(numbers_in_package(),
              std::vector<std::string>{market.catalog().items().at(0).num_iid});
}

// A stopped job leaves its journal: the next start asks whether to go on,
// and going on does not read the finished items again.
TEST_F(Window, AnUnfinishedJobIsOfferedToContinue) {
    start();
    add_sandbox_items(20);
    sandbox::RouteKnobs& gateway = market.faults().on(sandbox::Route::gateway);
    gateway.answers_before_hold = 3;
    click("开始");
    CopyCommands& commands = window->collect_page().copy_commands();
    ASSERT_TRUE(wait_until([&] {
        return commands.progress().succeeded >= 3 && find<QPushButton>("停止按钮")->isEnabled();
    }));
    click("停止按钮");
    gateway.answers_before_hold = -1;  // the held items end; the job stops short of its list
    ASSERT_TRUE(wait_until([&] { return find<QPushButton>("开始")->isEnabled(); }));
    commands.wait_for_workers();
    ASSERT_TRUE(commands.journal_exists());
    const std::size_t questions = recorded.questions.size();

    recorded.answer = true;
    click("开始");
    ASSERT_EQ(recorded.questions.size(), questions + 1);
    EXPECT_TRUE(
        recorded.questions.back().startsWith(QStringLiteral("提示|继续上次未完成的任务？")));
    ASSERT_TRUE(wait_until([&] { return completion_window() != nullptr; }));
    completion_window()->close();
    EXPECT_NE(session->workspace().log.text().find(gbk(" 个宝贝 上次已经完成，没有重新下载")),
              std::string::npos);
    EXPECT_FALSE(commands.journal_exists());
}

// A job stopped (or ended by an exit) is remembered with its list and save
// path: after a restart it is offered, and yes goes on from its journal; no
// forgets it; a written package forgets it too.
TEST_F(Window, AnUnfinishedJobIsOfferedAgainAfterARestart) {
    start();
    add_sandbox_items(40);
    const std::string package = session->workspace().package.save_path();
    const std::vector<ItemRow> rows = session->workspace().items.rows();
    sandbox::RouteKnobs& gateway = market.faults().on(sandbox::Route::gateway);
    gateway.answers_before_hold = 3;
    click("开始");
    CopyCommands& commands = window->collect_page().copy_commands();
    ASSERT_TRUE(wait_until([&] {
        return commands.progress().succeeded >= 3 && find<QPushButton>("停止按钮")->isEnabled();
    }));
    click("停止按钮");
    gateway.answers_before_hold = -1;
    ASSERT_TRUE(wait_until([&] { return find<QPushButton>("开始")->isEnabled(); }));
    commands.wait_for_workers();

    // 否: nothing is restored, and the next start asks no more.
    const auto restart = [&] {
        window.reset();
        session.reset();
        start();
    };
    recorded.answer = false;
    restart();
    ASSERT_EQ(recorded.questions.size(), 1u);
    EXPECT_TRUE(recorded.questions[0].startsWith(
        QStringLiteral("提示|继续上次未完成的任务？\n\n上次的宝贝列表（40 个宝贝），保存路径：") +
        ui::qt_text(package)))
        << recorded.questions[0].toStdString();
    EXPECT_EQ(session->workspace().items.count(), 0);
    EXPECT_FALSE(std::filesystem::exists(home.file("options/unfinished-job.txt")));
    EXPECT_FALSE(std::filesystem::exists(home.file("options/unfinished-job.path")));
    restart();
    EXPECT_EQ(recorded.questions.size(), 1u);

    // Remembered again by a new start of the same job, then 是 after a restart.
    session->workspace().items.append_rows(rows);
    session->workspace().package.set_save_path(package);
    find<QLineEdit>("编辑框3")->setText(ui::qt_text(package));
    recorded.answer = true;  // the journal's own question: go on
    gateway.answers_before_hold = 2;
    click("开始");
    ASSERT_TRUE(
        wait_until([&] { return find<QPushButton>("停止按钮")->isEnabled() && gateway.held > 0; }));
    click("停止按钮");
    gateway.answers_before_hold = -1;
    ASSERT_TRUE(wait_until([&] { return find<QPushButton>("开始")->isEnabled(); }));
    window->collect_page().copy_commands().wait_for_workers();
    ASSERT_TRUE(window->collect_page().copy_commands().journal_exists());
    const std::size_t asked = recorded.questions.size();
    restart();
    ASSERT_EQ(recorded.questions.size(), asked + 1);  // asked once, not twice
    EXPECT_EQ(session->workspace().items.rows(), rows);
    EXPECT_EQ(find<QTableView>("超级列表框1")->model()->rowCount(), 40);  // shown as it starts
    EXPECT_EQ(find<QLineEdit>("编辑框3")->text(), ui::qt_text(package));
    ASSERT_TRUE(wait_until([&] { return completion_window() != nullptr; }));
    completion_window()->close();
    EXPECT_NE(session->workspace().log.text().find(gbk(" 个宝贝 上次已经完成，没有重新下载")),
              std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(native_path(package)));
    restart();
    EXPECT_EQ(recorded.questions.size(), asked + 1);  // a written package is forgotten
}

TEST_F(Window, APackageThatCouldNotBeWrittenIsSaidSo) {
    start();
    add_sandbox_items(10);
    sandbox::RouteKnobs& gateway = market.faults().on(sandbox::Route::gateway);
    gateway.answers_before_hold = 0;
    click("开始");
    ASSERT_TRUE(
        wait_until([&] { return find<QPushButton>("暂停按钮")->isEnabled() && gateway.held > 0; }));
    // A folder where the package goes: the job runs, the package cannot be written.
    const std::string package = native_path(session->workspace().package.save_path());
    ASSERT_TRUE(make_folder(package));
    gateway.answers_before_hold = -1;
    ASSERT_TRUE(wait_until([&] { return completion_window() != nullptr; }));
    QWidget* done = completion_window();
    EXPECT_EQ(done->windowTitle(), QStringLiteral("复制结束：数据包没有写入！"));
    EXPECT_EQ(label_text(done, "写入失败"),
              QStringLiteral("数据包没有写入：") + QString::fromStdString(package));
    EXPECT_EQ(label_text(done, "成功下载"), QStringLiteral("读取成功： 10（没有保存）"));
    EXPECT_TRUE(find<QLabel>("进度说明")->text().endsWith(QStringLiteral("，数据包没有写入")));
    done->close();
}

TEST_F(Window, SilentNoOpsGetAWord) {
    start();
    auto& page = window->collect_page();
    window->navigation().click(2);
    auto said = [&](const QString& words) {
        return !recorded.messages.empty() && recorded.messages.back().contains(words);
    };

    // An empty list: neither a job nor an export starts, and the window says why.
    click("开始");
    EXPECT_TRUE(said(QStringLiteral("列表中还没有宝贝，请先把宝贝添加到列表")));
    EXPECT_FALSE(find<QPushButton>("暂停按钮")->isEnabled());
    click("按钮8");
    EXPECT_TRUE(said(QStringLiteral("列表中还没有宝贝，没有可以导出的内容")));
    page.open_item_page();
    EXPECT_TRUE(said(QStringLiteral("请先在列表中选中一个宝贝")));

    // No program for web pages or spreadsheets.
    session->workspace().items.append({"a", "1", "http://x/1", "1"});
    page.model().flush();
    find<QTableView>("超级列表框1")->selectRow(0);
    recorded.handler_installed = false;
    page.open_item_page();
    EXPECT_TRUE(said(QStringLiteral("没有找到打开网页的程序，请在浏览器中打开：http://x/1")));
    page.open_list_in_spreadsheet();
    EXPECT_TRUE(said(QStringLiteral("没有找到打开表格文件（.xls）的程序，表格已保存在：") +
                     QString::fromStdString(home.file("temp.xls"))));

    // No address, and an address of another mode: what the mode expects.
    QLineEdit* address = find<QLineEdit>("编辑框1");
    click("添加到列表");  // the placeholder is no address
    EXPECT_TRUE(said(QStringLiteral("地址栏中还没有地址。单个采集需要宝贝页面的地址")));
    const std::size_t before = recorded.messages.size();
    address->setText(QString::fromStdString(market.category_address(0, 1)));
    QTest::keyClick(address, Qt::Key_Return);
    ASSERT_TRUE(wait_until([&] { return recorded.messages.size() > before; }));
    EXPECT_EQ(
        recorded.messages.back(),
        QStringLiteral(
            "提示|地址输入不正确，未识别到宝贝！\n单个采集需要宝贝页面的地址，例如：http://") +
            QString::fromStdString(session->hosts().item_host) +
            QStringLiteral("/item.htm?id=12345678"));

    // A shop address still loading says so, and so does Enter meanwhile.
    window->navigation().click(4);
    market.faults().on(sandbox::Route::search_page).latency_ms = 400;
    address->setText(QString::fromStdString(market.shop_address(0)));
    click("添加到列表");
    QLabel* progress = find<QLabel>("进度说明");
    EXPECT_EQ(progress->text(), QStringLiteral("正在读取店铺页面：") +
                                    QString::fromStdString(market.shop_address(0)));
    EXPECT_EQ(find<QProgressBar>("进度条")->maximum(), 0);  // busy
    EXPECT_FALSE(find<QPushButton>("添加到列表")->isEnabled());
    EXPECT_EQ(recorded.exit_warnings.size(), 0u);
    window->request_exit();
    EXPECT_TRUE(recorded.exit_warnings.back().startsWith(QStringLiteral("正在采集宝贝列表")));
    QTest::keyClick(address, Qt::Key_Return);
    EXPECT_EQ(progress->text(), QStringLiteral("正在读取上一个地址，请稍候……"));
    ASSERT_TRUE(
        wait_until([&] { return progress->text().startsWith(QStringLiteral("采集完成")); }));
    EXPECT_TRUE(find<QPushButton>("添加到列表")->isEnabled());
}

TEST_F(Window, TheWindowResizesAndItsListAndLogGrow) {
    start();
    window->navigation().click(2);
    // Lets the layout settle; sizes read before that would not be the ones on screen.
    QApplication::processEvents();
    EXPECT_EQ(window->size(), QSize(703, 618));
    EXPECT_NE(window->minimumSize(), window->maximumSize());
    QTableView* list = find<QTableView>("超级列表框1");
    auto* log = find<QPlainTextEdit>("编辑框2");
    QHeaderView* header = list->horizontalHeader();
    // Every column in view at the default size, the name the widest.
    EXPECT_LE(header->sectionPosition(3) + header->sectionSize(3), list->viewport()->width());
    EXPECT_GE(header->sectionSize(0), 250);
    EXPECT_GE(header->sectionSize(1), 60);
    const int list_height = list->height(), log_height = log->height();
    const int name_width = header->sectionSize(0);

    // 397 pixels wider and 282 higher than the default. Of the width more than 300 must go to the
    // name column; of the height more than 100 to the list and more than 50 to the log.
    window->resize(1100, 900);
    QApplication::processEvents();
    EXPECT_GT(list->height(), list_height + 100);
    EXPECT_GT(log->height(), log_height + 50);
    EXPECT_GT(header->sectionSize(0), name_width + 300);
    EXPECT_LE(header->sectionPosition(3) + header->sectionSize(3), list->viewport()->width());
}

TEST_F(Window, ClearAsksOnceAndTheButtonsSayWhatTheyDo) {
    start();
    auto& page = window->collect_page();
    ItemList& items = session->workspace().items;
    for (const char* name : {"a", "b", "c"})
        items.append({name, "", "", ""});
    page.model().flush();
    // The recorder's default answer is no, so the question is noted and the three rows stay.
    click("清空");  // answered no
    EXPECT_EQ(recorded.questions,
              std::vector<QString>{QStringLiteral("清空列表|清空列表中的 3 个宝贝吗？")});
    EXPECT_EQ(items.count(), 3);
    recorded.answer = true;
    click("清空");
    EXPECT_EQ(recorded.questions.size(), 2u);
    EXPECT_EQ(items.count(), 0);
    EXPECT_EQ(find<QLabel>("透明标签4")->text(), QStringLiteral("0"));
    click("清空");  // an empty list: nothing to ask
    EXPECT_EQ(recorded.questions.size(), 2u);

    EXPECT_EQ(find<QPushButton>("按钮9")->toolTip(),
              QStringLiteral("在地址栏中填入示例店铺地址：") +
                  QString::fromStdString(market.shop_address(0)));

    // Every button the start page's text names in quotes is a real caption.
    const QString intro = find<QTextEdit>("编辑框7")->toPlainText();
    QStringList captions;
    for (QPushButton* b : window->findChildren<QPushButton*>())
        captions << b->text();
    QStringList named;
    // Takes the text between Chinese quotation marks, without the marks, as the caption the
    // introduction refers to.
    QRegularExpressionMatchIterator quoted =
        QRegularExpression(QStringLiteral("“([^”]+)”")).globalMatch(intro);
    while (quoted.hasNext())
        named << quoted.next().captured(1);
    // Fixes the exact names found. With no name found, the loop below would have nothing to check
    // and would pass.
    EXPECT_EQ(named, (QStringList{"添加到列表", "生成数据包"}));
    for (const QString& name : named)
        EXPECT_TRUE(captions.contains(name)) << name.toStdString();
}

// The list's keyboard and mouse ways: Delete removes the selected rows, a
// list file dropped on the page is imported (nothing else is taken), and
// 清空 after a collection leaves no line about items that are gone.
TEST_F(Window, DeleteKeyDroppedListFilesAndAClearedProgressLine) {
    start();
    window->show();
    ItemList& items = session->workspace().items;
    window->navigation().click(4);
    find<QLineEdit>("编辑框1")->setText(QString::fromStdString(market.shop_address(0)));
    click("添加到列表");
    QLabel* line = find<QLabel>("进度说明");
    ASSERT_TRUE(wait_until([&] { return line->text().startsWith(QStringLiteral("采集完成")); }));
    ASSERT_GE(items.count(), 4);
    const int collected = items.count();

    auto* list = find<QTableView>("超级列表框1");
    list->setFocus();
    list->selectionModel()->select(QItemSelection(window->collect_page().model().index(1, 0),
                                                  window->collect_page().model().index(2, 0)),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(items.count(), collected - 2);
    EXPECT_EQ(find<QLabel>("透明标签4")->text(), QString::number(collected - 2));

    recorded.answer = true;
    click("清空");
    EXPECT_EQ(items.count(), 0);
    EXPECT_EQ(line->text(), QString());
    EXPECT_EQ(find<QProgressBar>("进度条")->value(), 0);

    // Dropped files: a list file is imported, another file is refused.
    const std::string file = home.file("dropped.txt");
    ASSERT_TRUE(write_whole_file(
        file, list_text({{"a", "1", "http://x/1", "1"}, {"b", "2", "http://x/2", "2"}})));
    const auto drop = [&](const std::string& path) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window->collect_page(), &enter);
        if (!enter.isAccepted()) return false;
        QDropEvent dropped(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window->collect_page(), &dropped);
        return dropped.isAccepted();
    };
    EXPECT_FALSE(drop(home.file("package.csv")));
    EXPECT_EQ(items.count(), 0);
    EXPECT_TRUE(drop(file));
    EXPECT_EQ(items.count(), 2);
    EXPECT_EQ(find<QLabel>("透明标签4")->text(), QStringLiteral("2"));
}

TEST_F(Window, TaobaoOnlyIsAvailableExactlyWhileDescriptionPicturesAreTicked) {
    start();  // no options file: "下载描述图片" is clear
    auto* download = find<QCheckBox>("选择框6");
    auto* taobao_only = find<QCheckBox>("选择框7");
    EXPECT_FALSE(taobao_only->isEnabled());
    download->setChecked(true);
    EXPECT_TRUE(taobao_only->isEnabled());
    // The settings carry whether the option is available apart from whether it is ticked, so its
    // value need not be read while it has no effect.
    EXPECT_TRUE(session->settings().get().taobao_only_enabled);
    taobao_only->setChecked(true);
    EXPECT_TRUE(session->settings().get().taobao_only);
    download->setChecked(false);
    EXPECT_FALSE(taobao_only->isEnabled());
}

TEST_F(Window, NewsAndHelpPagesFollowTheHostSettings) {
    // Changed before the session is made, because both pages begin to load from these addresses as
    // the window starts.
    start([&](HostSettings& hosts) {
        // A GBK page, named so in its reply.
        hosts.news_page = "http://" + market.catalog().shops()[0].host + "/search.htm?search=y";
        hosts.help_page = market.item_address(0);
        hosts.sample_shop.clear();
    });
    auto* news = find<QTextBrowser>("超文本浏览框1");
    auto* help = find<QTextBrowser>("超文本浏览框2");
    ASSERT_TRUE(wait_until([&] {
        return news->toPlainText().contains(QStringLiteral("共搜索到"));
    })) << news->toPlainText().toStdString();
    const std::string& title = market.catalog().items()[0].title;
    // Four bytes of the GBK title are two Chinese characters, and a cut there keeps them whole.
    // The short piece is enough to recognise the item's page in the browser's plain text.
    const QString title_start = ui::qt_text(title.substr(0, 4));
    ASSERT_TRUE(wait_until([&] { return help->toPlainText().contains(title_start); }))
        << help->toPlainText().toStdString();
    EXPECT_EQ(window->help_page().address(), QString::fromStdString(market.item_address(0)));
    click("使用说明");  // the same address, in the desktop's browser
    ASSERT_EQ(recorded.opened.size(), 1u);
    EXPECT_EQ(recorded.opened[0], QUrl(QString::fromStdString(market.item_address(0))));

    // An address that cannot be read: the built-in page, and why.
    bool finished = false;
    // Connected before the load begins, so that a failure reported at once is not missed.
    QObject::connect(&window->news_page(), &ui::RemotePage::finished, [&] { finished = true; });
    window->news_page().load(QStringLiteral("http://127.0.0.1:1/news"));
    ASSERT_TRUE(wait_until([&] { return finished; }));
    EXPECT_TRUE(news->toPlainText().contains(
        QStringLiteral("无法打开 http://127.0.0.1:1/news（无法连接）")));
    // The built-in text has to appear together with the reason, so the user is not left with a
    // bare error.
    EXPECT_TRUE(news->toPlainText().contains(QStringLiteral("欢迎使用 Corvena")));

    // Without a sample shop, "按钮9" says there is none.
    click("按钮9");
    EXPECT_TRUE(recorded.messages.back().contains(QStringLiteral("没有设置示例店铺地址")));
}

TEST_F(Window, TheSpreadsheetViewSaysWhatItCut) {
    start();
    auto& page = window->collect_page();
    // One-byte letters, so bytes and characters agree: 40000 of them are 7233 more than a cell
    // takes.
    session->workspace().items.append({std::string(40000, 'n'), "12.50", "http://x/1", "1"});
    page.open_list_in_spreadsheet();
    ASSERT_EQ(recorded.opened.size(), 1u);
    EXPECT_EQ(recorded.opened[0],
              QUrl::fromLocalFile(QString::fromStdString(home.file("temp.xls"))));
    // The cut is told in the log with the row, the column and both lengths; the table is opened
    // all the same.
    EXPECT_NE(session->workspace().log.text().find(
                  gbk("  表格第 1 个宝贝的宝贝名称有 40000 个字符，超过单元格的 32767 个字符上限，"
                      "只写入了前 32767 个\r\n")),
              std::string::npos);
}

}  // namespace
}  // namespace corvena

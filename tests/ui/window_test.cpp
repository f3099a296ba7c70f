#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableView>
#include <atomic>
#include <thread>

#include "settings/ini_file.h"
#include "settings/options_file.h"
#include "support/gbk_literal.h"
#include "ui/collect_page.h"
#include "ui/completion_window.h"
#include "ui/item_list_model.h"
#include "ui/navigation_bar.h"
#include "ui/qt_text.h"
#include "util/file_io.h"
#include "window_fixture.h"

namespace corvena {
namespace {

using test::gbk;
using test::wait_until;

class Window : public test::WindowTest {};

// The visible completion window, or null.
QWidget* completion_window() {
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* w : windows)
        if (w->objectName() == QStringLiteral("复制完成") && w->isVisible()) return w;
    return nullptr;
}

TEST(WindowStartUp, AnEmptyCredentialPoolEndsTheProgram) {
    sandbox::SandboxOptions options;
    options.catalog.items = 4;
    options.credential_variant = "empty-root";
    sandbox::Marketplace market(options);
    test::TempFolder home;
    Session session({home.path(), market.host_settings(), {}});
    test::RecordedDialogs recorded;
    EXPECT_EQ(ui::start_up(session, recorded.dialogs()), nullptr);
    EXPECT_EQ(recorded.messages,
              std::vector<QString>{QStringLiteral("提示|预定信息 加载失败，请重新启动--")});
}

TEST(ItemListModel, ARowAppendedWhileTheModelIsMadeIsShownOnce) {
    // Readers may append while the window makes its model: the model's first
    // rows and the changes it is told of must meet without a gap or overlap.
    for (int attempt = 0; attempt < 50; ++attempt) {
        ItemList items;
        std::atomic<bool> reading{true};
        std::thread reader([&] {
            for (int i = 0; reading || i < 100; ++i)
                items.append({std::to_string(i), "", "", ""});
        });
        while (items.count() < 50) {
        }
        ui::ItemListModel model(items);
        reading = false;
        reader.join();
        model.flush();
        ASSERT_EQ(model.rowCount(), items.count()) << attempt;
        for (int row = 0; row < model.rowCount(); ++row)
            ASSERT_EQ(model.data(model.index(row, 0), Qt::DisplayRole).toString().toStdString(),
                      std::to_string(row));
    }
}

TEST_F(Window, StartsWithItsOptionsAndTheDefaultSavePath) {
    ::mkdir((home.path() + "/options").c_str(), 0755);
    const std::string options = options_file(home.path());
    write_ini_value(options, "REPLACE", "to3", "two");
    write_ini_value(options, "REPLACE", "to2", "three");
    write_ini_value(options, "SAVE", "type", "4");
    start();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Corvena V3.14"));
    EXPECT_EQ(window->size(), QSize(703, 618));
    EXPECT_EQ(window->pages().currentIndex(), 0);
    EXPECT_EQ(window->navigation().selected(), 1);
    const QString save_path = find<QLineEdit>("编辑框3")->text();
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^.*/csv\\d+\\.csv$")).match(save_path).hasMatch())
        << save_path.toStdString();
    EXPECT_EQ(session->workspace().package.package_directory(), home.path() + "/");
    EXPECT_EQ(find<QLineEdit>("价格22")->text(), QStringLiteral("two"));
    EXPECT_EQ(find<QLineEdit>("价格33")->text(), QStringLiteral("three"));
    EXPECT_TRUE(find<QRadioButton>("单选框1")->isChecked());
    EXPECT_FALSE(find<QCheckBox>("选择框7")->isEnabled());
    EXPECT_EQ(session->settings().saved_layout(), PackageLayout::v4);
}

TEST_F(Window, NavigationSwitchesPagesModesAndPlaceholders) {
    start();
    ui::NavigationBar& bar = window->navigation();
    QLineEdit* address = find<QLineEdit>("编辑框1");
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
    bar.click(3);
    EXPECT_EQ(address->text(), QStringLiteral("请输入列表地址"));
    EXPECT_EQ(find<QLabel>("透明标签1")->text(), QStringLiteral("列表地址："));

    // A click takes the placeholder away; leaving the box empty puts it back.
    address->setFocus();
    QTest::mouseClick(address, Qt::LeftButton);
    EXPECT_EQ(address->text(), QString());
    QFocusEvent leave(QEvent::FocusOut);
    QApplication::sendEvent(address, &leave);
    EXPECT_EQ(address->text(), QStringLiteral("请输入列表地址"));

    // "退出系统": asked once, cancelled; a second click on it does nothing.
    bar.click(7);
    bar.click(7);
    EXPECT_EQ(recorded.confirmations, 1);
    EXPECT_EQ(bar.selected(), 7);
    EXPECT_TRUE(recorded.exits.empty());
    recorded.confirm = true;
    window->request_exit();
    EXPECT_EQ(recorded.exits, std::vector<int>{0});
    bar.click(1);
    EXPECT_EQ(window->pages().currentIndex(), 0);
}

TEST_F(Window, SettingsPageSavesTheOptionsFile) {
    start();
    find<QLineEdit>("价格22")->setText(QStringLiteral("新二"));
    find<QLineEdit>("编辑框4")->setText(QStringLiteral("85"));
    find<QCheckBox>("选择框1")->setChecked(true);
    EXPECT_TRUE(session->settings().get().price_adjust);  // read at the moment of use
    EXPECT_EQ(session->settings().get().price_percent, "85");
    click("保存配置");
    EXPECT_EQ(recorded.messages.back(), QStringLiteral("提示|已经保存！"));
    EXPECT_EQ(read_ini_value(options_file(home.path()), "REPLACE", "to3"), gbk("新二"));
    EXPECT_EQ(read_ini_value(options_file(home.path()), "PR_INFO", "p_type"), gbk("真"));
}

TEST_F(Window, ListCommandsAndThePopUpMenu) {
    start();
    ItemList& items = session->workspace().items;
    items.append({"A", "1", "http://x/1", "1"});
    items.append({"b", "2", "file:///etc/passwd", "2"});
    items.append({"a", "3", "http://x/3", "3"});
    items.append({"c", "4", "http://x/4", "4"});
    auto& page = window->collect_page();
    page.model().flush();
    QTableView* list = find<QTableView>("超级列表框1");
    EXPECT_EQ(list->columnWidth(0), 500);
    EXPECT_EQ(list->columnWidth(2), 50);
    EXPECT_EQ(find<QLabel>("透明标签4")->text(), QStringLiteral("4"));

    QStringList entries;
    for (QAction* action : page.list_menu()->actions())
        entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(entries, (QStringList{"导出宝贝列表", "用IE打开宝贝链接", "用EXCEL打开宝贝列表", "-",
                                    "复制宝贝地址", "复制宝贝名称", "删除选中宝贝", "-"}));

    list->selectRow(1);
    page.open_item_page();  // not a web address: ignored
    EXPECT_TRUE(recorded.opened.empty());
    list->selectRow(3);
    page.open_item_page();
    ASSERT_EQ(recorded.opened.size(), 1u);
    EXPECT_EQ(recorded.opened[0].toString(), QStringLiteral("http://x/4"));
    page.copy_item_name();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("c"));

    // The lower "a" is selected, the upper "A" goes: rows are found by name.
    list->selectRow(2);
    page.remove_selected_items();
    EXPECT_EQ(items.cell(0, column_name), "b");
    EXPECT_EQ(items.count(), 3);
    EXPECT_EQ(find<QLabel>("透明标签4")->text(), QStringLiteral("3"));

    recorded.next_file = QString::fromStdString(home.file("list.txt"));
    page.export_list();
    EXPECT_EQ(recorded.messages.back(), QStringLiteral("提示|宝贝列表已经成功导出！"));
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

    click("开始");
    ASSERT_TRUE(wait_until([&] { return completion_window() != nullptr; }));
    QWidget* done = completion_window();
    EXPECT_EQ(done->windowTitle(), QStringLiteral("复制完成！"));
    EXPECT_EQ(done->findChild<QLabel*>(QStringLiteral("下载总数"))->text(),
              QStringLiteral("下载总数： ") + QString::number(shop_items));
    EXPECT_EQ(done->findChild<QLabel*>(QStringLiteral("下载失败"))->text(),
              QStringLiteral("下载失败： 0"));
    EXPECT_FALSE(done->isModal());
    ASSERT_TRUE(wait_until([&] { return find<QPushButton>("开始")->isEnabled(); }));
    EXPECT_FALSE(find<QPushButton>("暂停按钮")->isEnabled());
    EXPECT_TRUE(std::filesystem::exists(native_path(session->workspace().package.save_path())));
    done->close();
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
    market.faults().latency_ms = 30;
    for (int i = 0; i < 20; ++i) {
        const auto& item = market.catalog().items().at(static_cast<std::size_t>(i));
        session->workspace().items.append(
            {item.title, item.price, market.item_address(i), item.num_iid});
    }
    click("开始");
    QPushButton* pause = find<QPushButton>("暂停按钮");
    ASSERT_TRUE(wait_until([&] { return pause->isEnabled(); }));
    EXPECT_FALSE(find<QPushButton>("开始")->isEnabled());
    pause->click();
    ASSERT_TRUE(wait_until([&] { return pause->text() == QStringLiteral("继续"); }));
    pause->click();
    ASSERT_TRUE(wait_until([&] { return pause->text() == QStringLiteral("暂停"); }));
    click("停止按钮");
    ASSERT_TRUE(wait_until([&] { return find<QPushButton>("开始")->isEnabled(); }));
    window->collect_page().copy_commands().wait_for_workers();
    QApplication::processEvents();
    EXPECT_FALSE(std::filesystem::exists(native_path(session->workspace().package.save_path())));
    EXPECT_EQ(completion_window(), nullptr);
}

TEST_F(Window, ClosingHidesOrAsks) {
    start();
    window->close();
    // Offscreen there is no notification area: closing asks instead of hiding.
    EXPECT_EQ(recorded.confirmations, 1);
    EXPECT_TRUE(window->isVisible());
}

}  // namespace
}  // namespace corvena

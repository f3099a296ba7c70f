// Publishing from the window: two sandbox sellers signed in through the
// shops window, the first shop listed with 我的店铺 and published into the
// second with the 去向 choice; 检查 writes nothing, the start button
// publishes once and skips afterwards, and the completion window counts and
// opens the report.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <filesystem>

#include "settings/ini_file.h"
#include "settings/options_file.h"
#include "support/own_shop_packages.h"
#include "support/sandbox_sign_in.h"
#include "ui/collect_page.h"
#include "ui/collect_page_destination.h"
#include "ui/navigation_bar.h"
#include "ui/qt_text.h"
#include "ui/shops_dialog.h"
#include "util/file_io.h"
#include "util/gbk_text.h"
#include "web/fetch_page.h"
#include "window_fixture.h"

namespace corvena {
namespace {

using test::wait_until;

constexpr int items = 6;

sandbox::SandboxOptions two_sellers() {
    sandbox::SandboxOptions options = test::own_shop_catalog(items, 1);
    options.catalog.main_pictures = 2;
    options.target_sellers = 1;
    return options;
}

QWidget* visible_window(const char* name) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QString::fromUtf8(name) && w->isVisible()) return w;
    return nullptr;
}

class PublishWindow : public test::WindowTest {
  protected:
    PublishWindow() : WindowTest(two_sellers()) {}

    void SetUp() override {
        // The catalog's prices outside their SKUs' are fixed as the check fixes them.
        std::filesystem::create_directories(
            std::filesystem::path(options_file(home.path())).parent_path());
        ASSERT_TRUE(write_ini_value(options_file(home.path()), "CHECK", "auto_fix", gbk("真")));
        start();
        window->navigation().click(4);
        click("我的店铺");
        for (int seller = 1; seller <= 2; ++seller)
            sign_in(seller);
        source = ui::qt_text(market.own_shops().nick(0));
        target = ui::qt_text(market.own_shops().nick(1));
        // The first shop's items into the list, its sign-in their source.
        find<QComboBox>("店铺选择")->setCurrentText(source);
        find<QComboBox>("宝贝状态")->setCurrentIndex(2);
        click("添加到列表");
        ASSERT_TRUE(wait_until([&] { return session->workspace().items.count() == items; }));
        ASSERT_TRUE(wait_until([&] { return find<QPushButton>("添加到列表")->isEnabled(); }));
        ASSERT_EQ(find<QComboBox>("数据来源")->currentText(), source);
        session->workspace().package.set_save_path(home.file("items.csv"));
    }
    // Signs seller `n` in by pasting the code the out-of-band page shows.
    void sign_in(int n) {
        ui::ShopsDialog& dialog = window->collect_page().shops_dialog();
        dialog.reload();
        auto* add = dialog.findChild<QPushButton*>(QStringLiteral("添加店铺"));
        ASSERT_TRUE(add && add->isEnabled());
        add->click();
        dialog.findChild<QLineEdit*>(QStringLiteral("授权码"))
            ->setText(QString::fromStdString(test::out_of_band_code(market, n)));
        dialog.findChild<QPushButton*>(QStringLiteral("提交授权码"))->click();
        ASSERT_TRUE(wait_until([&] { return dialog.findChild<QTableWidget*>()->rowCount() == n; }));
        dialog.hide();
    }
    void choose_destination(const QString& shown) {
        QComboBox* choice = find<QComboBox>("去向");
        const int at = choice->findText(shown);
        ASSERT_GE(at, 0) << shown.toStdString();
        choice->setCurrentIndex(at);
    }
    // Runs the job of `button` and returns its completion window's labels,
    // the window closed; "" entries when it did not come.
    std::map<QString, QString> run(const char* button) {
        click(button);
        std::map<QString, QString> labels;
        if (!wait_until([] { return visible_window("发布完成") != nullptr; })) return labels;
        QWidget* done = visible_window("发布完成");
        labels[QStringLiteral("title")] = done->windowTitle();
        for (QLabel* label : done->findChildren<QLabel*>())
            labels[label->objectName()] = label->text();
        // The report opens from the window.
        done->findChild<QPushButton*>(QStringLiteral("打开报告"))->click();
        done->close();
        EXPECT_TRUE(wait_until([&] { return find<QPushButton>("开始")->isEnabled(); }));
        return labels;
    }

    // Starts publishing with slow gateway calls (an item takes several, so
    // the pause comes before the list's end), pauses as soon as the session
    // takes the pause, waits until every running worker waits, then makes
    // the calls quick again.
    void start_and_pause(QPushButton* pause) {
        market.faults().on(sandbox::Route::gateway).latency_ms = 1000;
        click("开始");
        ASSERT_TRUE(pause->isEnabled());
        ASSERT_TRUE(wait_until([&] {
            pause->click();
            return pause->text() == QStringLiteral("继续");
        }));
        ASSERT_TRUE(wait_until([&] { return session->publish_pause().all_waiting(); }));
        market.faults().on(sandbox::Route::gateway).latency_ms = 0;
    }

    // The job's report, as UTF-8, for a failure's message.
    std::string report_text() {
        std::string bytes;
        read_whole_file(native_path(home.file("items.publish.txt")), bytes);
        return gbk_to_utf8(bytes);
    }

    QString source, target;
};

TEST_F(PublishWindow, ChecksWithoutWritingThenPublishesOnceAndSkipsAfterwards) {
    // 数据包 is the default: no dry run, the start button makes a package.
    EXPECT_EQ(find<QComboBox>("去向")->currentText(), QStringLiteral("数据包"));
    EXPECT_FALSE(find<QPushButton>("检查")->isEnabled());
    EXPECT_EQ(find<QPushButton>("开始")->text(), QStringLiteral("生成数据包"));
    choose_destination(target);
    EXPECT_TRUE(find<QPushButton>("检查")->isEnabled());
    EXPECT_EQ(find<QPushButton>("开始")->text(), QStringLiteral("发布到店铺"));

    std::map<QString, QString> checked = run("检查");
    EXPECT_EQ(checked["title"], QStringLiteral("检查完成！"));
    EXPECT_EQ(checked["可以发布"], QStringLiteral("可以发布： %1").arg(items));
    EXPECT_EQ(checked["发布失败"], QStringLiteral("有问题： 0"));
    EXPECT_EQ(market.publishing().items_made(), 0);
    EXPECT_EQ(market.publishing().uploads(), 0);
    const QString report = QString::fromStdString(home.file("items.publish.txt"));
    ASSERT_FALSE(recorded.opened.empty());
    EXPECT_EQ(recorded.opened.back(), QUrl::fromLocalFile(report));

    std::map<QString, QString> published = run("开始");
    EXPECT_EQ(published["title"], QStringLiteral("发布完成！"));
    EXPECT_EQ(published["宝贝总数"], QStringLiteral("宝贝总数： %1").arg(items));
    EXPECT_EQ(published["发布成功"], QStringLiteral("发布成功： %1").arg(items)) << report_text();
    EXPECT_EQ(published["跳过"], QStringLiteral("跳过（已发布过）： 0"));
    EXPECT_EQ(market.publishing().items_made(), items);
    EXPECT_EQ(market.publishing().items_of(1).size(), static_cast<std::size_t>(items));
    EXPECT_TRUE(window->collect_page().progress().line().startsWith(
        QStringLiteral("发布到店铺结束：已完成 %1/%1").arg(items)))
        << window->collect_page().progress().line().toStdString();
    EXPECT_EQ(recorded.opened.back(), QUrl::fromLocalFile(report));
    // No package is written when a shop is the destination.
    EXPECT_FALSE(std::filesystem::exists(home.file("items.csv")));

    std::map<QString, QString> again = run("开始");
    EXPECT_EQ(again["发布成功"], QStringLiteral("发布成功： 0"));
    EXPECT_EQ(again["跳过"], QStringLiteral("跳过（已发布过）： %1").arg(items));
    EXPECT_EQ(market.publishing().items_made(), items);
}

TEST_F(PublishWindow, TheSourceShopAsDestinationIsRefusedAndARefusingPlatformFailsEachItem) {
    choose_destination(source);
    click("开始");
    ASSERT_TRUE(wait_until([&] { return !recorded.messages.empty(); }));
    EXPECT_TRUE(recorded.messages.back().contains(QStringLiteral("目标店铺与来源店铺相同")))
        << recorded.messages.back().toStdString();
    EXPECT_TRUE(wait_until([&] { return find<QPushButton>("开始")->isEnabled(); }));
    EXPECT_EQ(visible_window("发布完成"), nullptr);

    market.publishing().knobs().refuse_publishing = true;
    choose_destination(target);
    std::map<QString, QString> refused = run("开始");
    EXPECT_EQ(refused["发布失败"], QStringLiteral("发布失败： %1").arg(items));
    EXPECT_EQ(market.publishing().items_made(), 0);
}

// 暂停 holds a publish job as it holds the copy job: once every worker
// waits, no item is finished nor submitted until 继续, and the log says
// both as for the copy job; the job then finishes every item.
TEST_F(PublishWindow, PauseHoldsEveryItemUntilContinue) {
    choose_destination(target);
    QPushButton* pause = find<QPushButton>("暂停按钮");
    EXPECT_FALSE(pause->isEnabled());
    EXPECT_FALSE(session->toggle_publish_pause());  // no job yet: nothing to pause
    start_and_pause(pause);
    if (HasFatalFailure()) return;
    const long made = market.publishing().items_made();
    const long calls = market.requests_of(sandbox::Route::gateway);
    EXPECT_LT(made, items);
    // Every worker waits: nothing goes out.
    EXPECT_EQ(market.requests_of(sandbox::Route::gateway), calls);
    EXPECT_EQ(market.publishing().items_made(), made);
    EXPECT_TRUE(session->publish_pause().all_waiting());
    EXPECT_EQ(visible_window("发布完成"), nullptr);
    const std::string log = session->workspace().log.text();
    const std::string paused = gbk(" 任务已暂停，点“继续”接着处理\r\n");
    EXPECT_NE(log.find(paused), std::string::npos);
    EXPECT_EQ(log.find(paused), log.rfind(paused));  // said once
    EXPECT_EQ(log.find(gbk(" 任务继续处理")), std::string::npos);

    pause->click();
    EXPECT_EQ(pause->text(), QStringLiteral("暂停"));
    ASSERT_TRUE(wait_until([] { return visible_window("发布完成") != nullptr; }));
    EXPECT_TRUE(window->collect_page().progress().line().startsWith(
        QStringLiteral("发布到店铺结束：已完成 %1/%1").arg(items)))
        << window->collect_page().progress().line().toStdString();
    EXPECT_LE(market.publishing().items_made(), items);
    EXPECT_NE(session->workspace().log.text().find(gbk(" 任务继续处理\r\n")), std::string::npos);
    visible_window("发布完成")->close();
    EXPECT_TRUE(wait_until([&] { return !pause->isEnabled(); }));
    EXPECT_FALSE(session->toggle_publish_pause());  // no job: nothing to pause
}

// Beside one save path the window's copy and publish meet each other's
// journal: neither is offered to continue it, each says whose it is, and
// the journal stays as it was.
TEST_F(PublishWindow, EachJobRefusesTheOthersJournalAndLeavesItAsItIs) {
    const std::string journal = home.file("items.journal");
    const std::string copy_journal = "corvena journal 1\r\n";
    const std::string publish_journal = "corvena publish journal 1\r\n";
    const struct {
        const std::string& bytes;
        QString destination;
        QString said;
    } cases[] = {
        {copy_journal, target, QStringLiteral("断点文件是“生成数据包”任务写的")},
        {publish_journal, QStringLiteral("数据包"),
         QStringLiteral("断点文件是“发布到店铺”任务写的")},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(replace_whole_file(journal, c.bytes));
        choose_destination(c.destination);
        const std::size_t asked = recorded.questions.size();
        const std::size_t said = recorded.messages.size();
        click("开始");
        ASSERT_TRUE(wait_until([&] { return recorded.messages.size() > said; }));
        EXPECT_TRUE(recorded.messages.back().contains(c.said))
            << recorded.messages.back().toStdString();
        EXPECT_TRUE(recorded.messages.back().contains(QString::fromStdString(journal)));
        EXPECT_EQ(recorded.questions.size(), asked);
        std::string bytes;
        ASSERT_TRUE(read_whole_file(journal, bytes));
        EXPECT_EQ(bytes, c.bytes);
        EXPECT_TRUE(wait_until([&] { return find<QPushButton>("开始")->isEnabled(); }));
    }
    EXPECT_EQ(market.publishing().items_made(), 0);
}

// 停止 ends a paused job: its waiting workers leave, nothing more is
// submitted, and the unpublished items are left for the next start.
TEST_F(PublishWindow, StopEndsAPausedJobAndKeepsItsJournal) {
    choose_destination(target);
    QPushButton* pause = find<QPushButton>("暂停按钮");
    start_and_pause(pause);
    if (HasFatalFailure()) return;
    const long made = market.publishing().items_made();
    click("停止按钮");
    ASSERT_TRUE(wait_until([] { return visible_window("发布完成") != nullptr; }));
    EXPECT_EQ(market.publishing().items_made(), made);
    EXPECT_LT(made, items);
    EXPECT_TRUE(std::filesystem::exists(home.file("items.journal")));
    visible_window("发布完成")->close();
    EXPECT_EQ(pause->text(), QStringLiteral("暂停"));

    // The next start offers to continue: "否" starts nothing, "是" goes on
    // and ends the journal.
    ASSERT_TRUE(wait_until([&] { return find<QPushButton>("开始")->isEnabled(); }));
    const std::size_t asked = recorded.questions.size();
    recorded.answer = false;
    click("开始");
    EXPECT_EQ(recorded.questions.size(), asked + 1);
    EXPECT_FALSE(pause->isEnabled());
    EXPECT_TRUE(find<QPushButton>("开始")->isEnabled());
    recorded.answer = true;
    click("开始");
    EXPECT_EQ(recorded.questions.size(), asked + 2);
    ASSERT_TRUE(wait_until([] { return visible_window("发布完成") != nullptr; }));
    EXPECT_FALSE(std::filesystem::exists(home.file("items.journal")));
    EXPECT_LE(market.publishing().items_made(), items);
    visible_window("发布完成")->close();
}

}  // namespace
}  // namespace corvena

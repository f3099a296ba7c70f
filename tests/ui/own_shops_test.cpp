// The owner's own shops in the window: the shops window's sign-in (the
// browser's return caught on loopback, a pasted code, a cancel), the
// 我的店铺 mode listing a shop into the item list, and copying with the
// source chosen beside the start button.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTableWidget>
#include <algorithm>
#include <set>

#include "platform/oauth_sign_in.h"
#include "settings/ini_file.h"
#include "settings/options_file.h"
#include "settings/shops_file.h"
#include "support/own_shop_packages.h"
#include "ui/collect_page.h"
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

QWidget* visible_window(const char* name) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QString::fromUtf8(name) && w->isVisible()) return w;
    return nullptr;
}

#ifndef _WIN32
std::vector<std::string> sorted_rows(const std::string& file) {
    std::string bytes;
    EXPECT_TRUE(read_whole_file(file, bytes)) << file;
    return test::sorted_package_rows(bytes);
}
#endif

class OwnShopWindow : public test::WindowTest {
  protected:
    explicit OwnShopWindow(int items = 40, int shops = 2)
        : WindowTest(test::own_shop_catalog(items, shops)) {}

    ui::CollectPage& page() { return window->collect_page(); }
    // The 我的店铺 mode and its shops window, shown.
    ui::ShopsDialog& open_shops() {
        window->navigation().click(4);
        find<QPushButton>("我的店铺")->click();
        click("店铺管理");
        return page().shops_dialog();
    }
    QTableWidget* shop_table() { return page().shops_dialog().findChild<QTableWidget*>(); }
    QString text_of(const char* name) {
        auto* label = page().shops_dialog().findChild<QLabel*>(QString::fromUtf8(name));
        return label ? label->text() : QString();
    }
    bool dialog_click(const char* name) {
        auto* b = page().shops_dialog().findChild<QPushButton*>(QString::fromUtf8(name));
        if (!b || !b->isEnabled()) return false;
        b->click();
        return true;
    }
    QComboBox* combo(const char* name) { return find<QComboBox>(name); }
    // Lists the chosen shop with the status of that index and waits for it.
    void list_shop(int status, int expected_rows) {
        combo("宝贝状态")->setCurrentIndex(status);
        click("添加到列表");
        ASSERT_TRUE(wait_until([&] { return session->workspace().items.count() == expected_rows; }))
            << session->workspace().items.count();
        ASSERT_TRUE(wait_until([&] { return find<QPushButton>("添加到列表")->isEnabled(); }));
    }
    // Copies the list into `file` and waits for the completion window.
    void copy_into(const std::string& file) {
        session->workspace().package.set_save_path(file);
        find<QLineEdit>("编辑框3")->setText(QString::fromStdString(file));
        click("开始");
        ASSERT_TRUE(wait_until([] { return visible_window("复制完成") != nullptr; }));
        visible_window("复制完成")->close();
        page().copy_commands().wait_for_workers();
    }
    // A code for the first seller as the out-of-band page shows it.
    std::string out_of_band_code() {
        const std::string page_text =
            fetch_page(authorize_address(market.host_settings().oauth_host, "10001",
                                         "urn:ietf:wg:oauth:2.0:oob", "any") +
                       "&sandbox_agree=1");
        const std::size_t at = page_text.find("<code id=\"code\">");
        if (at == std::string::npos) return {};
        return page_text.substr(at + 16, page_text.find('<', at + 16) - at - 16);
    }
    // Signs the first seller in by pasting the out-of-band code.
    void sign_in_by_pasted_code() {
        ui::ShopsDialog& dialog = open_shops();
        ASSERT_TRUE(dialog_click("添加店铺"));
        ASSERT_TRUE(dialog.signing_in());
        dialog.findChild<QLineEdit*>(QStringLiteral("授权码"))
            ->setText(QString::fromStdString(out_of_band_code()));
        ASSERT_TRUE(dialog_click("提交授权码"));
        ASSERT_TRUE(wait_until([&] { return shop_table()->rowCount() == 1; }))
            << recorded.messages.size();
    }
};

class LargeOwnShopWindow : public OwnShopWindow {
  protected:
    LargeOwnShopWindow() : OwnShopWindow(1200, 1) {}
};

TEST_F(LargeOwnShopWindow, SignsInByLoopbackListsEveryItemPastThePageLimitAndCopiesAsItemGet) {
#ifdef _WIN32
    GTEST_SKIP() << "the stand-in browser is a shell script";
#else
    market.own_shops().knobs().page_limit = 500;
    market.own_shops().knobs().agree_at_once = 1;
    // The browser: a program that follows the address as a browser would,
    // to the window's loopback listener.
    const std::string browser = home.file("browser.sh");
    ASSERT_TRUE(write_whole_file(browser, "#!/bin/sh\nexec curl -skL -o /dev/null \"$1\"\n"));
    std::filesystem::permissions(browser, std::filesystem::perms::owner_all);
    start([&](HostSettings& hosts) {
        hosts.oauth_redirect = "http://127.0.0.1/callback";
        hosts.browser = browser;
    });
    // Nothing has been chosen: the options file is not written.
    EXPECT_EQ(combo("数据来源")->currentText(), QStringLiteral("开放平台"));
    EXPECT_FALSE(std::filesystem::exists(options_file(home.path())));

    ui::ShopsDialog& dialog = open_shops();
    ASSERT_TRUE(dialog_click("添加店铺"));
    ASSERT_TRUE(wait_until([&] { return shop_table()->rowCount() == 1; }));
    const QString nick = ui::qt_text(market.own_shops().nick(0));
    EXPECT_EQ(shop_table()->item(0, 0)->text(), nick);
    EXPECT_EQ(shop_table()->item(0, 1)->text(),
              QString::fromStdString(market.own_shops().user_id(0)));
    EXPECT_FALSE(shop_table()->item(0, 2)->text().contains(QStringLiteral("过期")));
    EXPECT_TRUE(text_of("授权状态").startsWith(QStringLiteral("店铺 ") + nick));
    EXPECT_FALSE(dialog.signing_in());
    dialog.hide();

    // Every item of the shop once, whatever the page limit.
    ASSERT_EQ(combo("店铺选择")->currentText(), nick);
    list_shop(2, 1200);
    std::set<std::string> numbers;
    for (const ItemRow& row : session->workspace().items.rows())
        numbers.insert(row[column_id]);
    EXPECT_EQ(numbers.size(), 1200u);
    // Collecting a shop reads its items with its sign-in; the choice is saved.
    EXPECT_EQ(combo("数据来源")->currentText(), nick);
    EXPECT_EQ(read_ini_value(options_file(home.path()), "SOURCE", "shop"),
              market.own_shops().nick(0));

    copy_into(home.file("own.csv"));
    const long item_get_calls_before = market.requests_of(sandbox::Route::gateway);
    combo("数据来源")->setCurrentIndex(0);  // 开放平台
    copy_into(home.file("pooled.csv"));
    EXPECT_GT(market.requests_of(sandbox::Route::gateway), item_get_calls_before);
    const std::vector<std::string> own = sorted_rows(home.file("own.csv"));
    const std::vector<std::string> pooled = sorted_rows(home.file("pooled.csv"));
    ASSERT_GT(own.size(), 1200u);
    ASSERT_EQ(own.size(), pooled.size());
    for (std::size_t i = 0; i < own.size(); ++i)
        ASSERT_EQ(own[i], pooled[i]) << "row " << i;
    EXPECT_TRUE(recorded.messages.empty()) << recorded.messages.front().toStdString();
#endif
}

TEST_F(OwnShopWindow, ACancelledLoopbackSignInStoresNothing) {
    // A browser that never comes back.
    start([](HostSettings& hosts) {
        hosts.oauth_redirect = "http://127.0.0.1/callback";
        hosts.browser = "true";
    });
    ui::ShopsDialog& dialog = open_shops();
    ASSERT_TRUE(dialog_click("添加店铺"));
    EXPECT_TRUE(dialog.signing_in());
    EXPECT_FALSE(dialog_click("添加店铺"));  // one at a time
    ASSERT_TRUE(dialog_click("取消授权"));
    EXPECT_FALSE(dialog.signing_in());
    EXPECT_EQ(text_of("授权状态"), QStringLiteral("授权已取消。"));
    // A new sign-in after the cancelled one.
    ASSERT_TRUE(dialog_click("添加店铺"));
    EXPECT_TRUE(dialog.signing_in());
    EXPECT_TRUE(load_shops(home.path()).empty());
    EXPECT_TRUE(recorded.messages.empty());
}

// A browser that cannot be started is said at once, with the address whole
// to select or copy; the sign-in's steps, never its address, go to the log.
TEST_F(OwnShopWindow, ABrowserThatCannotStartIsSaidWithTheAddressToCopy) {
    start([&](HostSettings& hosts) {
        hosts.oauth_redirect = "urn:ietf:wg:oauth:2.0:oob";
        hosts.browser = home.file("no-such-browser");
    });
    ui::ShopsDialog& dialog = open_shops();
    ASSERT_TRUE(dialog_click("添加店铺"));
    EXPECT_TRUE(text_of("授权状态").contains(QStringLiteral("浏览器没有打开")))
        << text_of("授权状态").toStdString();
    auto* address = dialog.findChild<QPlainTextEdit*>(QStringLiteral("授权地址"));
    ASSERT_NE(address, nullptr);
    EXPECT_TRUE(address->isVisibleTo(&dialog));
    const QString whole = address->toPlainText();
    EXPECT_TRUE(whole.startsWith(QStringLiteral("http"))) << whole.toStdString();
    EXPECT_TRUE(whole.contains(QStringLiteral("state="))) << whole.toStdString();
    EXPECT_TRUE(address->textInteractionFlags() & Qt::TextSelectableByMouse);
    QGuiApplication::clipboard()->clear();
    ASSERT_TRUE(dialog_click("复制授权地址"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), whole);

    const std::string log = gbk_to_utf8(session->workspace().log.text());
    EXPECT_NE(log.find("添加店铺：浏览器没有打开"), std::string::npos) << log;
    EXPECT_EQ(log.find("state="), std::string::npos) << log;
    ASSERT_TRUE(dialog_click("取消授权"));
    EXPECT_NE(gbk_to_utf8(session->workspace().log.text()).find("授权已取消。"), std::string::npos);
    EXPECT_FALSE(address->isVisibleTo(&dialog));
}

TEST_F(OwnShopWindow, APastedCodeSignsInAndARemovedShopLeavesTheChoices) {
    start([](HostSettings& hosts) { hosts.oauth_redirect = "urn:ietf:wg:oauth:2.0:oob"; });
    sign_in_by_pasted_code();
    const std::vector<ShopRecord> shops = load_shops(home.path());
    ASSERT_EQ(shops.size(), 1u);
    EXPECT_EQ(shops[0].nick, market.own_shops().nick(0));
    // The shop is offered to the mode and to the copy source at once.
    EXPECT_EQ(combo("店铺选择")->count(), 1);
    EXPECT_EQ(combo("数据来源")->count(), 2);

    // 删除 asks first.
    recorded.answer = true;
    ASSERT_TRUE(dialog_click("删除店铺"));
    EXPECT_EQ(shop_table()->rowCount(), 0);
    EXPECT_TRUE(load_shops(home.path()).empty());
    EXPECT_EQ(combo("数据来源")->count(), 1);
    EXPECT_EQ(recorded.questions.size(), 1u);
    const std::string log = gbk_to_utf8(session->workspace().log.text());
    EXPECT_NE(log.find(" 已授权，有效期到 "), std::string::npos) << log;
    EXPECT_NE(log.find("店铺 " + gbk_to_utf8(market.own_shops().nick(0)) + " 已删除"),
              std::string::npos)
        << log;
}

TEST_F(OwnShopWindow, AListingShortOfTheShopsCountAddsNothingAndSaysSoInTheLog) {
    start([](HostSettings& hosts) { hosts.oauth_redirect = "urn:ietf:wg:oauth:2.0:oob"; });
    sign_in_by_pasted_code();
    page().shops_dialog().hide();
    market.own_shops().knobs().unlisted_items = 1;
    combo("宝贝状态")->setCurrentIndex(0);
    click("添加到列表");
    ASSERT_TRUE(wait_until([&] { return !recorded.messages.empty(); }));
    const QString said = recorded.messages.front();
    EXPECT_TRUE(said.startsWith(QStringLiteral("提示|店铺的宝贝列表不完整：平台说有 ")))
        << said.toStdString();
    EXPECT_NE(session->workspace().log.text().find(ui::gbk_text(said.section('|', 1))),
              std::string::npos)
        << gbk_to_utf8(session->workspace().log.text());
    EXPECT_EQ(session->workspace().items.count(), 0);
}

TEST_F(OwnShopWindow, PastedCodeNeedsNoListenerAndAWrongOneIsRefused) {
    start([](HostSettings& hosts) { hosts.oauth_redirect = "urn:ietf:wg:oauth:2.0:oob"; });
    ui::ShopsDialog& dialog = open_shops();
    ASSERT_TRUE(dialog_click("添加店铺"));
    // Without a browser host setting the desktop's own opens the address.
    ASSERT_EQ(recorded.opened.size(), 1u);
    EXPECT_TRUE(recorded.opened[0].toString().contains(QStringLiteral("/authorize?")));
    dialog.findChild<QLineEdit*>(QStringLiteral("授权码"))->setText(QStringLiteral("nonsense"));
    ASSERT_TRUE(dialog_click("提交授权码"));
    ASSERT_TRUE(wait_until([&] { return !dialog.signing_in(); }));
    ASSERT_EQ(recorded.messages.size(), 1u);
    EXPECT_TRUE(recorded.messages[0].startsWith(QStringLiteral("授权失败|")))
        << recorded.messages[0].toStdString();
    EXPECT_TRUE(load_shops(home.path()).empty());
}

TEST_F(OwnShopWindow, AnExpiredShopIsShownAsSuchAndARevokedOneStopsTheJobWithAMessage) {
    start([](HostSettings& hosts) { hosts.oauth_redirect = "urn:ietf:wg:oauth:2.0:oob"; });
    sign_in_by_pasted_code();
    const QString nick = ui::qt_text(market.own_shops().nick(0));
    page().shops_dialog().hide();
    list_shop(2, 20);  // the first shop's items
    // The listing's start and end are in the log, and its bar ends full.
    const std::string log = gbk_to_utf8(session->workspace().log.text());
    EXPECT_NE(log.find("正在读取店铺的宝贝列表：" + nick.toStdString()), std::string::npos) << log;
    EXPECT_NE(log.find("店铺 " + nick.toStdString() + " 的宝贝已添加到列表：20 个"),
              std::string::npos)
        << log;
    auto* bar = find<QProgressBar>("进度条");
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_GT(bar->maximum(), 0);

    // The owner withdraws the app after five items: the rest fail with that
    // reason, into the failed list, and the window says what to do.
    market.own_shops().knobs().revoke_after_item_calls = 5;
    copy_into(home.file("revoked.csv"));
    ASSERT_FALSE(recorded.messages.empty());
    EXPECT_TRUE(recorded.messages.back().contains(QStringLiteral("的授权已失效")))
        << recorded.messages.back().toStdString();
    EXPECT_TRUE(recorded.messages.back().contains(nick));
    std::string failed;
    ASSERT_TRUE(read_whole_file(home.file("revoked.failed.txt"), failed));
    EXPECT_EQ(std::count(failed.begin(), failed.end(), '\n'), 15);

    // A token past its time without a refresh: shown expired, refused before any request.
    ShopRecord stale = load_shops(home.path()).at(0);
    stale.expires_at = "2020-01-01T00:00:00Z";
    stale.refresh_expires_at.clear();
    stale.refresh_token.clear();
    ASSERT_TRUE(save_shop(home.path(), stale));
    page().shops_dialog().reload();
    EXPECT_TRUE(shop_table()->item(0, 2)->text().endsWith(QStringLiteral("（已过期，请重新授权）")))
        << shop_table()->item(0, 2)->text().toStdString();
    const long calls = market.requests_of(sandbox::Route::gateway);
    const std::size_t messages = recorded.messages.size();
    session->workspace().package.set_save_path(home.file("expired.csv"));
    click("开始");
    ASSERT_TRUE(wait_until([&] { return recorded.messages.size() > messages; }));
    EXPECT_TRUE(recorded.messages.back().endsWith(QStringLiteral("的授权已过期，请重新授权")))
        << recorded.messages.back().toStdString();
    EXPECT_EQ(market.requests_of(sandbox::Route::gateway), calls);
    EXPECT_TRUE(find<QPushButton>("开始")->isEnabled());
}

TEST_F(OwnShopWindow, TheNavigationBarsModesEndTheOwnShopModeAndTheSavedSourceIsShownAgain) {
    ASSERT_TRUE(save_shop(home.path(),
                          {"shop-a", "1", "10001", "2099-01-01T00:00:00Z", "", "token-a", ""}));
    ASSERT_TRUE(save_copy_source(home.path(), "shop-a"));
    start();
    EXPECT_EQ(combo("数据来源")->currentText(), QStringLiteral("shop-a"));
    window->navigation().click(3);
    find<QPushButton>("我的店铺")->click();
    EXPECT_TRUE(page().own_shop_mode());
    EXPECT_FALSE(find<QLineEdit>("编辑框1")->isVisibleTo(&page()));
    EXPECT_EQ(find<QLabel>("透明标签1")->text(), QStringLiteral("我的店铺："));
    EXPECT_TRUE(find<QLabel>("透明标签14")->text().startsWith(QStringLiteral("【我的店铺】")));
    window->navigation().click(2);
    EXPECT_FALSE(page().own_shop_mode());
    EXPECT_FALSE(find<QPushButton>("我的店铺")->isChecked());
    EXPECT_TRUE(find<QLineEdit>("编辑框1")->isVisibleTo(&page()));
    EXPECT_EQ(find<QLabel>("透明标签1")->text(), QStringLiteral("宝贝地址："));
}

// The operator's choice of source is kept; one that cannot be kept is said
// in the log with the file and why, and a kept one says nothing.
TEST_F(OwnShopWindow, AChosenSourceThatCannotBeSavedIsSaidWithItsCause) {
    ASSERT_TRUE(save_shop(home.path(),
                          {"shop-a", "1", "10001", "2099-01-01T00:00:00Z", "", "token-a", ""}));
    start();
    const std::string not_saved = gbk("宝贝来源没有保存：无法写入配置文件");
    auto said = [&] {
        int n = 0;
        for (const std::string& line : session->workspace().log.lines())
            n += line.find(not_saved) != std::string::npos;
        return n;
    };
    page().choose_copy_source("shop-a");
    EXPECT_EQ(load_copy_source(home.path()), "shop-a");
    EXPECT_EQ(said(), 0);

    const std::string file = options_file(home.path());
    std::filesystem::remove(file);
    ASSERT_TRUE(make_folder(file));  // a folder where the file goes
    page().choose_copy_source("");
    ASSERT_EQ(said(), 1);
    for (const std::string& line : session->workspace().log.lines()) {
        if (line.find(not_saved) != std::string::npos) {
            EXPECT_NE(line.find(not_saved + " " + file + gbk("（")), std::string::npos) << line;
        }
    }
}

}  // namespace
}  // namespace corvena

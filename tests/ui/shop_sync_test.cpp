// 同步 in the shops window: a shop's published items and when they were
// last in step in its row, a sync of the chosen shop through the Session
// with the progress row, and the completion window it ends with.
#include <QApplication>
#include <QLabel>
#include <QTableWidget>
#include <filesystem>

#include "platform/oauth_sign_in.h"
#include "settings/ini_file.h"
#include "support/out_of_band_code.h"
#include "support/own_shop_packages.h"
#include "ui/collect_page.h"
#include "ui/qt_text.h"
#include "ui/shops_dialog.h"
#include "util/gbk_text.h"
#include "web/fetch_page.h"
#include "window_fixture.h"

namespace corvena {
namespace {

using test::wait_until;
using ui::gbk_text;
using ui::qt_text;

// Walks the application's top-level windows, hidden ones included, so visibility is checked as
// well as the name. Null means "not shown yet", which lets a wait poll it.
QWidget* visible_window(const char* name) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QString::fromUtf8(name) && w->isVisible()) return w;
    return nullptr;
}

sandbox::SandboxOptions two_sellers() {
    sandbox::SandboxOptions options = test::own_shop_catalog(6, 1);
    options.catalog.main_pictures = 1;
    options.catalog.warehouse_percent = 0;
    options.target_sellers = 1;
    return options;
}

// Each test starts the window itself, through publish_all() or start(): until then session and
// window are null and the accessors below must not be called.
class ShopSyncWindow : public test::WindowTest {
  protected:
    ShopSyncWindow() : WindowTest(two_sellers()) {}

    std::string code_for(int seller) const { return test::out_of_band_code(market, seller); }
    // Both sellers signed in, the first one's items published on sale into the second.
    void publish_all() {
        // The option is written before start() makes the session, so the program comes up with it
        // already set, as GBK bytes.
        std::filesystem::create_directories(home.file("options"));
        ASSERT_TRUE(
            write_ini_value(home.file("options/options.ini"), "CHECK", "auto_fix", gbk("真")));
        start();
        ASSERT_TRUE(session->load_credentials());
        // Sign-in codes are asked for sellers 1 and 2, while nick() below takes 0 and 1.
        for (int seller = 1; seller <= 2; ++seller) {
            std::string message;
            std::unique_ptr<SignIn> sign_in = session->shop_accounts().begin_sign_in(message);
            ASSERT_TRUE(sign_in) << message;
            ASSERT_TRUE(session->shop_accounts()
                            .finish_sign_in(*sign_in, read_pasted_return(code_for(seller)))
                            .ok);
        }
        // The rows carry no address, only the item number. They belong to the session's workspace,
        // so this has to follow start().
        for (const sandbox::SandboxItem& item : market.catalog().items())
            session->workspace().items.append({item.title, item.price, "", item.num_iid});
        session->workspace().package.set_save_path(home.file("p.csv"));
        // The shop published into comes first, the shop the items come from second.
        Session::PublishRequest request{
            market.own_shops().nick(1), market.own_shops().nick(0), {}, ""};
        request.options.on_shelf = true;
        const PublishReport published = session->publish(request);
        ASSERT_TRUE(published.refusal.empty()) << gbk_to_utf8(published.refusal);
        // With nothing published, the shop's row would have no items to sync.
        ASSERT_GT(published.published, 0);
    }
    ui::ShopsDialog& dialog() { return window->collect_page().shops_dialog(); }
    QTableWidget* table() { return dialog().findChild<QTableWidget*>(); }
    // Compares in GBK, the encoding nick() returns. The table must have been filled by reload()
    // first; -1 means the shop has no row.
    int target_row() {
        for (int row = 0; row < table()->rowCount(); ++row)
            if (gbk_text(table()->item(row, 0)->text()) == market.own_shops().nick(1)) return row;
        return -1;
    }
};

TEST_F(ShopSyncWindow, SyncOfTheChosenShopFollowsItsSourcesAndEndsWithTheCompletionWindow) {
    publish_all();
    const std::string save_path = session->workspace().package.save_path();
    dialog().reload();
    const int row = target_row();
    ASSERT_GE(row, 0);
    const QString held = table()->item(row, 3)->text();
    EXPECT_TRUE(held.contains(qt_text(market.own_shops().nick(0)))) << held.toStdString();
    EXPECT_TRUE(held.contains(QStringLiteral(" 件（上次同步 "))) << held.toStdString();

    // Prices move after publishing, so the copies are out of step and the sync has something to
    // update.
    market.source_moves().move_round(6, sandbox::SourceMove::price);
    table()->selectRow(row);
    dialog().findChild<QPushButton*>(QStringLiteral("同步店铺"))->click();
    // Holds right after the click, before the event loop runs again; the wait below then turns the
    // loop until the job ends.
    EXPECT_TRUE(dialog().syncing());
    ASSERT_TRUE(wait_until([] { return visible_window("同步完成") != nullptr; }));
    QWidget* done = visible_window("同步完成");
    const QString summary = done->findChild<QLabel*>(QStringLiteral("同步结果"))->text();
    EXPECT_TRUE(summary.contains(QStringLiteral("失败 0"))) << summary.toStdString();
    // A substring is enough to rule out a zero count: "已更新 10" does not contain "已更新 0".
    EXPECT_FALSE(summary.contains(QStringLiteral("已更新 0"))) << summary.toStdString();
    EXPECT_FALSE(dialog().syncing());
    EXPECT_TRUE(dialog().findChild<QPushButton*>(QStringLiteral("同步店铺"))->isEnabled());
    EXPECT_TRUE(dialog()
                    .findChild<QLabel*>(QStringLiteral("进度说明"))
                    ->text()
                    .contains(QStringLiteral("已完成")));
    // The copies hold their sources' prices now.
    for (const sandbox::SandboxItem& copy : market.publishing().items_of(1))
        for (const sandbox::SandboxItem& source : market.catalog().items()) {
            // A copy is paired with its source by title; moved() is then asked by the source's
            // number, and the catalog's item stands where nothing moved.
            if (source.title != copy.title) continue;
            const auto moved = market.source_moves().moved(source.num_iid);
            const sandbox::SandboxItem& now = moved ? *moved : source;
            // Prices are compared as numbers, so "12.5" equals "12.50".
            for (std::size_t k = 0; k < copy.skus.size() && k < now.skus.size(); ++k)
                EXPECT_EQ(std::stod(copy.skus[k].price), std::stod(now.skus[k].price));
        }
    // The job's files were named through the save path: the window's is back.
    EXPECT_EQ(session->workspace().package.save_path(), save_path);
    done->close();
}

TEST_F(ShopSyncWindow, SyncWithoutAChosenShopSaysSoAndStartsNothing) {
    start();
    dialog().reload();
    // Qt keeps the current item apart from the selection, so both are cleared to leave no shop
    // chosen.
    table()->clearSelection();
    table()->setCurrentItem(nullptr);
    // Called directly, so the check does not depend on the button being enabled.
    dialog().sync_selected_shop();
    EXPECT_FALSE(dialog().syncing());
    ASSERT_FALSE(recorded.messages.empty());
}

}  // namespace
}  // namespace corvena

// The settings page's 价格规则 group through its real widgets.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <filesystem>

#include "settings/ini_file.h"
#include "settings/options_file.h"
#include "support/gbk_literal.h"
#include "util/file_io.h"
#include "window_fixture.h"

namespace corvena {
namespace {

using test::gbk;
using test::wait_until;

// Each test calls start() itself, so that it can first put an options file in place for the window
// to load. The helpers look widgets up by object name on every call and need the window to be
// there.
class PriceRulesGroup : public test::WindowTest {
  protected:
    PriceRulesGroup() : WindowTest(4) {}
    QTableWidget* table() { return find<QTableWidget>("价格区间"); }
    // The click appends the new tier as the last row, so its index is the row count less one. The
    // cells are in the order low, high, factor, amount; an empty high leaves the tier open upwards
    // and an empty amount adds nothing.
    void add_tier(const char* low, const char* high, const char* factor, const char* amount) {
        click("添加区间");
        const int row = table()->rowCount() - 1;
        const char* cells[4] = {low, high, factor, amount};
        for (int c = 0; c < 4; ++c)
            table()->item(row, c)->setText(QString::fromUtf8(cells[c]));
    }
    QString preview() { return find<QLabel>("价格预览")->text(); }
    // Reads the file anew on each call, so it shows what was really saved and not what the session
    // holds. The bytes come back as stored, which is why Chinese values are compared through
    // gbk().
    std::string file_value(const char* section, const char* key) {
        return read_ini_value(options_file(home.path()), section, key);
    }
};

TEST_F(PriceRulesGroup, TiersEndingFloorAndStockAreEditedPreviewedAndSaved) {
    start();
    EXPECT_TRUE(preview().contains(QStringLiteral("未启用")));
    find<QCheckBox>("启用价格规则")->setChecked(true);
    add_tier("0", "50", "1.6", "2");
    add_tier("50", "200", "1.35", "");
    add_tier("200", "", "1.2", "");
    // One sample price falls in each tier: 9.5 x 1.6 + 2 = 17.2, 88 x 1.35 = 118.8 and 350 x 1.2 =
    // 420.
    EXPECT_EQ(preview(), QStringLiteral("预览：9.5 → 17.2    88 → 118.8    350 → 420"));
    find<QComboBox>("价格尾数")->setCurrentIndex(1);  // .9
    // The ending replaces the decimals and keeps the whole part: 17.2 becomes 17.9, and 420
    // becomes 420.9.
    EXPECT_EQ(preview(), QStringLiteral("预览：9.5 → 17.9    88 → 118.9    350 → 420.9"));
    find<QLineEdit>("最低价")->setText(QStringLiteral("20"));
    // 17.9 is under the floor and is raised to exactly 20, without the .9 ending. The space after
    // 20 in the expected text keeps 20.9 from matching.
    EXPECT_TRUE(preview().startsWith(QStringLiteral("预览：9.5 → 20 ")));
    find<QCheckBox>("启用库存规则")->setChecked(true);
    find<QLineEdit>("库存上限")->setText(QStringLiteral("30"));
    find<QCheckBox>("去掉无货SKU")->setChecked(true);
    find<QCheckBox>("SKU价格按规则")->setChecked(false);

    // Read at the moment of use, as every setting of the page.
    const CopySettings now = session->settings().get();
    // Both rule sets are optional and are dereferenced below, so a missing one has to end the test
    // here.
    ASSERT_TRUE(now.price_rules && now.stock_rules);
    EXPECT_EQ(now.price_rules->tiers.size(), 3u);
    EXPECT_EQ(now.price_rules->floor_cents, 2000);
    EXPECT_FALSE(now.price_rules->apply_to_skus);
    EXPECT_EQ(now.stock_rules->cap, 30);
    EXPECT_TRUE(now.stock_rules->drop_empty_skus);

    // The deletion acts on the table's current row, here the 50 to 200 tier.
    table()->setCurrentCell(1, 0);
    click("删除区间");
    click("保存配置");
    EXPECT_EQ(recorded.messages.back(), QStringLiteral("提示|已经保存！"));
    // The gap left between 50 and 200 is accepted. An open end is written as nothing after the
    // dash, and an empty amount leaves out the plus part.
    EXPECT_EQ(file_value("PRICE_RULES", "tiers"), "0-50:x1.6+2;200-:x1.2");
    EXPECT_EQ(file_value("PRICE_RULES", "ending"), ".9");
    EXPECT_EQ(file_value("PRICE_RULES", "floor"), "20");
    EXPECT_EQ(file_value("PRICE_RULES", "apply_to_skus"), gbk("假"));
    EXPECT_EQ(file_value("STOCK_RULES", "cap"), "30");
    EXPECT_EQ(file_value("STOCK_RULES", "drop_empty_skus"), gbk("真"));

    // Off again: the sections leave the file.
    find<QCheckBox>("启用价格规则")->setChecked(false);
    find<QCheckBox>("启用库存规则")->setChecked(false);
    click("保存配置");
    std::string text;
    ASSERT_TRUE(read_whole_file(options_file(home.path()), text));
    // Both section names contain RULES, so one search covers the two.
    EXPECT_EQ(text.find("RULES"), std::string::npos);
    EXPECT_FALSE(session->settings().get().price_rules || session->settings().get().stock_rules);
}

TEST_F(PriceRulesGroup, ABadValueIsShownAtItsFieldAndNeitherSavedNorCopied) {
    start();
    find<QCheckBox>("启用价格规则")->setChecked(true);
    add_tier("0", "50", "1.6", "");
    // This tier starts inside the first one and has a negative factor. The message names it by its
    // place counted from 1 and by its written form.
    add_tier("40", "", "-1", "");
    const QLabel* at_tiers = find<QLabel>("规则错误_tiers");
    EXPECT_FALSE(at_tiers->isHidden());
    EXPECT_TRUE(at_tiers->text().contains(QStringLiteral("第 2 段“40-:x-1”")));
    EXPECT_TRUE(find<QLabel>("规则错误_floor")->isHidden());
    EXPECT_TRUE(preview().contains(QStringLiteral("规则有误")));
    EXPECT_TRUE(session->settings().get().rules_problem);
    click("保存配置");
    EXPECT_TRUE(recorded.messages.back().startsWith(QStringLiteral("提示|配置没有保存：")));
    EXPECT_FALSE(std::filesystem::exists(options_file(home.path())));
    add_sandbox_items(2);
    session->workspace().package.set_save_path(home.file("items.csv"));
    click("开始");
    // The refused save has already left a message, so back() is valid from the first poll, and the
    // wait has to look for the text and not just for a message.
    ASSERT_TRUE(wait_until([&] {
        return recorded.messages.back().contains(
            QStringLiteral("价格或库存规则有误，任务没有开始"));
    }));
    // The job must be refused before it asks the gateway for a single item.
    for (const sandbox::LoggedRequest& r : market.requests())
        EXPECT_NE(r.path, "/router/rest");

    table()->item(1, 0)->setText(QStringLiteral("50"));
    // Both cells need mending: after the first edit the factor is still -1. A tier may start at
    // 50, where the one before it ends.
    table()->item(1, 2)->setText(QStringLiteral("1.2"));
    EXPECT_TRUE(at_tiers->isHidden());
    EXPECT_FALSE(session->settings().get().rules_problem);
    EXPECT_EQ(preview(), QStringLiteral("预览：9.5 → 15.2    88 → 105.6    350 → 420"));
}

TEST_F(PriceRulesGroup, ABadValueOfTheOptionsFileIsShownWithItsLineUntilMended) {
    make_folder(home.file("options"));
    ASSERT_TRUE(replace_whole_file(options_file(home.path()),
                                   "[PRICE_RULES]\r\ntiers=0-:x2\r\nfloor=1.234\r\n"));
    start();
    const QLabel* at_floor = find<QLabel>("规则错误_floor");
    ASSERT_TRUE(wait_until([&] { return !at_floor->isHidden(); }));
    EXPECT_TRUE(
        at_floor->text().startsWith(QStringLiteral("options.ini 第 3 行 [PRICE_RULES] floor：")));
    EXPECT_EQ(table()->rowCount(), 1);
    EXPECT_EQ(table()->item(0, 2)->text(), QStringLiteral("2"));
    // Another setting changed keeps the refused rule refused.
    find<QLineEdit>("编辑框4")->setText(QStringLiteral("90"));
    ASSERT_TRUE(session->settings().get().rules_problem);
    EXPECT_EQ(session->settings().get().rules_problem->line, 3);
    // Editing the refused field itself clears the problem: 1.23 is held as 123 cents.
    find<QLineEdit>("最低价")->setText(QStringLiteral("1.23"));
    EXPECT_TRUE(at_floor->isHidden());
    ASSERT_TRUE(session->settings().get().price_rules);
    EXPECT_EQ(session->settings().get().price_rules->floor_cents, 123);
}

}  // namespace
}  // namespace corvena

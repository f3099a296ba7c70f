// The settings page's "每个数据包最多 N 个宝贝" box through its real widgets.
#include <QLineEdit>

#include "settings/ini_file.h"
#include "settings/options_file.h"
#include "window_fixture.h"

namespace corvena {
namespace {

class PackageSplitBox : public test::WindowTest {};

// What is typed is the job's [SAVE] split at once; "保存配置" writes it; a box
// emptied (or holding no whole number) is one file again.
TEST_F(PackageSplitBox, ItemsPerPartAreStoredAndSaved) {
    start();
    auto* box = find<QLineEdit>("分包数量");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->text().isEmpty());
    box->setText(QStringLiteral("3000"));
    EXPECT_EQ(session->settings().get().package_split, 3000);
    click("保存配置");
    EXPECT_EQ(read_ini_value(options_file(home.path()), "SAVE", "split"), "3000");
    box->setText(QStringLiteral("3千"));
    EXPECT_EQ(session->settings().get().package_split, 0);
    box->clear();
    EXPECT_EQ(session->settings().get().package_split, 0);
}

}  // namespace
}  // namespace corvena

/*
 * Saves, renews and removes shop records in a temporary home folder, reading them back with
 * load_shops after the changes, and checks the conversion between seconds since 1970 and the UTC
 * text that the records carry as expiry times.
 */
#include "settings/shops_file.h"

#include <gtest/gtest.h>

#include "support/gbk_literal.h"
#include "support/temp_folder.h"
#include "util/file_io.h"

namespace corvena {
namespace {

using test::gbk;

TEST(ShopsFile, ShopsAreAddedReplacedByNickAndRemoved) {
    test::TempFolder home;
    EXPECT_TRUE(load_shops(home.path()).empty());
    const ShopRecord first{gbk("小店"), "1", "10001", "2026-12-18T01:02:03Z", "", "a1", ""};
    const ShopRecord second{"Shop-B", "2", "10002", "2026-12-19T00:00:00Z", "2027-01-01T00:00:00Z",
                            "a2",     "r2"};
    ASSERT_TRUE(save_shop(home.path(), first));
    ASSERT_TRUE(save_shop(home.path(), second));
    ShopRecord renewed = second;
    renewed.nick = "shop-b";  // the same shop, letter case aside
    renewed.access_token = "a3";
    ASSERT_TRUE(save_shop(home.path(), renewed));
    // The renewed record takes the place of the old one, so two shops remain and it is still at
    // index 1.
    const std::vector<ShopRecord> shops = load_shops(home.path());
    ASSERT_EQ(shops.size(), 2u);
    EXPECT_EQ(shops[0].nick, gbk("小店"));
    EXPECT_EQ(shops[0].expires_at, "2026-12-18T01:02:03Z");
    EXPECT_EQ(shops[1].access_token, "a3");
    EXPECT_EQ(shops[1].refresh_token, "r2");

    // A nick that would break the file is refused; an unknown one is not removed.
    EXPECT_FALSE(save_shop(home.path(), {"a]b", "", "", "", "", "", ""}));
    EXPECT_FALSE(remove_shop(home.path(), "nobody"));
    EXPECT_TRUE(remove_shop(home.path(), gbk("小店")));
    EXPECT_EQ(load_shops(home.path()).size(), 1u);
}

TEST(ShopsFile, TimesAreUtcIso8601) {
    EXPECT_EQ(iso_utc_text(0), "1970-01-01T00:00:00Z");
    // One hour, two minutes and three seconds are 3600 + 120 + 3 = 3723 seconds.
    EXPECT_EQ(iso_utc_moment("2026-12-18T01:02:03Z"),
              iso_utc_moment("2026-12-18T00:00:00Z") + 3723);
    EXPECT_EQ(iso_utc_moment(iso_utc_text(1800000000)), 1800000000);
    // A date alone or a time without the closing Z gives -1, as empty text does.
    for (const char* bad : {"", "2026-12-18", "2026-12-18T01:02:03", "soon"})
        EXPECT_EQ(iso_utc_moment(bad), -1) << bad;
}

}  // namespace
}  // namespace corvena

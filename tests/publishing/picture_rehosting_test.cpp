// The description's addresses that are not pictures of the job's folder:
// left byte for byte, and nothing asked of the shop for them.
#include <gtest/gtest.h>

#include "publishing/picture_rehosting.h"
#include "support/temp_folder.h"
#include "workspace/package_location.h"

namespace corvena {
namespace {

TEST(PictureRehosting, AddressesThatAreNoSavedPictureStayAsTheyAre) {
    test::TempFolder home;
    auto opened = Ledger::open(home.file("ledger.sqlite"));
    ASSERT_TRUE(opened.ok());
    CallBudget budget(*opened.value(), "app", std::nullopt, 600, [](auto) { return true; });
    // Nothing listens here: a call would fail the item.
    const GatewayTarget gateway{"127.0.0.1:1", {}, 1};
    PictureRehosting pictures(*opened.value(), "1001", gateway, budget);
    const std::string folder = home.file("items");
    const std::string sep(1, path_separator);
    for (const std::string& desc : {
             "<img src=\"file:///elsewhere" + sep + "a.jpg\">x",
             "<img src=\"file:///" + folder + sep + "desc" + sep +
                 "abc.jpg\">",  // too short a name
             "file:///" + folder + "file:///",
         }) {
        ItemRecord record;
        record.desc = desc;
        const Rehosted rehosted = pictures.rehost(record, 0, folder);
        EXPECT_EQ(rehosted.problem, "") << desc;
        EXPECT_EQ(rehosted.description, desc);
    }
    EXPECT_EQ(pictures.uploads(), 0);
}

}  // namespace
}  // namespace corvena

// options/category_map.txt: "source_cid target_cid" lines.
#include <gtest/gtest.h>

#include "publishing/category_map.h"
#include "support/temp_folder.h"
#include "util/file_io.h"

namespace corvena {
namespace {

TEST(CategoryMap, LinesMapCategoriesAndTheRestKeepTheirOwn) {
    test::TempFolder home;
    EXPECT_EQ(target_category(read_category_map(home.path()), "50000671"), "50000671");
    make_folder(home.file("options"));
    ASSERT_TRUE(write_whole_file(category_map_file(home.path()),
                                 "# comment\n50000671 50000672\r\n\n1 2 3\nx 5\n  7\t8\n"));
    const CategoryMap map = read_category_map(home.path());
    EXPECT_EQ(target_category(map, "50000671"), "50000672");
    EXPECT_EQ(target_category(map, "7"), "8");
    EXPECT_EQ(target_category(map, "1"), "1");  // three words: no line
    EXPECT_EQ(map.size(), 2u);
}

}  // namespace
}  // namespace corvena

/*
 * Checks the path functions with tables of cases: the package path derived from a list's name, and
 * two ways to accept a save path. Chosen and typed paths share the SavePathChoice result but treat
 * dots in folder names differently, so each has its own table.
 */
#include "session/package_paths.h"

#include <gtest/gtest.h>

#include "support/gbk_literal.h"

namespace corvena {
namespace {

using test::gbk;

// Only a dot inside the last path part, and not at its start, begins an extension: shop.v2/items
// keeps its whole name, and dir/.items becomes dir/.items.csv.
TEST(DefaultPackagePath, TheListsNameWithoutItsLastExtension) {
    struct Case {
        const char* list;
        const char* package;
    } cases[] = {
        {"items", "items.csv"},
        {"./items", "./items.csv"},
        {"items.txt", "items.csv"},
        {"shop.v2/items.txt", "shop.v2/items.csv"},
        {"shop.v2/items", "shop.v2/items.csv"},
        {"/a/b/items.tar.txt", "/a/b/items.tar.csv"},
        {"dir/.items", "dir/.items.csv"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(default_package_path(c.list), c.package) << c.list;
}

// A dot in a folder name counts here: /my.shop/items is refused with an empty save path, although
// the typed form below accepts the same text.
TEST(ChooseSavePath, AppendsCsvAndRefusesNamesWithoutABase) {
    struct Case {
        const char* chosen;
        bool accepted;
        const char* save_path;
    } cases[] = {
        {"/shop/items", true, "/shop/items.csv"},
        {"/shop/items.csv", true, "/shop/items.csv"},
        {"/my.shop/items", false, ""},
        {"/shop/.csv", false, ""},
    };
    for (const Case& c : cases) {
        const SavePathChoice choice = choose_save_path(c.chosen);
        EXPECT_EQ(choice.accepted, c.accepted) << c.chosen;
        EXPECT_EQ(choice.save_path, c.save_path);
        if (!c.accepted) {
            EXPECT_EQ(choice.refusal.message, gbk("请检查文件名是否正确！"));
        }
    }
}
TEST(TypedSavePath, ReadsTheFileNameOnly) {
    struct Case {
        const char* typed;
        bool accepted;
        const char* save_path;
    } cases[] = {
        {"./out/pkg", true, "./out/pkg.csv"},
        {"/my.shop/items", true, "/my.shop/items.csv"},
        {"/shop/items.v2.csv", true, "/shop/items.v2.csv"},
        {"/shop/.csv", false, ""},
        {"/shop/", false, ""},
    };
    for (const Case& c : cases) {
        const SavePathChoice choice = typed_save_path(c.typed);
        EXPECT_EQ(choice.accepted, c.accepted) << c.typed;
        EXPECT_EQ(choice.save_path, c.save_path) << c.typed;
    }
}

}  // namespace
}  // namespace corvena

// The Windows modules: code page 936 as Windows maps it, and the path rules
// with drive letters and backslashes (the separator Windows programs and the
// package's file:/// addresses use).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "session/package_paths.h"
#include "settings/host_settings.h"
#include "settings/program_directory.h"
#include "support/temp_folder.h"
#include "util/file_io.h"
#include "util/gbk_text.h"
#include "util/system.h"
#include "workspace/package_location.h"

namespace corvena {
namespace {

// Where Windows' code page 936 and glibc's CP936 differ, the program follows
// Windows: packages are read by Windows programs.
TEST(CodePage936, RoundTripsAsWindowsMapsIt) {
    struct Case {
        const char* gbk;
        const char* utf8;
    } cases[] = {
        {"\xB0\xA1", "啊"},
        {"\xD6\xD0\xCE\xC4", "中文"},
        {"\xA1\xA4", "·"},
        {"\x80", "€"},  // one byte on Windows; glibc leaves 0x80 unmapped
        // The user-defined area: private-use characters on Windows, nothing
        // in glibc's table.
        {"\xFE\xFE", "\xEE\x93\x85"},  // U+E4C5
        {"\xAA\xA1", "\xEE\x80\x80"},  // U+E000
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gbk_to_utf8(c.gbk), c.utf8) << c.utf8;
        EXPECT_EQ(utf8_to_gbk(c.utf8), c.gbk) << c.utf8;
        EXPECT_EQ(utf16_to_gbk(gbk_to_utf16(c.gbk)), c.gbk) << c.utf8;
    }
    // What no code page 936 holds still becomes "?", and the GBK rules
    // above the conversion are the same: a lone lead byte is one character.
    EXPECT_EQ(utf8_to_gbk("😀a"), "?a");
    EXPECT_EQ(gbk_to_utf8("a\x81"), "a?");
    EXPECT_EQ(find_text("\xB3\xC4\xC9\xC0", "\xC4\xC9"), std::string::npos);  // 衬衫
}

TEST(WindowsPaths, AbsolutePathsHaveADriveOrAServer) {
    struct Case {
        const char* path;
        bool absolute;
    } cases[] = {
        {"C:\\shop\\items.csv", true},
        {"d:/shop", true},
        {"\\\\server\\share\\a", true},
        {"C:items.csv", false},
        {"\\shop", false},
        {"options\\ca.pem", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sys::is_absolute_path(c.path), c.absolute) << c.path;
}

TEST(WindowsPaths, ThePackageLocationSplitsAtTheLastBackslash) {
    struct Case {
        const char* save_path;
        const char* directory;
        const char* base_name;
    } cases[] = {
        {"C:\\shop\\items.csv", "C:\\shop\\", "items"},
        {"C:\\shop\\items.v2.csv", "C:\\shop\\", "items"},
        {"D:\\my.shop\\items", "D:\\my.shop\\", "items"},
        {"\\\\server\\share\\店铺\\宝贝.csv", "\\\\server\\share\\店铺\\", "宝贝"},
    };
    for (const Case& c : cases) {
        PackageLocation location;
        location.set_save_path(gbk(c.save_path));
        EXPECT_EQ(location.package_directory(), gbk(c.directory)) << c.save_path;
        EXPECT_EQ(location.base_name(), gbk(c.base_name)) << c.save_path;
        EXPECT_EQ(location.package_folder(), gbk(c.directory) + gbk(c.base_name)) << c.save_path;
    }
}

TEST(WindowsPaths, SavePathRulesReadTheNameAfterTheLastBackslash) {
    EXPECT_EQ(default_package_path("C:\\data\\shop.v2\\items.txt"), "C:\\data\\shop.v2\\items.csv");
    EXPECT_EQ(default_package_path("C:\\data\\shop.v2\\items"), "C:\\data\\shop.v2\\items.csv");
    EXPECT_EQ(default_package_path("shop.v2/items"), "shop.v2/items.csv");  // "/" separates too
    EXPECT_EQ(default_save_path("C:\\程序", "1300000000"), gbk("C:\\程序\\csv1300000000.csv"));

    const SavePathChoice typed = typed_save_path(gbk("C:\\shop.v2\\宝贝"));
    EXPECT_TRUE(typed.accepted);
    EXPECT_EQ(typed.save_path, gbk("C:\\shop.v2\\宝贝.csv"));
    EXPECT_EQ(typed_save_path("C:\\shop\\items.csv").save_path, "C:\\shop\\items.csv");
    EXPECT_FALSE(typed_save_path("C:\\shop\\.csv").accepted);
    EXPECT_FALSE(choose_save_path("C:\\shop\\.csv").accepted);
    EXPECT_EQ(choose_save_path("C:\\shop\\items").save_path, "C:\\shop\\items.csv");
}

TEST(WindowsPaths, ACaFileWithADriveStaysAndARelativeOneLiesBelowTheProgramDirectory) {
    test::TempFolder home;
    HostSettings hosts;
    hosts.ca_file = "C:\\company\\proxy-ca.pem";
    ASSERT_TRUE(save_host_settings(home.path(), hosts));
    EXPECT_EQ(load_host_settings(home.path()).ca_file, "C:\\company\\proxy-ca.pem");
    hosts.ca_file = "options\\company-ca.pem";
    ASSERT_TRUE(save_host_settings(home.path(), hosts));
    EXPECT_EQ(load_host_settings(home.path()).ca_file, home.path() + "/options\\company-ca.pem");
}

// This test program's folder stands in for Program Files: with the setup
// program's uninstaller beside it, it is an installed copy.
TEST(WindowsProgramDirectory, TheSetupProgramsCopyKeepsItsFilesInAppData) {
    const std::string roaming = sys::roaming_data_folder();
    ASSERT_TRUE(sys::is_absolute_path(roaming)) << roaming;
    const std::string exe_folder = sys::executable_folder();
    const char* const arguments[] = {"corvena"};
    EXPECT_EQ(program_directory_from_arguments(1, arguments), exe_folder);

    const std::string uninstaller = exe_folder + "\\" + setup_uninstaller_name;
    ASSERT_TRUE(write_whole_file(uninstaller, ""));
    const std::string installed = program_directory_from_arguments(1, arguments);
    std::error_code error;
    std::filesystem::remove(file_system_path(uninstaller), error);
    EXPECT_EQ(installed, roaming + "\\Corvena");
    EXPECT_TRUE(std::filesystem::is_directory(file_system_path(installed), error));
    // Its packages go to Documents\Corvena (made by the setup test, which
    // keeps Wine's Documents inside its own prefix).
    const std::string documents = sys::documents_folder();
    EXPECT_TRUE(sys::is_absolute_path(documents)) << documents;
    EXPECT_EQ(choose_packages_folder(installed, roaming, documents), documents + "\\Corvena");
}

}  // namespace
}  // namespace corvena

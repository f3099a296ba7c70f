/*
 * Checks where the program gets its host names and its own directory from. Host settings are saved
 * to and loaded from a file below a temporary program directory, with built-in defaults for what
 * the file does not give. The directory itself comes from the command line when --home is given.
 */
#include "settings/host_settings.h"

#include <gtest/gtest.h>

#include "settings/ini_file.h"
#include "settings/program_directory.h"
#include "support/temp_folder.h"

namespace corvena {
namespace {

TEST(HostSettings, DefaultsWithoutAFile) {
    // The fresh folder holds no hosts file, so these are the built-in values; service_base
    // defaults to empty rather than to a host.
    test::TempFolder home;
    const HostSettings hosts = load_host_settings(home.path());
    EXPECT_EQ(hosts.item_host, "item.taobao.com");
    EXPECT_EQ(hosts.tmall_host, "detail.tmall.com");
    EXPECT_EQ(hosts.gateway_host, "gw.api.taobao.com");
    EXPECT_EQ(hosts.service_base, "");
}

TEST(HostSettings, FileOverridesAndRoundTrips) {
    test::TempFolder home;
    HostSettings hosts;
    hosts.gateway_host = "127.0.0.1:8080";
    hosts.service_base = "http://127.0.0.1:8080/service";
    hosts.sample_shop = "http://127.0.0.1:8080/shop/1";
    ASSERT_TRUE(save_host_settings(home.path(), hosts));
    const HostSettings back = load_host_settings(home.path());
    EXPECT_EQ(back.gateway_host, "127.0.0.1:8080");
    EXPECT_EQ(back.service_base, "http://127.0.0.1:8080/service");
    EXPECT_EQ(back.sample_shop, "http://127.0.0.1:8080/shop/1");
    // A field not set before the save comes back as its default.
    EXPECT_EQ(back.item_host, "item.taobao.com");

    // A hand-edited file with one key, any case.
    ASSERT_TRUE(write_ini_value(host_settings_file(home.path()), "HOSTS", "Item_Host", "h:1"));
    EXPECT_EQ(load_host_settings(home.path()).item_host, "h:1");
}

TEST(HostSettings, TheCaFileRoundTripsAndARelativeOneLiesBelowTheProgramDirectory) {
    test::TempFolder home;
    EXPECT_EQ(load_host_settings(home.path()).ca_file, "");
    HostSettings hosts;
    hosts.gateway_host = "https://eco.example:443";
    hosts.ca_file = "/etc/company/proxy-ca.pem";
    ASSERT_TRUE(save_host_settings(home.path(), hosts));
    const HostSettings back = load_host_settings(home.path());
    EXPECT_EQ(back.ca_file, "/etc/company/proxy-ca.pem");
    EXPECT_EQ(back.gateway_host, "https://eco.example:443");

    // An absolute path comes back unchanged, but a relative one is loaded with the program
    // directory in front, so the loaded text differs from the text that was set.
    hosts.ca_file = "options/company-ca.pem";
    ASSERT_TRUE(save_host_settings(home.path(), hosts));
    EXPECT_EQ(load_host_settings(home.path()).ca_file, home.path() + "/options/company-ca.pem");
}

TEST(ProgramDirectory, HomeArgumentWinsOverTheExecutableFolder) {
    // The first entry stands for the program name, as in main's arguments. An unrelated option
    // before --home does not stop the search.
    const char* with_home[] = {"corvena", "--verbose", "--home", "/tmp/x"};
    EXPECT_EQ(program_directory_from_arguments(4, with_home), "/tmp/x");
    const char* with_equals[] = {"corvena", "--home=/tmp/y"};
    EXPECT_EQ(program_directory_from_arguments(2, with_equals), "/tmp/y");
    const char* plain[] = {"corvena"};
    // Without --home the result depends on where the test runs, so it can only be checked for not
    // being empty.
    EXPECT_FALSE(program_directory_from_arguments(1, plain).empty());
}

}  // namespace
}  // namespace corvena

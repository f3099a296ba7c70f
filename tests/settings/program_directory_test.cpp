#include "settings/program_directory.h"

#include <gtest/gtest.h>

namespace corvena {
namespace {

TEST(ProgramDirectory, InstalledProgramsKeepTheirFilesInTheUsersDataFolder) {
    const struct {
        const char* name;
        ProgramDirectoryFacts facts;
        const char* expected;
    } cases[] = {
        {"build folder", {"", "/src/build/ui", true, "/d", "/home/u"}, "/src/build/ui"},
        {"--home wins", {"/tmp/h", "/usr/bin", false, "/d", "/home/u"}, "/tmp/h"},
        {"installed, XDG_DATA_HOME", {"", "/usr/bin", false, "/d", "/home/u"}, "/d/corvena"},
        {"installed, no XDG_DATA_HOME",
         {"", "/usr/bin", false, "", "/home/u"},
         "/home/u/.local/share/corvena"},
        {"relative XDG_DATA_HOME is ignored",
         {"", "/usr/bin", false, "data", "/home/u"},
         "/home/u/.local/share/corvena"},
        {"unwritable folder elsewhere",
         {"", "/opt/corvena/bin", false, "", "/home/u"},
         "/home/u/.local/share/corvena"},
        {"root: /usr/bin is writable but installed",
         {"", "/usr/bin", true, "", "/root"},
         "/root/.local/share/corvena"},
        {"installed into a prefix of the user's",
         {"", "/home/u/.local/bin", true, "/d", "/home/u"},
         "/d/corvena"},
        {"a build folder named like one",
         {"", "/src/binary/ui", true, "", "/root"},
         "/src/binary/ui"},
        {"nowhere better", {"", "/usr/bin", false, "", ""}, "/usr/bin"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(choose_program_directory(c.facts), c.expected) << c.name;
}

}  // namespace
}  // namespace corvena

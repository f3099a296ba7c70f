/*
 * Checks where the program keeps its files and where its packages go. Both choices are made from
 * plain values handed in, with paths as text, so no folder has to exist and the POSIX and Windows
 * cases run on either system. The packages test starts from a program directory such as the first
 * function returns and checks when it is swapped for the documents folder.
 */
#include "settings/program_directory.h"

#include <gtest/gtest.h>

namespace corvena {
namespace {

// A --home argument comes first. After that a writable folder is used as it is, unless it lies in
// a bin folder: root can write to /usr/bin, yet its files go to /root/.local/share/corvena. The
// name must match a whole path part, so /src/binary/ui still counts as a build folder.
// XDG_DATA_HOME is taken only when absolute, otherwise the home folder is used, and with neither
// known the program's own folder is what remains.
TEST(ProgramDirectory, InstalledProgramsKeepTheirFilesInTheUsersDataFolder) {
    const struct {
        const char* name;
        // Filled by position here: the --home argument, the program's folder, whether it is
        // writable, XDG_DATA_HOME and the home folder. A new member placed among these would shift
        // every row.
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
    // Each row is checked even if an earlier one fails, and its name is printed with the failure.
    for (const auto& c : cases)
        EXPECT_EQ(choose_program_directory(c.facts), c.expected) << c.name;
}

// Windows has no XDG folders and no "bin" convention: the setup program's
// copy (its uninstaller beside it) keeps the user's files in %APPDATA%, an
// unzipped copy beside itself.
TEST(ProgramDirectory, WindowsCopiesFromTheSetupProgramKeepTheirFilesInAppData) {
    // With this folder given, a writable folder named bin remains the choice, where the POSIX
    // cases above turn away from it. The uninstaller decides instead: beside it, even an
    // administrator's writable folder gives way to Corvena below this one.
    const char* const app_data = "C:\\Users\\u\\AppData\\Roaming";
    const struct {
        const char* name;
        // Filled by name, so a row shows only the facts that matter to it and the others keep the
        // defaults of the struct. C++ wants the names in the order they are declared.
        ProgramDirectoryFacts facts;
        const char* expected;
    } cases[] = {
        {"unzipped",
         {.exe_folder = "D:\\corvena", .exe_folder_writable = true, .roaming_data = app_data},
         "D:\\corvena"},
        {"unzipped into a folder named bin",
         {.exe_folder = "D:\\bin", .exe_folder_writable = true, .roaming_data = app_data},
         "D:\\bin"},
        {"installed, run by an administrator",
         {.exe_folder = "C:\\Program Files\\Corvena",
          .exe_folder_writable = true,
          .home = "C:\\Users\\u",
          .roaming_data = app_data,
          .uninstaller_beside = true},
         "C:\\Users\\u\\AppData\\Roaming\\Corvena"},
        {"installed, run by a user",
         {.exe_folder = "C:\\Program Files\\Corvena",
          .roaming_data = app_data,
          .uninstaller_beside = true},
         "C:\\Users\\u\\AppData\\Roaming\\Corvena"},
        {"unzipped where the user cannot write",
         {.exe_folder = "C:\\Tools\\corvena", .roaming_data = app_data},
         "C:\\Users\\u\\AppData\\Roaming\\Corvena"},
        {"--home wins",
         {.home_argument = "E:\\h",
          .exe_folder = "C:\\Program Files\\Corvena",
          .roaming_data = app_data,
          .uninstaller_beside = true},
         "E:\\h"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(choose_program_directory(c.facts), c.expected) << c.name;
}

// Packages go where an owner finds them: never into the hidden %APPDATA%.
TEST(PackagesFolder, TheInstalledWindowsProgramsGoToDocuments) {
    // Documents are chosen only when the program directory is exactly the Corvena folder below
    // this one and a documents folder is known. Anything else comes back unchanged, another folder
    // below it included.
    const std::string app_data = "C:\\Users\\u\\AppData\\Roaming";
    const std::string documents = "C:\\Users\\u\\Documents";
    const struct {
        const char* name;
        // In the order choose_packages_folder takes them, followed by the result. All four have
        // the same type, so a swapped pair would still compile.
        std::string program_directory, roaming_data, documents, expected;
    } cases[] = {
        {"installed", app_data + "\\Corvena", app_data, documents, documents + "\\Corvena"},
        {"unzipped", "C:\\Tools\\corvena", app_data, documents, "C:\\Tools\\corvena"},
        {"--home", "E:\\h", app_data, documents, "E:\\h"},
        {"another folder below %APPDATA%", app_data + "\\Other", app_data, documents,
         app_data + "\\Other"},
        {"no documents folder known", app_data + "\\Corvena", app_data, "", app_data + "\\Corvena"},
        {"POSIX", "/home/u/.local/share/corvena", "", "", "/home/u/.local/share/corvena"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(choose_packages_folder(c.program_directory, c.roaming_data, c.documents),
                  c.expected)
            << c.name;
}

}  // namespace
}  // namespace corvena

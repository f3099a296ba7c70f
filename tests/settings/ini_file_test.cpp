/*
 * Checks reading and writing of profile-style text files, mostly against exact bytes. Reads go
 * either through a file or straight through a text in memory, and both give an empty string for
 * whatever is not there. Writes change one key or a batch and are judged by the whole file
 * afterwards, so a lost or reordered line shows up. The last test holds the one-pass section
 * parser to the same answers as the single lookups.
 */
#include "settings/ini_file.h"

#include <gtest/gtest.h>

#include "support/gbk_literal.h"
#include "support/temp_folder.h"
#include "util/file_io.h"

namespace corvena {
namespace {

using test::gbk;

// A file as Windows' own profile functions write it: CR LF, "key=value".
const std::string windows_file =
    "[DL_PIC]\r\ndownload=\xD5\xE6\r\nfall=3\r\n\r\n"
    "[PR_INFO]\r\n  Price = 120 \r\nnum=\"  5 \"\r\nquoted='x'\r\nhalf=\"x\r\nempty=\r\n"
    "[REPLACE]\r\n1=\xBC\xDB\xB8\xF1\r\nno equals line\r\n";

// Only a matching pair of quotes is taken off: half has an opening quote alone and keeps it. A
// line without "=" is no key, so asking for its text gives nothing.
TEST(IniFile, ReadsWithTheWindowsProfileRules) {
    test::TempFolder folder;
    const std::string file = folder.file("options.ini");
    ASSERT_TRUE(replace_whole_file(file, windows_file));
    struct Case {
        std::string section, key, value;
    } cases[] = {
        {"DL_PIC", "download", gbk("真")},
        {"dl_pic", "DOWNLOAD", gbk("真")},  // names without regard to case
        {"PR_INFO", "price", "120"},        // blanks around key and value
        {"PR_INFO", "num", "  5 "},         // one pair of quotes goes, inner blanks stay
        {"PR_INFO", "quoted", "x"},
        {"PR_INFO", "half", "\"x"},
        {"PR_INFO", "empty", ""},
        {"PR_INFO", "download", ""},  // keys belong to their section
        {"REPLACE", "1", gbk("价格")},
        {"SAVE", "type", ""},
        {"REPLACE", "no equals line", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(read_ini_value(file, c.section, c.key), c.value) << c.section << "/" << c.key;
    // A missing file reads like a missing key, so a caller cannot tell the two apart by the value.
    EXPECT_EQ(read_ini_value(folder.file("missing.ini"), "DL_PIC", "download"), "");
}

TEST(IniFile, WritesKeepEveryOtherLine) {
    test::TempFolder folder;
    const std::string file = folder.file("options.ini");
    ASSERT_TRUE(replace_whole_file(file, windows_file));
    // The section is found whatever its case and its header stays as it was, but the key's line is
    // written anew in the caller's spelling: fall=3 becomes FALL=1.
    ASSERT_TRUE(write_ini_value(file, "dl_pic", "FALL", "1"));               // replace
    // A new key goes after the section's last line with text, before the blank line that parts it
    // from the next section.
    ASSERT_TRUE(write_ini_value(file, "DL_PIC", "taobao_only", gbk("假")));  // new key
    ASSERT_TRUE(write_ini_value(file, "SAVE", "type", "4"));                 // new section
    std::string text;
    ASSERT_TRUE(read_whole_file(file, text));
    EXPECT_EQ(text,
              "[DL_PIC]\r\ndownload=\xD5\xE6\r\nFALL=1\r\ntaobao_only=\xBC\xD9\r\n\r\n"
              "[PR_INFO]\r\n  Price = 120 \r\nnum=\"  5 \"\r\nquoted='x'\r\nhalf=\"x\r\nempty=\r\n"
              "[REPLACE]\r\n1=\xBC\xDB\xB8\xF1\r\nno equals line\r\n[SAVE]\r\ntype=4\r\n");
    EXPECT_EQ(read_ini_value(file, "SAVE", "type"), "4");
    EXPECT_EQ(read_ini_value(file, "DL_PIC", "fall"), "1");

    // The same values in one write give the same text.
    const std::string batch = folder.file("batch.ini");
    ASSERT_TRUE(replace_whole_file(batch, windows_file));
    // The batch mixes all three kinds of write, so its entries must see each other's effect: the
    // second adds to the section the first has just changed.
    ASSERT_TRUE(write_ini_values(
        batch,
        {{"dl_pic", "FALL", "1"}, {"DL_PIC", "taobao_only", gbk("假")}, {"SAVE", "type", "4"}}));
    std::string batch_text;
    ASSERT_TRUE(read_whole_file(batch, batch_text));
    EXPECT_EQ(batch_text, text);
}

TEST(IniFile, CreatesTheFileAndRoundTripsValues) {
    test::TempFolder folder;
    const std::string file = folder.file("new.ini");
    ASSERT_TRUE(write_ini_value(file, "REPLACE", "to3", gbk(" 新文本")));
    // An empty value is stored as a key with nothing after the "=", and reads the same as no key.
    ASSERT_TRUE(write_ini_value(file, "REPLACE", "to2", ""));
    EXPECT_EQ(read_ini_value(file, "REPLACE", "to3"), gbk("新文本"));  // a leading blank is lost
    EXPECT_EQ(read_ini_value(file, "REPLACE", "to2"), "");
    // The file is created when needed, its folder is not: callers make the folder first.
    EXPECT_FALSE(write_ini_value(folder.file("no/folder.ini"), "a", "b", "c"));
}

// A carriage return alone ends a line, and a byte-order mark must not become part of the first
// header, or section a would not be found.
TEST(IniFile, CarriageReturnLinesAndAByteOrderMarkReadAsTheSystemReadsThem) {
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"CR only", "[a]\rk=1\r[b]\rk=2\r"},
        {"mark", "\xEF\xBB\xBF[a]\r\nk=1\r\n[b]\r\nk=2\r\n"},
        {"mark and LF", "\xEF\xBB\xBF[a]\nk=1\n[b]\nk=2"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ini_value_in_text(c.text, "a", "k"), "1") << c.name;
        EXPECT_EQ(ini_value_in_text(c.text, "b", "k"), "2") << c.name;
    }
    test::TempFolder folder;
    ASSERT_TRUE(replace_whole_file(folder.file("x.ini"), cases[1].text));
    ASSERT_TRUE(write_ini_value(folder.file("x.ini"), "a", "k", "3"));
    std::string bytes;
    ASSERT_TRUE(read_whole_file(folder.file("x.ini"), bytes));
    // The mark stays at the front, once, and the k of section b is untouched.
    EXPECT_EQ(bytes, "\xEF\xBB\xBF[a]\r\nk=3\r\n[b]\r\nk=2\r\n");
}

// In the last form the outer blanks go first, which leaves the two quotes as a pair to take off.
TEST(IniFile, EmptyQuotesReadAsAnEmptyValue) {
    for (const std::string line : {"k=\"\"", "k=''", "k = \"\" "})
        EXPECT_EQ(ini_value_in_text("[s]\r\n" + line + "\r\n", "s", "k"), "") << line;
}

// A file whose last line has no line end: what is written after that line
// starts a line of its own.
TEST(IniFile, WritingAfterALastLineWithoutALineEnd) {
    struct Case {
        std::string section, key, text;
    } cases[] = {
        {"a", "y", "[a]\r\nx=1\r\ny=2\r\n"},         // a new key
        {"b", "y", "[a]\r\nx=1\r\n[b]\r\ny=2\r\n"},  // a new section
    };
    test::TempFolder folder;
    const std::string file = folder.file("options.ini");
    for (const Case& c : cases) {
        // Both cases start from the same unfinished line, so the file is put back each time.
        ASSERT_TRUE(replace_whole_file(file, "[a]\r\nx=1"));
        ASSERT_TRUE(write_ini_value(file, c.section, c.key, "2"));
        std::string text;
        ASSERT_TRUE(read_whole_file(file, text));
        EXPECT_EQ(text, c.text) << c.section;
        // Without the added line end the new text would run on from the old value, as in x=1y=2.
        EXPECT_EQ(read_ini_value(file, "a", "x"), "1") << c.section;
    }
}

// The limit counts bytes, and a GBK character here takes two. With a limit of 5, two characters (4
// bytes) would be kept rather than two and a half, hence the limit less one below.
TEST(IniFile, LongValuesAreCutAtTheLimitWithoutSplittingACharacter) {
    test::TempFolder folder;
    const std::string file = folder.file("long.ini");
    ASSERT_TRUE(write_ini_value(file, "s", "ascii", std::string(20000, 'x')));
    EXPECT_EQ(read_ini_value(file, "s", "ascii").size(), ini_value_limit);
    std::string chinese;
    for (int i = 0; i < 6000; ++i)
        chinese += "\xD6\xD0";
    ASSERT_TRUE(write_ini_value(file, "s", "gbk", chinese));
    EXPECT_EQ(read_ini_value(file, "s", "gbk"), chinese.substr(0, ini_value_limit - 1));
}

// The text gathers the awkward cases: a key before any section, a key repeated in another case, a
// section that returns as [a] after [A], blanks inside a header, three kinds of line end and a
// section without keys.
TEST(IniFile, AllSectionsInOnePassReadAsEachValueAlone) {
    const std::string text =
        "k=before any section\r\n[A]\r\nk=1\r\nK=2\r\n q = \"x\" \r\nno pair\r\n"
        "[b]\r\nk='y'\r\n[a]\r\nk=3\r\nnew=4\r\n[ C ]\nk=5\r[empty]\r\n";
    const std::vector<IniSection> sections = ini_sections(text);
    std::vector<std::string> names;
    for (const IniSection& section : sections)
        names.push_back(section.name);
    // The second [a] adds no entry, and the blanks around C are gone.
    EXPECT_EQ(names, (std::vector<std::string>{"A", "b", "C", "empty"}));
    EXPECT_EQ(ini_section_names(text), names);
    for (const IniSection& section : sections)
        for (const char* key : {"k", "K", "q", "new", "no pair", "missing"})
            EXPECT_EQ(section.value(key), ini_value_in_text(text, section.name, key))
                << section.name << "/" << key;
    EXPECT_EQ(sections[0].value("k"), "1");  // the first of a key, the first of a section
    // new stands in the repeated [a], whose keys are not merged into the first.
    EXPECT_EQ(sections[0].value("new"), "");
    EXPECT_EQ(sections[0].value("q"), "x");
}

}  // namespace
}  // namespace corvena

/*
 * Runs the loading and saving of the options against a temporary home and checks both ends: the
 * settings in memory and the keys in the file. Tests of reading write raw keys by hand, so they
 * can store forms that a save would not produce; tests of saving fill a SettingsValues, save it
 * and load the file into a second one. A SettingsValues holds the current settings and, apart from
 * them, the layout and failure handling last loaded or saved. A save needs a failure choice, which
 * is why most tests set one even when they are about something else.
 */
#include "settings/options_file.h"

#include <gtest/gtest.h>

#include "settings/banned_words.h"
#include "settings/ini_file.h"
#include "support/gbk_literal.h"
#include "support/temp_folder.h"
#include "util/file_io.h"

namespace corvena {
namespace {

using test::gbk;

// Each test gets a new fixture and with it an empty home, so no options file exists until the test
// writes or saves one.
class OptionsFile : public ::testing::Test {
  protected:
    test::TempFolder home;
    std::string file() const { return options_file(home.path()); }
    // Stores one raw key without going through save_options. The folder is made first because the
    // ini writer does not make it. A failed ASSERT leaves this helper, not the test that called
    // it.
    void write(const char* section, const char* key, const std::string& value) {
        make_folder(home.path() + "/options");
        ASSERT_TRUE(write_ini_value(file(), section, key, value));
    }
};

// Without a file the check boxes are off and the texts empty, but the two choices are not left
// open: failures are retried and the layout is v5, both as current and as saved values.
TEST_F(OptionsFile, FirstStartWithoutAFile) {
    SettingsValues values;
    load_options(home.path(), values);
    const CopySettings s = values.get();
    EXPECT_FALSE(s.download_description || s.taobao_only || s.price_adjust || s.stock_override ||
                 s.auto_fix);
    EXPECT_FALSE(s.taobao_only_enabled);
    EXPECT_EQ(s.failure, FailureHandling::retry);
    EXPECT_EQ(values.saved_failure_handling(), FailureHandling::retry);
    EXPECT_EQ(s.price_percent, "");
    EXPECT_EQ(s.decimal_places, "");
    EXPECT_EQ(s.stock_value, "");
    // The joined text is empty only if both halves are.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(s.find_texts[i] + s.replace_texts[i], "");
    EXPECT_EQ(s.layout, PackageLayout::v5);
    EXPECT_EQ(values.saved_layout(), PackageLayout::v5);
}

// A check box is on for one stored word alone; "1" and "true" leave it off. For the layout,
// whatever is not 4 gives v5. The failure handling tells an empty value, which means retry, from
// an unknown number such as 7, which means no choice.
TEST_F(OptionsFile, OnlyTheExactStoredFormsCount) {
    struct Case {
        std::string download, type, fall;
        bool checked;
        PackageLayout layout;
        FailureHandling mode;
    } cases[] = {
        {gbk("真"), "4", "1", true, PackageLayout::v4, FailureHandling::keep},
        {"1", "5", "2", false, PackageLayout::v5, FailureHandling::remove},
        {"true", "", "3", false, PackageLayout::v5, FailureHandling::retry},
        {gbk("是"), "x", "7", false, PackageLayout::v5, FailureHandling::none},
        // values are trimmed when read
        {gbk("假"), " 4 ", "", false, PackageLayout::v4, FailureHandling::retry},
    };
    // All three keys are written in every round, so nothing is left over from the case before in
    // the shared file.
    for (const Case& c : cases) {
        write("DL_PIC", "download", c.download);
        write("SAVE", "type", c.type);
        write("DL_PIC", "fall", c.fall);
        SettingsValues values;
        load_options(home.path(), values);
        EXPECT_EQ(values.get().download_description, c.checked) << c.download;
        // This flag has no key of its own here: it follows the download box, whose option it
        // unlocks.
        EXPECT_EQ(values.get().taobao_only_enabled, c.checked);
        EXPECT_EQ(values.saved_layout(), c.layout) << c.type;
        EXPECT_EQ(values.saved_failure_handling(), c.mode) << c.fall;
        if (c.mode == FailureHandling::none) {
            EXPECT_EQ(values.get().failure, FailureHandling::none);
        }
    }
}

TEST_F(OptionsFile, AutoFixIsOnOnlyWhenStoredAsTrue) {
    // A file of an earlier version: every other value, no check section.
    write("DL_PIC", "download", gbk("真"));
    // n_type is the stored name of the stock check box, as the check on stock_override below
    // shows.
    write("PR_INFO", "n_type", gbk("真"));
    write("SAVE", "type", "4");
    SettingsValues old;
    load_options(home.path(), old);
    EXPECT_FALSE(old.get().auto_fix);
    EXPECT_TRUE(old.get().stock_override);

    for (const auto& [stored, on] : {std::pair{gbk("真"), true},
                                     {gbk("假"), false},
                                     {std::string("1"), false},
                                     {std::string("true"), false}}) {
        // Only this key changes from round to round; the others stay in the file.
        write("CHECK", "auto_fix", stored);
        SettingsValues values;
        load_options(home.path(), values);
        EXPECT_EQ(values.get().auto_fix, on) << stored;
    }
}

// The second and third replacement texts are stored crosswise: index 1 under to3 and index 2 under
// to2. Loading has to use the same odd order, or "b" and "c" would come back swapped.
TEST_F(OptionsFile, SaveAndLoadRoundTripWithTheOddReplacementKeys) {
    SettingsValues values;
    values.update([](CopySettings& s) {
        s.download_description = true;
        s.price_adjust = true;
        s.failure = FailureHandling::remove;
        s.price_percent = "85";
        s.decimal_places = "2";
        s.stock_value = "9";
        s.find_texts = {"QQ", gbk("手机"), " lead"};
        s.replace_texts = {"a", "b", "c"};
        s.layout = PackageLayout::v4;
        s.auto_fix = true;
    });
    const SaveOutcome outcome = save_options(home.path(), values);  // makes the options folder
    EXPECT_TRUE(outcome.saved);
    EXPECT_EQ(outcome.message, gbk("已经保存！"));
    EXPECT_EQ(outcome.title, gbk("提示"));
    // A successful save also moves the saved layout and failure handling on to the values just
    // written, without a new load.
    EXPECT_EQ(values.saved_layout(), PackageLayout::v4);
    EXPECT_EQ(values.saved_failure_handling(), FailureHandling::remove);
    EXPECT_EQ(read_ini_value(file(), "REPLACE", "to3"), "b");
    EXPECT_EQ(read_ini_value(file(), "REPLACE", "to2"), "c");
    EXPECT_EQ(read_ini_value(file(), "DL_PIC", "download"), gbk("真"));
    // A cleared box is written out as the word for false, not left away.
    EXPECT_EQ(read_ini_value(file(), "DL_PIC", "taobao_only"), gbk("假"));
    EXPECT_EQ(read_ini_value(file(), "CHECK", "auto_fix"), gbk("真"));

    SettingsValues loaded;
    load_options(home.path(), loaded);
    // The copy in memory still has the blank before "lead" and an unset taobao_only_enabled. Both
    // change on the way through the file, so the expectation is adjusted before comparing.
    CopySettings expected = values.get();
    expected.find_texts[2] = "lead";  // the leading blank is lost
    expected.taobao_only_enabled = true;
    const CopySettings got = loaded.get();
    EXPECT_EQ(got.find_texts, expected.find_texts);
    EXPECT_EQ(got.replace_texts, expected.replace_texts);
    EXPECT_EQ(got.price_percent, "85");
    EXPECT_EQ(got.decimal_places, "2");
    EXPECT_EQ(got.stock_value, "9");
    EXPECT_EQ(got.failure, FailureHandling::remove);
    EXPECT_EQ(got.layout, PackageLayout::v4);
    EXPECT_TRUE(got.download_description && got.price_adjust && got.auto_fix);
    EXPECT_TRUE(got.taobao_only_enabled);

    // Cleared and saved again, it reads back off.
    values.update([](CopySettings& s) { s.auto_fix = false; });
    // A box that was stored as on must be overwritten when cleared; a save that skipped cleared
    // boxes would leave it on at the next start.
    ASSERT_TRUE(save_options(home.path(), values).saved);
    EXPECT_EQ(read_ini_value(file(), "CHECK", "auto_fix"), gbk("假"));
    SettingsValues cleared;
    load_options(home.path(), cleared);
    EXPECT_FALSE(cleared.get().auto_fix);
}

// Every carriage return and every line feed becomes one space, so a CR LF pair gives two. Left as
// they are, the breaks in the first text would put a [SAVE] section with type=4 into the file.
TEST_F(OptionsFile, PastedLineBreaksAreSavedAsSpacesAndReadBackTheSame) {
    SettingsValues values;
    values.update([](CopySettings& s) {
        s.failure = FailureHandling::keep;
        s.find_texts[0] = "QQ\r\n[SAVE]\r\ntype=4";
        s.replace_texts[2] = "a\rb\nc";
        s.stock_value = "5\n";
    });
    ASSERT_TRUE(save_options(home.path(), values).saved);
    // The save changes the text in memory too, so the running program and the next start work with
    // the same text.
    EXPECT_EQ(values.get().find_texts[0], "QQ  [SAVE]  type=4");

    SettingsValues read;
    load_options(home.path(), read);
    // Inner spaces survive the reading, so "a b c" comes back whole.
    EXPECT_EQ(read.get().find_texts, values.get().find_texts);
    EXPECT_EQ(read.get().replace_texts, values.get().replace_texts);
    // The line feed first becomes a space, and reading then drops it: "5\n", "5 ", "5".
    EXPECT_EQ(read.get().stock_value, "5");           // trimmed when read, as every value
    EXPECT_EQ(read.get().layout, PackageLayout::v5);  // no stray "[SAVE]" section took over
}

// The check boxes are written before the failure choice is looked at, and the rest after it. A
// save that reports false has therefore still changed part of the file.
TEST_F(OptionsFile, SavingWithoutAFailureChoiceWritesOnlyTheCheckBoxes) {
    write("PR_INFO", "price", "77");
    SettingsValues values;
    values.update([](CopySettings& s) {
        s.stock_override = true;
        s.auto_fix = true;
        s.price_percent = "50";
        s.layout = PackageLayout::v4;
    });
    const SaveOutcome outcome = save_options(home.path(), values);
    EXPECT_FALSE(outcome.saved);
    EXPECT_EQ(outcome.message, gbk("请设置图片下载失败处理方式"));
    EXPECT_EQ(outcome.title, gbk("信息："));
    EXPECT_EQ(read_ini_value(file(), "PR_INFO", "n_type"), gbk("真"));
    EXPECT_EQ(read_ini_value(file(), "CHECK", "auto_fix"), gbk("真"));
    // The 77 written by hand stays: the 50 in memory did not reach the file.
    EXPECT_EQ(read_ini_value(file(), "PR_INFO", "price"), "77");
    EXPECT_EQ(read_ini_value(file(), "SAVE", "type"), "");
    // Neither a load nor a complete save has taken place on these values, so there is no saved
    // layout yet, although the current one is v4.
    EXPECT_EQ(values.saved_layout(), PackageLayout::none);
}

// A folder under the file's name makes the write fail on any platform, without touching
// permissions.
TEST_F(OptionsFile, AnUnwritableFileIsReported) {
    make_folder(home.path() + "/options");
    make_folder(file());  // a folder where the file should be
    SettingsValues values;
    values.update([](CopySettings& s) { s.failure = FailureHandling::keep; });
    const SaveOutcome outcome = save_options(home.path(), values);
    EXPECT_FALSE(outcome.saved);
    EXPECT_NE(outcome.message, gbk("已经保存！"));
    EXPECT_NE(outcome.message.find(gbk("配置没有保存")), std::string::npos);
}

// The first half stores values that differ from defaults such as fitting on and bottom right, so a
// key that was not written or not read would show. The second half overwrites five of the keys
// with values that are no valid choice.
TEST_F(OptionsFile, PictureChoicesRoundTripAndOddValuesReadAsDefaults) {
    SettingsValues values;
    values.update([](CopySettings& s) {
        s.failure = FailureHandling::keep;
        s.remove_banned = true;
        s.pictures.fit = false;
        s.pictures.max_bytes = 500000;
        s.pictures.max_megapixels = 30;
        s.pictures.square = true;
        s.pictures.watermark = gbk("/水印/mark.png");
        s.pictures.watermark_place = MarkPlace::top_left;
        // Zero is a real opacity and must come back as 0, not be taken for an unset value. The
        // scale is different: a stored 0 counts as odd below.
        s.pictures.watermark_opacity = 0;
        s.pictures.watermark_scale = 35;
    });
    ASSERT_TRUE(save_options(home.path(), values).saved);
    // The place is stored as a word, not as the number of the enum value.
    EXPECT_EQ(read_ini_value(file(), "PICTURES", "watermark_place"), gbk("左上"));
    EXPECT_EQ(read_ini_value(file(), "CHECK", "remove_banned"), gbk("真"));
    SettingsValues loaded;
    load_options(home.path(), loaded);
    const CopySettings got = loaded.get();
    EXPECT_TRUE(got.remove_banned);
    EXPECT_FALSE(got.pictures.fit);
    EXPECT_EQ(got.pictures.max_bytes, 500000);
    EXPECT_EQ(got.pictures.max_megapixels, 30);
    EXPECT_TRUE(got.pictures.square);
    EXPECT_EQ(got.pictures.watermark, gbk("/水印/mark.png"));
    EXPECT_EQ(got.pictures.watermark_place, MarkPlace::top_left);
    EXPECT_EQ(got.pictures.watermark_opacity, 0);
    EXPECT_EQ(got.pictures.watermark_scale, 35);

    // Values of no choice keep the defaults: fitting on, 3 MB, bottom right.
    for (const auto& [key, value] :
         std::vector<std::pair<const char*, std::string>>{{"fit", "1"},
                                                          {"max_bytes", "3MB"},
                                                          {"watermark_place", gbk("左边")},
                                                          {"watermark_opacity", "101"},
                                                          {"watermark_scale", "0"}})
        write("PICTURES", key, value);
    // Each bad value falls back by itself. "1" is no stored truth value, so fitting goes back to
    // on although the save before had turned it off; "3MB" is not a plain number; 101 is just past
    // the opacity's range.
    SettingsValues odd;
    load_options(home.path(), odd);
    // Compared with a default-made PictureSettings, not with fixed numbers, so the test follows
    // the defaults if they change.
    const PictureSettings defaults;
    EXPECT_EQ(odd.get().pictures.fit, defaults.fit);
    EXPECT_EQ(odd.get().pictures.max_bytes, defaults.max_bytes);
    EXPECT_EQ(odd.get().pictures.watermark_place, defaults.watermark_place);
    EXPECT_EQ(odd.get().pictures.watermark_opacity, defaults.watermark_opacity);
    EXPECT_EQ(odd.get().pictures.watermark_scale, defaults.watermark_scale);
}

// Both encodings must give the same list in GBK, in the file's order: blanks around a word go,
// empty lines are skipped and the repeated first word is kept once.
TEST_F(OptionsFile, BannedWordsFileInGbkOrUtf8) {
    make_folder(home.path() + "/options");
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"GBK, CR LF", gbk("包邮\r\n  秒杀 \r\n\r\n包邮\r\n")},
        {"UTF-8 with a byte-order mark, LF", "\xEF\xBB\xBF包邮\n秒杀\n"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(write_whole_file(banned_words_file(home.path()), c.text));
        EXPECT_EQ(read_owner_banned_words(home.path()),
                  (std::vector<std::string>{gbk("包邮"), gbk("秒杀")}))
            << c.name;
    }
    // The file of the last case is still there, so loading joins its two words to the built-in
    // list. They come after the built-in ones, which puts the second at the end.
    SettingsValues values;
    load_options(home.path(), values);
    const std::vector<std::string>& all = values.get().banned_words->words();
    EXPECT_EQ(all.size(), built_in_banned_words().size() + 2);
    EXPECT_EQ(all.back(), gbk("秒杀"));

    // Saving replaces the owner's list as a whole, so the earlier two words are gone, and the
    // empty entry is not stored.
    ASSERT_TRUE(save_owner_banned_words(home.path(), {gbk("第一名"), ""}));
    EXPECT_EQ(read_owner_banned_words(home.path()), std::vector<std::string>{gbk("第一名")});
}

// The day's budget: a whole number of calls, both sides of the nine digits;
// anything else is no budget, as an empty value is.
TEST_F(OptionsFile, DailyCallsIsAWholeNumberOrNoBudget) {
    // 0 is a budget of no calls and differs from nullopt, which sets no limit. 999999999 is the
    // largest accepted value; one more has ten digits and counts as none. A sign, a separator or
    // an exponent voids the value, and no leading part of it is used: "10,000" does not become 10.
    const struct {
        const char* text;
        std::optional<std::int64_t> budget;
    } cases[] = {
        {"", std::nullopt},       {"0", 0},
        {"5000", 5000},           {" 20 ", 20},
        {"999999999", 999999999}, {"1000000000", std::nullopt},
        {"-1", std::nullopt},     {"10,000", std::nullopt},
        {"1e3", std::nullopt},    {"abc", std::nullopt},
    };
    for (const auto& c : cases) {
        write("LIMITS", "daily_calls", c.text);
        SettingsValues values;
        load_options(home.path(), values);
        EXPECT_EQ(values.get().daily_calls, c.budget) << '"' << c.text << '"';
    }
    SettingsValues values;
    // The temporary folder lives until the call returns, so the load sees a folder that exists but
    // has no options file.
    load_options(test::TempFolder().path(), values);
    EXPECT_EQ(values.get().daily_calls, std::nullopt) << "no file";
}

// [SAVE] split: a whole number of items per part, up to nine digits; any
// other value is one file. An options file gets the key only once parts are
// chosen, and keeps it (emptied) when they are given up.
TEST_F(OptionsFile, SplitIsItemsPerPartOrOneFileAndIsWrittenOnceChosen) {
    // Here 0 and "no valid number" mean the same, one file, so a plain int is enough where the
    // daily calls need an optional.
    const struct {
        const char* text;
        int split;
    } cases[] = {
        {"", 0},           {"0", 0},   {"1", 1},
        {" 500 ", 500},    {"-5", 0},  {"999999999", 999999999},
        {"1000000000", 0}, {"1e3", 0},
    };
    for (const auto& c : cases) {
        write("SAVE", "split", c.text);
        SettingsValues values;
        load_options(home.path(), values);
        EXPECT_EQ(values.get().package_split, c.split) << '"' << c.text << '"';
    }

    // The loop has left a split key in the fixture's own file. Whether a save adds one by itself
    // can only be seen in a home without it.
    test::TempFolder fresh;
    const std::string fresh_file = options_file(fresh.path());
    SettingsValues values;
    values.update([](CopySettings& s) { s.failure = FailureHandling::keep; });
    ASSERT_TRUE(save_options(fresh.path(), values).saved);
    std::string text;
    ASSERT_TRUE(read_whole_file(fresh_file, text));
    EXPECT_EQ(text.find("split"), std::string::npos) << "written unasked";
    values.update([](CopySettings& s) { s.package_split = 2000; });
    ASSERT_TRUE(save_options(fresh.path(), values).saved);
    EXPECT_EQ(read_ini_value(fresh_file, "SAVE", "split"), "2000");
    // Once the key exists, giving up the parts must empty it, or the 2000 would return at the next
    // load.
    values.update([](CopySettings& s) { s.package_split = 0; });
    ASSERT_TRUE(save_options(fresh.path(), values).saved);
    ASSERT_TRUE(read_whole_file(fresh_file, text));
    // The raw text is searched because read_ini_value gives an empty string for an emptied key and
    // for a missing one alike.
    EXPECT_NE(text.find("split="), std::string::npos);
    EXPECT_EQ(read_ini_value(fresh_file, "SAVE", "split"), "");
}

}  // namespace
}  // namespace corvena

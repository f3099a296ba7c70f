#include "settings/options_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "settings/ini_file.h"
#include "support/gbk_literal.h"
#include "support/temp_folder.h"
#include "util/file_io.h"

namespace corvena {
namespace {

using test::gbk;

class OptionsFile : public ::testing::Test {
  protected:
    test::TempFolder home;
    std::string file() const { return options_file(home.path()); }
    void write(const char* section, const char* key, const std::string& value) {
        ::mkdir((home.path() + "/options").c_str(), 0755);
        ASSERT_TRUE(write_ini_value(file(), section, key, value));
    }
};

TEST_F(OptionsFile, FirstStartWithoutAFile) {
    SettingsValues values;
    load_options(home.path(), values);
    const CopySettings s = values.get();
    EXPECT_FALSE(s.download_description || s.taobao_only || s.price_adjust || s.stock_override);
    EXPECT_FALSE(s.taobao_only_enabled);
    EXPECT_EQ(s.failure_choice, failure_retry);
    EXPECT_EQ(values.saved_failure_mode(), 3);
    EXPECT_EQ(s.price_percent, "");
    EXPECT_EQ(s.decimal_places, "");
    EXPECT_EQ(s.stock_value, "");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(s.find_texts[i] + s.replace_texts[i], "");
    EXPECT_FALSE(s.version4);
    EXPECT_EQ(values.saved_package_version(), 5);
}

TEST_F(OptionsFile, OnlyTheExactStoredFormsCount) {
    struct Case {
        std::string download, type, fall;
        bool checked;
        int version;
        int mode;  // 0: not set
    } cases[] = {
        {gbk("真"), "4", "1", true, 4, 1},   {"1", "5", "2", false, 5, 2},
        {"true", "", "3", false, 5, 3},      {gbk("是"), "x", "7", false, 5, 0},
        {gbk("假"), " 4 ", "", false, 4, 3},  // values are trimmed when read
    };
    for (const Case& c : cases) {
        write("DL_PIC", "download", c.download);
        write("SAVE", "type", c.type);
        write("DL_PIC", "fall", c.fall);
        SettingsValues values;
        load_options(home.path(), values);
        EXPECT_EQ(values.get().download_description, c.checked) << c.download;
        EXPECT_EQ(values.get().taobao_only_enabled, c.checked);
        EXPECT_EQ(values.saved_package_version(), c.version) << c.type;
        EXPECT_EQ(values.saved_failure_mode(), c.mode) << c.fall;
        if (c.mode == 0) {
            EXPECT_EQ(values.get().failure_choice, failure_none);
        }
    }
}

TEST_F(OptionsFile, SaveAndLoadRoundTripWithTheOddReplacementKeys) {
    SettingsValues values;
    values.update([](CopySettings& s) {
        s.download_description = true;
        s.price_adjust = true;
        s.failure_choice = failure_remove;
        s.price_percent = "85";
        s.decimal_places = "2";
        s.stock_value = "9";
        s.find_texts = {"QQ", gbk("手机"), " lead"};
        s.replace_texts = {"a", "b", "c"};
        s.version4 = true;
    });
    const SaveOutcome outcome = save_options(home.path(), values);  // makes the options folder
    EXPECT_TRUE(outcome.saved);
    EXPECT_EQ(outcome.message, gbk("已经保存！"));
    EXPECT_EQ(outcome.title, gbk("提示"));
    EXPECT_EQ(values.saved_package_version(), 4);
    EXPECT_EQ(values.saved_failure_mode(), 2);
    EXPECT_EQ(read_ini_value(file(), "REPLACE", "to3"), "b");
    EXPECT_EQ(read_ini_value(file(), "REPLACE", "to2"), "c");
    EXPECT_EQ(read_ini_value(file(), "DL_PIC", "download"), gbk("真"));
    EXPECT_EQ(read_ini_value(file(), "DL_PIC", "taobao_only"), gbk("假"));

    SettingsValues loaded;
    load_options(home.path(), loaded);
    CopySettings expected = values.get();
    expected.find_texts[2] = "lead";  // the leading blank is lost
    expected.taobao_only_enabled = true;
    const CopySettings got = loaded.get();
    EXPECT_EQ(got.find_texts, expected.find_texts);
    EXPECT_EQ(got.replace_texts, expected.replace_texts);
    EXPECT_EQ(got.price_percent, "85");
    EXPECT_EQ(got.decimal_places, "2");
    EXPECT_EQ(got.stock_value, "9");
    EXPECT_EQ(got.failure_choice, failure_remove);
    EXPECT_TRUE(got.version4 && got.download_description && got.price_adjust);
    EXPECT_TRUE(got.taobao_only_enabled);
}

TEST_F(OptionsFile, SavingWithoutAFailureChoiceWritesOnlyTheCheckBoxes) {
    write("PR_INFO", "price", "77");
    SettingsValues values;
    values.update([](CopySettings& s) {
        s.stock_override = true;
        s.price_percent = "50";
        s.version4 = true;
    });
    const SaveOutcome outcome = save_options(home.path(), values);
    EXPECT_FALSE(outcome.saved);
    EXPECT_EQ(outcome.message, gbk("请设置图片下载失败处理方式"));
    EXPECT_EQ(outcome.title, gbk("信息："));
    EXPECT_EQ(read_ini_value(file(), "PR_INFO", "n_type"), gbk("真"));
    EXPECT_EQ(read_ini_value(file(), "PR_INFO", "price"), "77");
    EXPECT_EQ(read_ini_value(file(), "SAVE", "type"), "");
    EXPECT_EQ(values.saved_package_version(), 0);
}

TEST_F(OptionsFile, AnUnwritableFileIsReported) {
    ::mkdir((home.path() + "/options").c_str(), 0755);
    ::mkdir(file().c_str(), 0755);  // a folder where the file should be
    SettingsValues values;
    values.update([](CopySettings& s) { s.failure_choice = failure_keep; });
    const SaveOutcome outcome = save_options(home.path(), values);
    EXPECT_FALSE(outcome.saved);
    EXPECT_NE(outcome.message, gbk("已经保存！"));
    EXPECT_NE(outcome.message.find(gbk("配置没有保存")), std::string::npos);
}

}  // namespace
}  // namespace corvena

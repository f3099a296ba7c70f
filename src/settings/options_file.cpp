#include "options_file.h"

#include <algorithm>

#include "banned_words.h"
#include "ini_file.h"
#include "program_directory.h"
#include "util/file_io.h"
#include "util/gbk_text.h"

namespace corvena {

namespace {

// The new texts of replacements two and three are kept under "to3" and
// "to2": files written by earlier versions depend on that pairing.
constexpr const char* replace_keys[3] = {"to1", "to3", "to2"};
constexpr const char* find_keys[3] = {"1", "2", "3"};

void one_line(std::string& text) {
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
}

// A whole number of seconds up to a day; anything else is the default.
int wait_seconds(const std::string& text) {
    if (text.empty() || text.size() > 5 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return CopySettings{}.ban_wait_seconds;
    return std::min(std::stoi(text), 86400);
}

// A whole number of calls (up to nine digits, surrounding blanks allowed);
// an empty or any other value is no budget.
std::optional<std::int64_t> daily_call_budget(std::string text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return std::nullopt;
    text = text.substr(first, text.find_last_not_of(" \t") + 1 - first);
    if (text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoll(text);
}

}  // namespace

int items_per_part(std::string text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return 0;
    text = text.substr(first, text.find_last_not_of(" \t") + 1 - first);
    if (text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return 0;
    return std::stoi(text);
}

std::string options_file(const std::string& program_directory) {
    return options_folder(program_directory) + "/options.ini";
}

void load_options(const std::string& program_directory, SettingsValues& values) {
    const std::string file = options_file(program_directory);
    auto read = [&](const char* section, const char* key) {
        return read_ini_value(file, section, key);
    };
    const std::string yes = gbk("真");
    std::string text;
    read_whole_file(file, text);  // a missing file has no rules
    const RuleSource rules = rule_source_in_text(text);
    FailureHandling saved_failure = values.saved_failure_handling();
    values.update([&](CopySettings& s) {
        s.download_description = read("DL_PIC", "download") == yes;
        s.taobao_only = read("DL_PIC", "taobao_only") == yes;
        s.price_adjust = read("PR_INFO", "p_type") == yes;
        s.stock_override = read("PR_INFO", "n_type") == yes;
        s.auto_fix = read("CHECK", "auto_fix") == yes;  // files without the key: off
        s.remove_banned = read("CHECK", "remove_banned") == yes;
        s.pictures = read_picture_settings(read);
        s.banned_words = std::make_shared<const BannedWordList>(
            all_banned_words(read_owner_banned_words(program_directory)));
        s.ban_wait_seconds = wait_seconds(read("LIMITS", "ban_wait_seconds"));
        s.daily_calls = daily_call_budget(read("LIMITS", "daily_calls"));
        // The only place where the two boxes are linked.
        s.taobao_only_enabled = s.download_description;
        // A missing value means retrying; a value of no choice changes nothing.
        const std::string fall = read("DL_PIC", "fall");
        const FailureHandling handling =
            fall.empty() ? FailureHandling::retry : failure_from_file_value(fall);
        if (handling != FailureHandling::none) {
            s.failure = handling;
            saved_failure = handling;
        }
        s.price_percent = read("PR_INFO", "price");
        s.decimal_places = read("PR_INFO", "price_num");
        s.stock_value = read("PR_INFO", "num");
        for (int i = 0; i < 3; ++i) {
            s.find_texts[i] = read("REPLACE", find_keys[i]);
            s.replace_texts[i] = read("REPLACE", replace_keys[i]);
        }
        s.layout = read("SAVE", "type") == "4" ? PackageLayout::v4 : PackageLayout::v5;
        s.package_split = items_per_part(read("SAVE", "split"));
        set_rules(s, rules.texts, rules.line_of);
    });
    values.set_saved_failure_handling(saved_failure);
    values.set_saved_layout(values.get().layout);
}

SaveOutcome save_options(const std::string& program_directory, SettingsValues& values) {
    const std::string folder = options_folder(program_directory);
    make_folder(folder);  // an existing folder is no error
    const std::string file = options_file(program_directory);
    // A line break pasted into a box would cut the value and start a stray
    // line in the file: each is stored as a space, here and in the values,
    // so that what is saved reads back the same.
    values.update([](CopySettings& s) {
        for (std::string* text : {&s.price_percent, &s.decimal_places, &s.stock_value})
            one_line(*text);
        for (std::string& text : s.find_texts)
            one_line(text);
        for (std::string& text : s.replace_texts)
            one_line(text);
        one_line(s.pictures.watermark);
    });
    const CopySettings s = values.get();
    // A rule that would refuse every job at the next start is not written.
    if (s.rules_problem)
        return {false, gbk("配置没有保存：") + rule_problem_text(*s.rules_problem), gbk("提示")};
    std::vector<IniEntry> entries;
    auto write = [&](const char* section, const char* key, const std::string& value) {
        entries.push_back({section, key, value});
    };
    const std::string yes = gbk("真"), no = gbk("假");
    write("DL_PIC", "download", s.download_description ? yes : no);
    write("DL_PIC", "taobao_only", s.taobao_only ? yes : no);
    write("PR_INFO", "p_type", s.price_adjust ? yes : no);
    write("PR_INFO", "n_type", s.stock_override ? yes : no);
    write("CHECK", "auto_fix", s.auto_fix ? yes : no);
    if (s.failure == FailureHandling::none) {
        // The check boxes are kept even so.
        write_ini_values(file, entries);
        return {false, gbk("请设置图片下载失败处理方式"), gbk("信息：")};
    }
    write("DL_PIC", "fall", failure_file_value(s.failure));
    values.set_saved_failure_handling(s.failure);
    write("PR_INFO", "price", s.price_percent);
    write("PR_INFO", "price_num", s.decimal_places);
    write("PR_INFO", "num", s.stock_value);
    for (int i = 0; i < 3; ++i)
        write("REPLACE", find_keys[i], s.find_texts[i]);
    for (int i = 0; i < 3; ++i)
        write("REPLACE", replace_keys[i], s.replace_texts[i]);
    write("SAVE", "type", layout_file_value(s.layout));
    // Written once it is chosen, so that an options file without parts stays as it was.
    if (s.package_split > 0 || !read_ini_value(file, "SAVE", "split").empty())
        write("SAVE", "split", s.package_split > 0 ? std::to_string(s.package_split) : "");
    values.set_saved_layout(s.layout);
    write("CHECK", "remove_banned", s.remove_banned ? yes : no);
    add_picture_entries(s.pictures, entries);
    std::vector<std::string> removed_sections;
    add_rule_entries(s.rule_texts, entries, removed_sections);
    // One replacement of the file for all its values.
    const FileResult all_written = write_ini_values(file, entries, removed_sections);
    if (!all_written)
        return {false,
                gbk("配置没有保存：无法写入文件 ") + utf8_to_gbk(file) +
                    all_written.error().bracketed_cause(),
                gbk("提示")};
    return {true, gbk("已经保存！"), gbk("提示")};
}

std::string load_copy_source(const std::string& program_directory) {
    return read_ini_value(options_file(program_directory), "SOURCE", "shop");
}

FileResult save_copy_source(const std::string& program_directory, const std::string& shop_nick) {
    make_folder(options_folder(program_directory));
    return write_ini_value(options_file(program_directory), "SOURCE", "shop", shop_nick);
}

}  // namespace corvena

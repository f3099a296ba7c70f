// The operator's copy settings as the settings page shows them, read by the
// copy engine at the moment of use, and the two saved values (package version
// and failure mode) that change only when the options file is loaded or
// saved. Safe from any thread; whoever shows the settings (the window, the
// command line, a test) changes them here.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "banned_words.h"
#include "picture_settings.h"
#include "price_stock_rules.h"

namespace corvena {

// What happens to a description picture that could not be read: the
// description keeps its address, loses it, or the read is tried once more.
// `none` until the operator (or the options file) chooses.
enum class FailureHandling { none, keep, remove, retry };

// The three choices in the order of the settings page's list.
inline constexpr FailureHandling failure_choices[3] = {
    FailureHandling::keep, FailureHandling::remove, FailureHandling::retry};

// The list entry's text ("保持不变", "删除图片", "重新下载 仍失败删除", GBK), or "".
std::string failure_entry_text(FailureHandling handling);
// The list's entry index (0 to 2) and back; -1 for `none`.
int failure_list_index(FailureHandling handling);
FailureHandling failure_from_list_index(int index);
// The options file's value: "1" to "3", "" for `none`; and back (anything
// else reads as `none`).
std::string failure_file_value(FailureHandling handling);
FailureHandling failure_from_file_value(const std::string& value);

// The layout of the data package: Taobao Assistant 4.x (46 columns) or 5.x
// (47 columns); `none` until the options are loaded.
enum class PackageLayout { none, v4, v5 };

// The options file's value "4" or "5" ("" for `none`).
std::string layout_file_value(PackageLayout layout);

struct CopySettings {
    bool download_description = false;                // "下载描述图片"
    bool taobao_only = false;                         // "只下载淘宝空间图片"
    bool taobao_only_enabled = true;                  // follows download_description
    FailureHandling failure = FailureHandling::none;  // "描述图片下载失败处理方式"
    bool price_adjust = false;                        // "价格调整"
    std::string price_percent = "100";                // GBK texts as typed; the page's first values
    std::string decimal_places = "0";
    bool stock_override = false;  // "库存统一为"
    std::string stock_value = "100";
    std::array<std::string, 3> find_texts;     // replacement one to three, text to find
    std::array<std::string, 3> replace_texts;  // and their new texts
    PackageLayout layout = PackageLayout::v5;  // "生成淘宝助理4.X数据" or "…5.X数据"
    // [SAVE] split: the package in parts of at most this many items each
    // (NAME-1.csv, NAME-2.csv, …); 0 (empty): one file.
    int package_split = 0;
    bool auto_fix = false;  // "自动修正": the pre-import check applies its safe fixes
    // The check removes banned words from titles (and lists each removal).
    bool remove_banned = false;
    // The words the check looks for in titles (GBK): built-in and the owner's.
    std::shared_ptr<const BannedWordList> banned_words;
    PictureSettings pictures;
    // [PRICE_RULES] and [STOCK_RULES] as typed, and what they say: a rule
    // that is there replaces [PR_INFO]'s percentage (or its stock override).
    // A bad value leaves both rules unset and says what is wrong: no job
    // starts until it is mended.
    RuleTexts rule_texts;
    std::optional<PriceRules> price_rules;
    std::optional<StockRules> stock_rules;
    std::optional<RuleProblem> rules_problem;
    // How long one item may wait for a rate-limited credential pair to be
    // free before it fails; read from the options file, never shown or saved.
    int ban_wait_seconds = 600;
    // How many calls each app may make in a Beijing day ([LIMITS]
    // daily_calls, a whole number); none: no budget. Read from the options
    // file, never shown or saved.
    std::optional<std::int64_t> daily_calls;
};

// The rule texts into the settings: the rules they say, or the problem.
// `line_of` gives a value's line in the options file (null: not from a file).
void set_rules(CopySettings& settings, const RuleTexts& texts,
               const std::function<int(const char*, const char*)>& line_of = {});

class SettingsValues {
  public:
    using Observer = std::function<void(const CopySettings&)>;

    CopySettings get() const;
    void set(const CopySettings& settings);
    // Changes some values in one whole step.
    void update(const std::function<void(CopySettings&)>& change);

    // As last loaded or saved; `none` until then.
    PackageLayout saved_layout() const { return saved_layout_.load(); }
    FailureHandling saved_failure_handling() const { return saved_failure_.load(); }
    void set_saved_layout(PackageLayout layout) { saved_layout_ = layout; }
    void set_saved_failure_handling(FailureHandling handling) { saved_failure_ = handling; }

    // Called after each change (on the changing thread, outside the lock), so
    // a page can show values that another part set.
    void set_observer(Observer observer);

  private:
    mutable std::mutex mutex_;
    CopySettings settings_;  // guarded by mutex_
    Observer observer_;      // guarded by mutex_
    std::atomic<PackageLayout> saved_layout_{PackageLayout::none};
    std::atomic<FailureHandling> saved_failure_{FailureHandling::none};
};

}  // namespace corvena

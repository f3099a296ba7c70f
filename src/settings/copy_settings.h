// The operator's copy settings as the settings page shows them, read by the
// copy engine at the moment of use, and the two saved values (package version
// and failure mode) that change only when the options file is loaded or
// saved. Safe from any thread; whoever shows the settings (the window, the
// command line, a test) changes them here.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>

namespace corvena {

// The entries of the failure-mode list, in their order; `none` when no entry
// is chosen.
enum FailureChoice { failure_none = -1, failure_keep = 0, failure_remove = 1, failure_retry = 2 };

// The list entry's text ("保持不变", "删除图片", "重新下载 仍失败删除", GBK), or "".
std::string failure_entry_text(int choice);

struct CopySettings {
    bool download_description = false;  // "下载描述图片"
    bool taobao_only = false;           // "只下载淘宝空间图片"
    bool taobao_only_enabled = true;    // set only when the options are loaded
    int failure_choice = failure_none;  // "描述图片下载失败处理方式"
    bool price_adjust = false;          // "价格调整"
    std::string price_percent = "100";  // GBK texts as typed; the page's first values
    std::string decimal_places = "0";
    bool stock_override = false;  // "库存统一为"
    std::string stock_value = "100";
    std::array<std::string, 3> find_texts;     // replacement one to three, text to find
    std::array<std::string, 3> replace_texts;  // and their new texts
    bool version4 = false;                     // "生成淘宝助理4.X数据" (otherwise 5.X)
};

class SettingsValues {
  public:
    using Observer = std::function<void(const CopySettings&)>;

    CopySettings get() const;
    void set(const CopySettings& settings);
    // Changes some values in one whole step.
    void update(const std::function<void(CopySettings&)>& change);

    // 4 or 5, 0 until the options are loaded.
    int saved_package_version() const { return saved_package_version_.load(); }
    // 1 to 3, 0 until a load or save sets it.
    int saved_failure_mode() const { return saved_failure_mode_.load(); }
    void set_saved_package_version(int version) { saved_package_version_ = version; }
    void set_saved_failure_mode(int mode) { saved_failure_mode_ = mode; }

    // Called after each change (on the changing thread, outside the lock), so
    // a page can show values that another part set.
    void set_observer(Observer observer);

  private:
    mutable std::mutex mutex_;
    CopySettings settings_;  // guarded by mutex_
    Observer observer_;      // guarded by mutex_
    std::atomic<int> saved_package_version_{0};
    std::atomic<int> saved_failure_mode_{0};
};

}  // namespace corvena

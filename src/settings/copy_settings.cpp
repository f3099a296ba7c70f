#include "copy_settings.h"

#include "util/gbk_text.h"

namespace corvena {

std::string failure_entry_text(int choice) {
    static const char* const entries[3] = {"保持不变", "删除图片", "重新下载 仍失败删除"};
    return choice >= failure_keep && choice <= failure_retry ? gbk(entries[choice]) : std::string();
}

CopySettings SettingsValues::get() const {
    std::lock_guard lock(mutex_);
    return settings_;
}

void SettingsValues::set(const CopySettings& settings) {
    update([&](CopySettings& s) { s = settings; });
}

void SettingsValues::update(const std::function<void(CopySettings&)>& change) {
    CopySettings now;
    Observer observer;
    {
        std::lock_guard lock(mutex_);
        change(settings_);
        now = settings_;
        observer = observer_;
    }
    if (observer) observer(now);
}

void SettingsValues::set_observer(Observer observer) {
    std::lock_guard lock(mutex_);
    observer_ = std::move(observer);
}

}  // namespace corvena

/*
 * Converts the failure and layout choices to and from their list and file forms, puts parsed rules
 * into the settings, and shares one settings object between threads. Readers get a copy taken
 * under the lock. Each change goes through update(), which tells the observer afterwards.
 */
#include "copy_settings.h"

#include "util/gbk_text.h"

namespace corvena {

std::string failure_entry_text(FailureHandling handling) {
    // Must keep the order of failure_choices, whose index picks the text.
    static const char* const entries[3] = {"保持不变", "删除图片", "重新下载 仍失败删除"};
    const int index = failure_list_index(handling);
    return index >= 0 ? gbk(entries[index]) : std::string();
}

int failure_list_index(FailureHandling handling) {
    for (int i = 0; i < 3; ++i)
        if (failure_choices[i] == handling) return i;
    return -1;
}

FailureHandling failure_from_list_index(int index) {
    return index >= 0 && index < 3 ? failure_choices[index] : FailureHandling::none;
}

std::string failure_file_value(FailureHandling handling) {
    const int index = failure_list_index(handling);
    // File values count from 1: remove has index 1 and is stored as "2".
    return index >= 0 ? std::to_string(index + 1) : std::string();
}

FailureHandling failure_from_file_value(const std::string& value) {
    // The whole string must match, so "02" reads as none.
    for (int i = 0; i < 3; ++i)
        if (value == std::to_string(i + 1)) return failure_choices[i];
    return FailureHandling::none;
}

std::string layout_file_value(PackageLayout layout) {
    switch (layout) {
        case PackageLayout::v4:
            return "4";
        case PackageLayout::v5:
            return "5";
        case PackageLayout::none:
            break;
    }
    return {};
}

void set_rules(CopySettings& settings, const RuleTexts& texts,
               const std::function<int(const char*, const char*)>& line_of) {
    ReadRules read = read_rules(texts);
    // An empty line_of leaves the problem's line as read_rules set it.
    if (read.problem && line_of)
        read.problem->line = line_of(read.problem->section.c_str(), read.problem->key.c_str());
    settings.rule_texts = texts;
    settings.price_rules = std::move(read.price);
    settings.stock_rules = std::move(read.stock);
    settings.rules_problem = std::move(read.problem);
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
        // The change runs with the mutex held, so it must not call get(), update() or
        // set_observer() on this object: the mutex is not recursive.
        std::lock_guard lock(mutex_);
        change(settings_);
        now = settings_;
        observer = observer_;
    }
    // Working on copies with the lock released lets the observer call get() itself. Calling
    // update() from it would notify it again.
    if (observer) observer(now);
}

void SettingsValues::set_observer(Observer observer) {
    std::lock_guard lock(mutex_);
    observer_ = std::move(observer);
}

}  // namespace corvena

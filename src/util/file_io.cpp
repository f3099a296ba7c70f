#include "file_io.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <random>
#include <vector>

#include "gbk_text.h"
#include "temporary_name.h"

namespace corvena {

std::string FileError::cause() const {
    const char* what = "读写错误";
    switch (kind) {
        case FileFailure::missing:
            what = "文件或文件夹不存在";
            break;
        case FileFailure::access_denied:
            what = "没有权限";
            break;
        case FileFailure::in_the_way:
            what = "同名的文件或文件夹挡在路径上";
            break;
        case FileFailure::disk_full:
            what = "磁盘已满";
            break;
        case FileFailure::other:
            break;
    }
    return gbk(what) + gbk("，系统错误 ") + std::to_string(system_error);
}

std::string FileError::bracketed_cause() const {
    return gbk("（") + cause() + gbk("）");
}

std::string FileError::file_and_cause() const {
    return " " + utf8_to_gbk(path) + bracketed_cause();
}

FileResult replace_whole_file(const std::string& path, std::string_view bytes) {
    return replace_whole_file(path, {bytes});
}

FileResult replace_whole_file(const std::string& path,
                              std::initializer_list<std::string_view> pieces) {
    return replace_whole_file(path, std::vector<std::string_view>(pieces));
}

std::string temporary_suffix() {
    static constexpr char letters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::atomic<unsigned long long> state{
        std::random_device{}() ^ static_cast<unsigned long long>(
                                     std::chrono::steady_clock::now().time_since_epoch().count())};
    // The atomic step gives concurrent callers different seeds; relaxed order is enough because no
    // other data depends on it.
    unsigned long long seed = state.fetch_add(0x9E3779B97F4A7C15ULL, std::memory_order_relaxed);
    std::string suffix;
    for (int k = 0; k < temporary_suffix_length; ++k) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        // The low bits of such a generator repeat quickly, so higher ones choose the letter; the
        // -1 leaves out the terminating null.
        suffix += letters[(seed >> 33) % (sizeof letters - 1)];
    }
    return suffix;
}

void remove_stale_temporaries(const std::string& path) {
    const std::filesystem::path target = file_system_path(path);
    const std::string prefix = native_string(target.filename()) + ".tmp-";
    std::error_code error;
    std::filesystem::directory_iterator it(
        target.has_parent_path() ? target.parent_path() : std::filesystem::path("."), error);
    // increment sets `error` afresh, so a file that cannot be checked or removed does not end the
    // sweep.
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        const std::string name = native_string(it->path().filename());
        if (name.size() == prefix.size() + temporary_suffix_length && name.starts_with(prefix) &&
            it->is_regular_file(error))
            std::filesystem::remove(it->path(), error);
    }
}

namespace {

// "NAME.tmp-XXXXXX", as temporary_suffix makes its six letters or digits.
bool is_temporary_name(std::string_view name) {
    constexpr std::string_view mark = ".tmp-";
    if (name.size() <= mark.size() + temporary_suffix_length) return false;
    const std::size_t at = name.size() - temporary_suffix_length - mark.size();
    if (name.substr(at, mark.size()) != mark) return false;
    for (const char c : name.substr(at + mark.size()))
        if (!(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z') && !(c >= '0' && c <= '9'))
            return false;
    return true;
}

}  // namespace

void remove_stale_temporaries_in(const std::string& folder) {
    std::error_code error;
    std::filesystem::directory_iterator it(file_system_path(folder), error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        std::error_code ignored;
        if (is_temporary_name(native_string(it->path().filename())) &&
            it->symlink_status(ignored).type() == std::filesystem::file_type::regular)
            std::filesystem::remove(it->path(), ignored);
    }
}

std::string native_path(std::string_view gbk_path) {
    return gbk_to_utf8(gbk_path);
}

}  // namespace corvena

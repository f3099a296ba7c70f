/*
 * Carries the parts of whole-file replacement that need no direct system call. The single-view and
 * list forms of replace_whole_file both end in the vector form, and remove_stale_temporaries finds
 * leftovers by ".tmp-" and the length that temporary_suffix gives its names.
 */
#include "file_io.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <random>
#include <vector>

#include "gbk_text.h"
#include "temporary_name.h"

namespace corvena {

bool replace_whole_file(const std::string& path, std::string_view bytes) {
    // The braces select the initializer_list overload; a bare `bytes` would call this function
    // again without end.
    return replace_whole_file(path, {bytes});
}

bool replace_whole_file(const std::string& path, std::initializer_list<std::string_view> pieces) {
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

std::string native_path(std::string_view gbk_path) {
    return gbk_to_utf8(gbk_path);
}

}  // namespace corvena

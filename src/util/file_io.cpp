#include "file_io.h"

#include <filesystem>
#include <vector>

#include "gbk_text.h"

namespace corvena {

bool replace_whole_file(const std::string& path, std::string_view bytes) {
    return replace_whole_file(path, {bytes});
}

bool replace_whole_file(const std::string& path, std::initializer_list<std::string_view> pieces) {
    return replace_whole_file(path, std::vector<std::string_view>(pieces));
}

void remove_stale_temporaries(const std::string& path) {
    const std::filesystem::path target = file_system_path(path);
    const std::string prefix = native_string(target.filename()) + ".tmp-";
    std::error_code error;
    std::filesystem::directory_iterator it(
        target.has_parent_path() ? target.parent_path() : std::filesystem::path("."), error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        const std::string name = native_string(it->path().filename());
        // Exactly the six characters mkstemp puts in place of "XXXXXX".
        if (name.size() == prefix.size() + 6 && name.starts_with(prefix) &&
            it->is_regular_file(error))
            std::filesystem::remove(it->path(), error);
    }
}

std::string native_path(std::string_view gbk_path) {
    return gbk_to_utf8(gbk_path);
}

}  // namespace corvena

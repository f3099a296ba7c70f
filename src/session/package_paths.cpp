/*
 * Derives and checks the paths a job writes to. A save path is proposed from the list's name or
 * the time, or taken from a dialog or typed text and completed with ".csv".
 * check_save_path_characters and check_job_outputs then look for reasons to refuse it, and return
 * nothing when they find none. Most paths here are GBK; those named native, and the members of
 * JobOutputs, are in the system's own form.
 */
#include "package_paths.h"

#include <filesystem>

#include "settings/program_directory.h"
#include "util/file_io.h"
#include "util/gbk_text.h"
#include "workspace/package_location.h"

namespace corvena {

std::string default_package_path(const std::string& list_path) {
    const std::size_t slash = list_path.find_last_of(path_separators);
    const std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
    // A dot in a folder name lies before `name_start` and does not count either: "shop.v1/items"
    // becomes "shop.v1/items.csv".
    const std::size_t dot = list_path.rfind('.');
    // A dot that starts the name (".items") begins no extension.
    const bool has_extension = dot != std::string::npos && dot > name_start;
    return list_path.substr(0, has_extension ? dot : list_path.size()) + ".csv";
}

std::string default_save_path(const std::string& program_directory, const std::string& seconds) {
    return utf8_to_gbk(packages_folder(program_directory)) + path_separator + "csv" + seconds +
           ".csv";
}

namespace {

// A file dialog answers with "/" on Windows too: either separator ends a folder.
std::string file_name(const std::string& path) {
    const std::size_t last = path.find_last_of(std::string{'/', path_separator});
    return last == std::string::npos ? path : path.substr(last + 1);
}

// A package name needs a base before its first ".": "items.csv" has one;
// ".csv" has none, and neither has a name without a "." (the chosen path's
// "." may lie in a folder name), whose base would end nowhere.
bool has_base_name(const std::string& name) {
    const std::size_t dot = name.find('.');
    return dot != std::string::npos && dot > 0;
}

SavePathChoice checked(std::string path) {
    if (!has_base_name(file_name(path)))
        return {false, "", {gbk("请检查文件名是否正确！"), gbk("提示")}};
    return {true, std::move(path), {}};
}

}  // namespace

// A "." anywhere in the path, even in a folder, keeps ".csv" from being added. "a.b/items" is thus
// refused by has_base_name, while typed_save_path looks at the name alone and makes it
// "a.b/items.csv".
SavePathChoice choose_save_path(const std::string& chosen) {
    return checked(chosen.find('.') == std::string::npos ? chosen + ".csv" : chosen);
}

SavePathChoice typed_save_path(const std::string& typed) {
    return checked(file_name(typed).find('.') == std::string::npos ? typed + ".csv" : typed);
}

// A character that GBK lacks does not survive the way there and back, so the result differs from
// the path.
bool gbk_can_hold(const std::string& native_path) {
    return gbk_to_utf8(utf8_to_gbk(native_path)) == native_path;
}

std::optional<PathRefusal> check_save_path_characters(const std::string& native_path) {
    if (gbk_can_hold(native_path)) return std::nullopt;
    return PathRefusal{gbk("保存路径含有无法使用的字符："), gbk("提示")};
}

JobOutputs job_outputs(const std::string& save_path) {
    PackageLocation location;
    location.set_save_path(save_path);
    const std::string folder = location.package_folder();
    return {native_path(save_path), native_path(folder + ".log"), native_path(folder)};
}

std::optional<PathRefusal> check_job_outputs(const std::string& save_path,
                                             const std::string& list_path) {
    namespace fs = std::filesystem;
    const JobOutputs outputs = job_outputs(save_path);
    auto refuse = [](const char* why, const std::string& path) {
        return PathRefusal{gbk(why) + utf8_to_gbk(path), gbk("提示")};
    };
    std::error_code error;
    // A missing file passes, as the job will create it. The pictures path is left out because it
    // is a folder.
    for (const std::string& file : {outputs.package, outputs.log}) {
        const fs::file_status status = fs::status(file_system_path(file), error);
        if (fs::exists(status) && !fs::is_regular_file(status))
            return refuse("保存路径已经存在，但不是普通文件：", file);
    }
    if (!list_path.empty()) {
        for (const std::string& output : {outputs.package, outputs.log, outputs.pictures}) {
            const fs::path path = file_system_path(output);
            // Compares the files themselves, not the spelling, so a relative path or a link to the
            // list is found too. An output that does not exist yet cannot be the list.
            if (fs::exists(path, error) && fs::equivalent(path, file_system_path(list_path), error))
                return refuse("数据包的文件不能是正在读取的宝贝列表：", output);
        }
    }
    return std::nullopt;
}

}  // namespace corvena

#include "package_paths.h"

#include "collect/page_text.h"
#include "util/gbk_text.h"
#include "workspace/package_location.h"

namespace corvena {

std::string default_package_path(const std::string& list_path) {
    const std::size_t slash = list_path.rfind('/');
    const std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = list_path.rfind('.');
    // A dot that starts the name (".items") begins no extension.
    const bool has_extension = dot != std::string::npos && dot > name_start;
    return list_path.substr(0, has_extension ? dot : list_path.size()) + ".csv";
}

std::string default_save_path(const std::string& program_directory, const std::string& seconds) {
    return utf8_to_gbk(program_directory) + path_separator + "csv" + seconds + ".csv";
}

namespace {

std::string file_name(const std::string& path) {
    const std::size_t last = path.rfind(path_separator);
    return last == std::string::npos ? path : path.substr(last + 1);
}

// A package name needs a base before its first ".".
SavePathChoice checked(std::string path) {
    if (page_text_between(file_name(path), "", ".").empty())
        return {false, "", {gbk("请检查文件名是否正确！"), gbk("提示")}};
    return {true, std::move(path), {}};
}

}  // namespace

SavePathChoice choose_save_path(const std::string& chosen) {
    return checked(chosen.find('.') == std::string::npos ? chosen + ".csv" : chosen);
}

SavePathChoice typed_save_path(const std::string& typed) {
    return checked(file_name(typed).find('.') == std::string::npos ? typed + ".csv" : typed);
}

}  // namespace corvena

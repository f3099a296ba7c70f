/*
 * Exports and imports the item list as text and settles the file name for an export. Each step
 * returns the message to show instead of showing it.
 */
#include "list_files.h"

#include "list_file.h"
#include "page_text.h"
#include "util/file_io.h"
#include "util/gbk_text.h"

namespace corvena {

FileOutcome export_list(const ItemList& items, const std::string& path) {
    const std::vector<ItemRow> rows = items.rows();
    if (rows.empty()) return {};
    if (!replace_whole_file(path, list_text(rows)))
        return {false, gbk("宝贝列表没有导出：无法写入文件 ") + utf8_to_gbk(path), gbk("提示")};
    return {true, gbk("宝贝列表已经成功导出！"), gbk("提示")};
}

FileOutcome import_list(ItemList& items, const std::string& path) {
    std::string bytes;
    if (!read_whole_file(path, bytes))
        return {false, gbk("宝贝列表没有导入：无法读取文件 ") + utf8_to_gbk(path), gbk("提示")};
    // Happens after the read has succeeded, so an unreadable file leaves the list as it was.
    items.clear();
    items.append_rows(parse_list_text(bytes));
    return {true, gbk("已经成功导入宝贝列表！"), gbk("温馨提示：")};
}

SavePathChoice choose_save_path(const std::string& chosen) {
    std::string path = chosen;
    // A choice without a dot, such as "items", becomes "items.csv".
    if (path.find('.') == std::string::npos) path += ".csv";
    const std::size_t last = path.rfind(path_separator);
    const std::string name = last == std::string::npos ? path : path.substr(last + 1);
    // The name needs something before its first dot: ".csv" is refused with a message, "items.csv"
    // passes.
    if (page_text_between(name, "", ".").empty())
        return {false, "", {false, gbk("请检查文件名是否正确！"), gbk("提示")}};
    return {true, path, {}};
}

}  // namespace corvena

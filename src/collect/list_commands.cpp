/*
 * Writes the item list to a file and reads it back, turning each result into a message for the
 * window. Import reads and parses the file before it touches the list.
 */
#include "list_commands.h"

#include "util/file_io.h"
#include "util/gbk_text.h"
#include "workspace/list_text.h"

namespace corvena {

FileOutcome export_list(const ItemList& items, const std::string& path) {
    const std::vector<ItemRow> rows = items.rows();
    if (rows.empty()) return {};
    if (!replace_whole_file(path, list_text(rows)))
        return {false, gbk("宝贝列表没有导出：无法写入文件 ") + utf8_to_gbk(path), gbk("提示")};
    return {true, gbk("宝贝列表已经成功导出！"), gbk("提示")};
}

FileOutcome import_list(ItemList& items, const std::string& path, Log& log) {
    std::string bytes;
    if (!read_whole_file(path, bytes))
        return {false, gbk("宝贝列表没有导入：无法读取文件 ") + utf8_to_gbk(path), gbk("提示")};
    ListFileRows read = read_list_file_text(bytes);
    for (int line : read.skipped_lines)
        log.stamped(gbk("  宝贝列表第 ") + std::to_string(line) +
                    gbk(" 行不是宝贝（名称||编号||价格||地址），没有导入\r\n"));
    // Cleared only once the file has been read, so a failed read costs no rows. A readable file
    // without any item line still empties the list.
    items.clear();
    items.append_rows(std::move(read.rows));
    return {true, gbk("已经成功导入宝贝列表！"), gbk("温馨提示：")};
}

}  // namespace corvena

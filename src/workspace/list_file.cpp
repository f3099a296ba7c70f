#include "list_file.h"

#include "util/file_io.h"
#include "util/gbk_text.h"

namespace corvena {

namespace {

// Each line's row, or nothing for a line that gives none; `line` counts
// from 1.
template <typename Visit>
void for_each_list_line(std::string_view text, Visit&& visit) {
    std::size_t start = 0;
    int number = 0;
    while (start < text.size()) {
        ++number;
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        // Without a final LF this passes the end of the text and stops the loop; with one it lands
        // exactly on the end, so no empty extra line is visited.
        start = end + 1;
        if (line.ends_with('\r')) line.remove_suffix(1);

        std::vector<std::string_view> pieces;
        for (std::size_t from = 0;;) {
            // A GBK character's second byte can be 0x7C, the byte of '|', so a plain byte search
            // could split inside a character.
            const std::size_t bar = find_text(line, "||", from);
            if (bar == not_found) {
                pieces.push_back(line.substr(from));
                break;
            }
            pieces.push_back(line.substr(from, bar - from));
            from = bar + 2;
        }
        // There is at least one piece, since the loop adds the rest of the line before it ends.
        // "a||7||5||u||" gives five pieces, the last empty, and so still makes a row; "a||7||5||"
        // is left with three and makes none.
        if (pieces.back().empty()) pieces.pop_back();
        if (pieces.size() != 4) {
            visit(number, line, nullptr);
            continue;
        }
        ItemRow row;
        // Assigned by column name because the file's order (name, number, price, address) is not
        // that of ItemColumn.
        row[column_name] = pieces[0];
        row[column_id] = pieces[1];
        row[column_price] = pieces[2];
        row[column_address] = pieces[3];
        visit(number, line, &row);
    }
}

// A well-formed UTF-8 text with at least one multi-byte character.
bool utf8_with_multibyte(std::string_view text) {
    bool multibyte = false;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = utf8_unit_length(text, i);
        // A single-byte unit of 0x80 or more is no ASCII character, so the text is not taken as
        // UTF-8.
        if (length == 1 && static_cast<unsigned char>(text[i]) >= 0x80) return false;
        multibyte = multibyte || length > 1;
        i += length;
    }
    return multibyte;
}

// GBK as people write it: every double-byte character in the common area
// (lead and second byte both 0xA1..0xFE). UTF-8 Chinese read as GBK puts
// second bytes below 0xA1 almost at once.
bool plausible_gbk(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        if (i + 1 >= text.size()) return false;
        const auto second = static_cast<unsigned char>(text[i + 1]);
        // The UTF-8 bytes E6 96 87 of one Chinese character fail here at once, as 0x96 is below
        // 0xA1.
        if (c < 0xA1 || c > 0xFE || second < 0xA1 || second > 0xFE) return false;
        i += 2;
    }
    return true;
}

}  // namespace

std::vector<ItemRow> parse_list_text(std::string_view text) {
    std::vector<ItemRow> rows;
    for_each_list_line(text, [&](int, std::string_view, ItemRow* row) {
        if (row) rows.push_back(std::move(*row));
    });
    return rows;
}

ListFileRows read_list_file_text(std::string_view bytes) {
    ListFileRows result;
    constexpr std::string_view bom = "\xEF\xBB\xBF";
    std::string gbk_text;
    // The mark settles the encoding alone and is cut off, or it would become part of the first
    // row's name.
    if (bytes.starts_with(bom)) {
        result.was_utf8 = true;
        gbk_text = utf8_to_gbk(bytes.substr(bom.size()));
    } else if (utf8_with_multibyte(bytes) && !plausible_gbk(bytes)) {
        // Being valid UTF-8 is not enough: the bytes C4 A3 are one character in either encoding,
        // and such a text stays GBK. Pure ASCII needs no conversion and takes the last branch.
        result.was_utf8 = true;
        gbk_text = utf8_to_gbk(bytes);
    } else {
        gbk_text = std::string(bytes);
    }
    for_each_list_line(gbk_text, [&](int number, std::string_view line, ItemRow* row) {
        if (row)
            result.rows.push_back(std::move(*row));
        else if (!trim_text(line).empty())
            result.skipped_lines.push_back(number);
    });
    return result;
}

std::string list_text(const std::vector<ItemRow>& rows) {
    auto field = [](const std::string& value) {
        // A line break inside a value would split its row in two on reading.
        if (value.find_first_of("\r\n") == std::string::npos) return value;
        std::string one_line = value;
        for (char& c : one_line)
            if (c == '\r' || c == '\n') c = ' ';
        return one_line;
    };
    std::string text;
    for (const ItemRow& row : rows) {
        text += field(row[column_name]) + "||" + field(row[column_id]) + "||" +
                field(row[column_price]) + "||" + field(row[column_address]) + "\r\n";
    }
    return trim_text(text);
}

FileOutcome export_list(const std::vector<ItemRow>& rows, const std::string& path) {
    if (rows.empty()) return {};
    if (const FileResult written = replace_whole_file(path, list_text(rows)); !written)
        return {false,
                gbk("宝贝列表没有导出：无法写入文件 ") + utf8_to_gbk(path) +
                    written.error().bracketed_cause(),
                gbk("提示")};
    return {true, gbk("宝贝列表已经成功导出！"), gbk("提示")};
}

FileOutcome import_list(ItemList& items, const std::string& path, Log& log) {
    std::string bytes;
    if (const FileResult read = read_whole_file(path, bytes); !read)
        return {false,
                gbk("宝贝列表没有导入：无法读取文件 ") + utf8_to_gbk(path) +
                    read.error().bracketed_cause(),
                gbk("提示")};
    ListFileRows read = read_list_file_text(bytes);
    for (int line : read.skipped_lines)
        log.stamped(gbk("  宝贝列表第 ") + std::to_string(line) +
                    gbk(" 行不是宝贝（名称||编号||价格||地址），没有导入\r\n"));
    items.clear();
    items.append_rows(std::move(read.rows));
    return {true, gbk("已经成功导入宝贝列表！"), gbk("温馨提示：")};
}

}  // namespace corvena

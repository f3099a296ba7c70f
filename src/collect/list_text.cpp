/*
 * Converts item rows to and from lines of the form name||number||price||address. Writing keeps
 * each row on one line, and reading drops lines that do not give exactly four fields.
 */
#include "list_text.h"

#include "util/gbk_text.h"

namespace corvena {

std::vector<ItemRow> parse_list_text(std::string_view text) {
    std::vector<ItemRow> rows;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // A last line without a line break is still read; `start` then lies past the end and the
        // loop stops.
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (line.ends_with('\r')) line.remove_suffix(1);

        std::vector<std::string_view> pieces;
        for (std::size_t from = 0;;) {
            const std::size_t bar = find_text(line, "||", from);
            if (bar == not_found) {
                pieces.push_back(line.substr(from));
                break;
            }
            pieces.push_back(line.substr(from, bar - from));
            from = bar + 2;
        }
        // A closing "||" leaves an empty last piece: "a||1||2||u||" gives five and is cut to four.
        // A row with an empty address, "a||1||2||", is cut to three and skipped, as is a blank
        // line.
        if (pieces.back().empty()) pieces.pop_back();
        if (pieces.size() != 4) continue;
        ItemRow row;
        row[column_name] = pieces[0];
        row[column_id] = pieces[1];
        row[column_price] = pieces[2];
        row[column_address] = pieces[3];
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string list_text(const std::vector<ItemRow>& rows) {
    // A line break inside a value becomes a space, or the row would be read back as two broken
    // lines.
    auto field = [](const std::string& value) {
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

}  // namespace corvena

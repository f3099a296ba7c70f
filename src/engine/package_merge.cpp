#include "package_merge.h"

#include <unordered_map>

#include "data_package.h"

namespace corvena {

namespace {

// The column of the bare item number in each layout's rows.
constexpr std::size_t item_number_column_4x = 44;
constexpr std::size_t item_number_column_5x = 36;

}  // namespace

bool read_package_rows(std::string_view bytes, ExistingPackage& package) {
    // The 5.x header starts with its version line, so it is tried first.
    for (PackageLayout layout : {PackageLayout::v5, PackageLayout::v4}) {
        const std::string header = package_header(layout);
        if (bytes.substr(0, header.size()) != header) continue;
        package.layout = layout;
        package.rows.clear();
        bytes.remove_prefix(header.size());
        // GBK's second bytes are never a quote or a line end, so bytes can
        // be scanned one by one.
        bool quoted = false;
        std::size_t start = 0;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (bytes[i] == '"') quoted = !quoted;
            if (!quoted && bytes[i] == '\n' && i > 0 && bytes[i - 1] == '\r') {
                package.rows.emplace_back(bytes.substr(start, i + 1 - start));
                start = i + 1;
            }
        }
        if (start < bytes.size())
            package.rows.emplace_back(std::string(bytes.substr(start)) + "\r\n");
        return true;
    }
    return false;
}

std::string row_item_number(std::string_view row, PackageLayout layout) {
    const std::size_t wanted =
        layout == PackageLayout::v4 ? item_number_column_4x : item_number_column_5x;
    std::size_t column = 0, start = 0;
    bool quoted = false;
    for (std::size_t i = 0; i <= row.size(); ++i) {
        const bool end = i == row.size() || (!quoted && (row[i] == ',' || row[i] == '\r'));
        if (i < row.size() && row[i] == '"') quoted = !quoted;
        if (!end) continue;
        if (column == wanted) return std::string(row.substr(start, i - start));
        if (i < row.size() && row[i] == '\r') break;
        ++column;
        start = i + 1;
    }
    return {};
}

std::vector<std::string> merge_rows(
    const ExistingPackage& existing,
    const std::vector<std::pair<std::string, std::string>>& new_rows) {
    std::unordered_map<std::string, std::size_t> latest;  // item number -> its last new row
    for (std::size_t i = 0; i < new_rows.size(); ++i)
        latest[new_rows[i].first] = i;
    std::vector<bool> placed(new_rows.size(), false);
    std::vector<std::string> merged;
    merged.reserve(existing.rows.size() + new_rows.size());
    for (const std::string& row : existing.rows) {
        const auto found = latest.find(row_item_number(row, existing.layout));
        if (found == latest.end()) {
            merged.push_back(row);
        } else if (!placed[found->second]) {
            merged.push_back(new_rows[found->second].second);
            placed[found->second] = true;
        }  // a second old row of an item already replaced goes
    }
    for (std::size_t i = 0; i < new_rows.size(); ++i)
        if (!placed[i] && latest[new_rows[i].first] == i) merged.push_back(new_rows[i].second);
    return merged;
}

}  // namespace corvena

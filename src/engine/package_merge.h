// Merging a job's rows into a data package that already exists: the rows of
// items already in it are kept, an item in both takes its new row, and new
// items follow.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "settings/copy_settings.h"

namespace corvena {

struct ExistingPackage {
    PackageLayout layout = PackageLayout::none;
    std::vector<std::string> rows;  // each ending "\r\n"
};

// Reads a package file's bytes; false when they do not start with the header
// of either layout. A row ends at a line end outside quotes: a description
// holds line breaks.
bool read_package_rows(std::string_view bytes, ExistingPackage& package);

// The item number (数字ID / num_id) of a row of the layout; "" when the row
// is too short to have one.
std::string row_item_number(std::string_view row, PackageLayout layout);

// The existing rows in their order, each replaced by the new row of the same
// item, then the new rows of other items in their order. New rows come as
// (item number, row).
std::vector<std::string> merge_rows(
    const ExistingPackage& existing,
    const std::vector<std::pair<std::string, std::string>>& new_rows);

}  // namespace corvena

// The data package file that Taobao Assistant imports: one GBK
// comma-separated line per item in the 4.x (46 columns) or 5.x (47 columns)
// layout, after the layout's header lines.
#pragma once

#include <string>
#include <vector>

#include "item_record.h"
#include "settings/copy_settings.h"
#include "util/file_result.h"

namespace corvena {

// The header lines of the layout, each ending "\r\n" (GBK).
std::string package_header(PackageLayout layout);

// One data row, ending "\r\n", in the 4.x layout for `v4` and the 5.x
// layout otherwise. `tmall_host` makes the 4.x item link. Values that hold
// a comma, a quote or a line break still read back whole: quotes inside a
// quoted column are doubled and such a bare value is quoted. The description
// arrives with its quotes already doubled and is written as it stands.
std::string format_row(const ItemRecord& record, PackageLayout layout,
                       const std::string& tmall_host);

// Writes the header and the rows to the save path (GBK text) through a
// temporary file and a rename, so that no half file is ever left; the
// failure says why when the file could not be written.
FileResult write_package(const std::string& rows_text, const std::string& save_path,
                         PackageLayout header_layout);
// The same with the rows text given as its rows, in order.
FileResult write_package(const std::vector<std::string>& rows, const std::string& save_path,
                         PackageLayout header_layout);

}  // namespace corvena

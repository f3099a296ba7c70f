// The data package file that Taobao Assistant imports: one GBK
// comma-separated line per item in the 4.x (46 columns) or 5.x (47 columns)
// layout, after the layout's header lines.
#pragma once

#include <string>
#include <vector>

#include "item_record.h"

namespace corvena {

// The header lines of the layout, each ending "\r\n" (GBK).
std::string package_header(int version);

// One data row, ending "\r\n", for version 4 (4.x layout) or any other
// value (5.x layout). `tmall_host` makes the 4.x item link. Values that hold
// a comma, a quote or a line break still read back whole: quotes inside a
// quoted column are doubled and such a bare value is quoted. The description
// arrives with its quotes already doubled and is written as it stands.
std::string format_row(const ItemRecord& record, int version, const std::string& tmall_host);

// Writes the header and the rows to the save path (GBK text) through a
// temporary file and a rename, so that no half file is ever left. False when
// the file could not be written.
bool write_package(const std::string& rows_text, const std::string& save_path, int header_version);
// The same with the rows text given as its rows, in order.
bool write_package(const std::vector<std::string>& rows, const std::string& save_path,
                   int header_version);

}  // namespace corvena

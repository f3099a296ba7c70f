// A small writer of Excel 97-2003 workbooks (BIFF8 in a compound file): one
// sheet of text cells, each in the text number format "@", so that a price
// such as 12.50 stays the text 12.50. Written for the spreadsheet view of
// the item list; no library here writes this format.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace corvena {

using SheetRow = std::array<std::string, 3>;  // GBK texts

// The workbook's bytes: the header row, then one row per entry.
std::string text_workbook_bytes(const SheetRow& header, const std::vector<SheetRow>& rows);

// Writes them to `path` (replacing an existing file); false when it cannot.
bool write_text_workbook(const std::string& path, const SheetRow& header,
                         const std::vector<SheetRow>& rows);

}  // namespace corvena

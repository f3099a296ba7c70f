// A small writer of Excel 97-2003 workbooks (BIFF8 in a compound file): sheets
// of text cells, each in the text number format "@", so that a price such as
// 12.50 stays the text 12.50. Written for the spreadsheet view of the item
// list; no library here writes this format.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "file_result.h"

namespace corvena {

using SheetRow = std::array<std::string, 3>;  // GBK texts

// A sheet of this format has 65,536 rows: the header row and this many more.
// Rows past it continue on the next sheet, below the header row again.
inline constexpr std::size_t sheet_row_limit = 65535;
// The most characters (UTF-16 units) a cell holds; longer texts are cut.
inline constexpr std::size_t cell_text_limit = 32767;

// A cell whose text was cut: its entry in `rows` (0-based), its column and
// how many characters the whole text has.
struct CutCell {
    std::size_t row = 0;
    int column = 0;
    std::size_t length = 0;
};

// The workbook's bytes: on each sheet the header row, then the entries.
// Cells cut at cell_text_limit are added to `cut` when given.
std::string text_workbook_bytes(const SheetRow& header, const std::vector<SheetRow>& rows,
                                std::vector<CutCell>* cut = nullptr);

// Writes them to `path` (replacing an existing file); the failure says why.
FileResult write_text_workbook(const std::string& path, const SheetRow& header,
                               const std::vector<SheetRow>& rows,
                               std::vector<CutCell>* cut = nullptr);

}  // namespace corvena

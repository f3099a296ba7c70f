// The item list file: GBK text, one row per line, the fields name, item
// number, price and item address separated by "||", lines ending CR LF.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "item_list.h"

namespace corvena {

// The rows of a list file's text. A line ends at LF (a CR before it is
// dropped); it is split at every "||", an empty last piece is dropped, and
// only lines of exactly four pieces give a row.
std::vector<ItemRow> parse_list_text(std::string_view text);

// A list file as the user wrote it: GBK, or UTF-8 (with a byte-order mark,
// or text that is valid UTF-8 with multi-byte characters and not plausible
// GBK), converted to GBK before it is read. Lines that give no row are
// counted by their number (from 1; blank lines are no items and not counted).
struct ListFileRows {
    std::vector<ItemRow> rows;
    std::vector<int> skipped_lines;
    bool was_utf8 = false;
};
ListFileRows read_list_file_text(std::string_view bytes);

// The text of a list file for the rows, trimmed as a whole (the final CR LF
// stays). A CR or LF inside a field is written as one space, so that every
// row stays on its own line.
std::string list_text(const std::vector<ItemRow>& rows);

}  // namespace corvena

// The item list file, its format and the two commands that touch it. GBK
// text, one row per line, the fields name, item number, price and item
// address separated by "||", lines ending CR LF.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "item_list.h"
#include "log.h"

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

// What a list command tells the operator: a message box's text and title
// (GBK); empty text shows nothing. The dialogs are the window's; the
// commands take the chosen path (a file-system path).
struct FileOutcome {
    bool ok = false;
    std::string message;
    std::string title;
};

// Writes the list file (through a temporary file and a rename). No rows
// write nothing and say nothing.
FileOutcome export_list(const std::vector<ItemRow>& rows, const std::string& path);

// Replaces the list's rows with the file's (GBK, or UTF-8 converted). A file
// that cannot be read leaves the list as it is. Lines that give no item are
// said in the log with their numbers.
FileOutcome import_list(ItemList& items, const std::string& path, Log& log);

}  // namespace corvena

// The list commands that touch files: export and import of the item list.
// The dialogs are the window's; these take the chosen path and say what the
// operator should be told.
#pragma once

#include <string>

#include "workspace/item_list.h"
#include "workspace/log.h"

namespace corvena {

// A message box to show: its text and title (GBK); empty text shows nothing.
struct FileOutcome {
    bool ok = false;
    std::string message;
    std::string title;
};

// Writes the list file (through a temporary file and a rename). An empty
// list writes nothing and says nothing. `path` is a file-system path.
FileOutcome export_list(const ItemList& items, const std::string& path);

// Replaces the list's rows with the file's (GBK, or UTF-8 converted). A file
// that cannot be read leaves the list as it is. Lines that give no item are
// said in the log with their numbers.
FileOutcome import_list(ItemList& items, const std::string& path, Log& log);

}  // namespace corvena

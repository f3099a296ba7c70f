// The options file "options/options.ini" below the program directory: the
// copy settings of the settings page, read once at start-up and written when
// the operator saves. Both also set the two saved values.
#pragma once

#include <string>

#include "copy_settings.h"
#include "util/file_result.h"

namespace corvena {

// "<program directory>/options/options.ini"
std::string options_file(const std::string& program_directory);

// [SAVE] split as typed: a whole number of items per part (up to nine
// digits, blanks around allowed); empty, 0 or anything else: one file.
int items_per_part(std::string text);

// Reads every setting into `values` and sets both saved values. Missing
// files, sections and keys read as empty texts; nothing is reported.
void load_options(const std::string& program_directory, SettingsValues& values);

// What saving has to tell the operator: a message box text and its title.
struct SaveOutcome {
    bool saved = false;
    std::string message;  // GBK
    std::string title;    // GBK
};

// Writes the settings to the file (creating the options folder when it is
// missing) and sets both saved values.
SaveOutcome save_options(const std::string& program_directory, SettingsValues& values);

// Where the window's copy job reads its items: "" for the open platform's
// item.get, otherwise a signed-in shop's nick (GBK). Kept as [SOURCE] shop,
// a key of its own that the settings page never writes; the file is only
// touched once the operator makes a choice.
std::string load_copy_source(const std::string& program_directory);
FileResult save_copy_source(const std::string& program_directory, const std::string& shop_nick);

}  // namespace corvena

// Where a data package goes: the rules both front ends follow for the
// default package of a list file, the default save path and the checks of a
// chosen save path. The package directory, base name and picture folder
// follow from the save path (PackageLocation).
#pragma once

#include <optional>
#include <string>

namespace corvena {

// The default package for a list file: the list's folder + its file name
// without its last extension + ".csv" (items → items.csv,
// shop.v2/items.txt → shop.v2/items.csv). File-system paths.
std::string default_package_path(const std::string& list_path);

// The window's first save path: the packages folder (`packages_folder`: the
// program directory, or Documents\Corvena for the installed Windows program)
// + "/csv" + seconds + ".csv" (GBK; the folder's own text converted).
std::string default_save_path(const std::string& program_directory, const std::string& seconds);

// A message box to show: its text and title (GBK).
struct PathRefusal {
    std::string message;
    std::string title;
};

// The save path for a chosen file name (GBK): ".csv" is appended when it
// holds no "." at all; refused when the name after the last separator has
// no "." to end a base name at.
struct SavePathChoice {
    bool accepted = false;
    std::string save_path;  // "" when refused
    PathRefusal refusal;
};
SavePathChoice choose_save_path(const std::string& chosen);

// The same checks for a path typed on the command line, read on its file
// name only, since the folders of a typed path may hold dots ("./out/pkg"
// gives "./out/pkg.csv"). GBK.
SavePathChoice typed_save_path(const std::string& typed);

// True when a file-system path (UTF-8) survives the trip through GBK that
// the save path makes: every character has a GBK form.
bool gbk_can_hold(const std::string& native_path);

// The refusal of a save path (a file-system path, UTF-8) that GBK cannot
// hold: it travels as GBK text and would be written somewhere else. The
// message (GBK) is to be followed by the path as the front end shows it,
// since GBK cannot hold the path. None when every character fits.
std::optional<PathRefusal> check_save_path_characters(const std::string& native_path);

// The files a copy job writes for a save path (GBK): the package, its log
// and its picture folder, as file-system paths.
struct JobOutputs {
    std::string package;
    std::string log;
    std::string pictures;
};
JobOutputs job_outputs(const std::string& save_path);

// Checks made before a job starts, so that nothing the user has is
// destroyed: an output that exists and is not a regular file (a device, a
// FIFO, a folder), and an output that is the list being read (compared as
// resolved paths). `list_path` is a file-system path, or "" without one.
// Refused: the message says why (GBK).
std::optional<PathRefusal> check_job_outputs(const std::string& save_path,
                                             const std::string& list_path);

}  // namespace corvena

// Whole-file reads and writes. A write goes to a temporary file beside the
// target and is renamed over it, so that a crash or a full disk never leaves
// a half file behind. Each operation gives a FileResult: on failure, its
// kind, the system's error and the path (file_result.h).
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "file_result.h"

namespace corvena {

// `bytes` is left as it was when the read fails.
FileResult read_whole_file(const std::string& path, std::string& bytes);
FileResult replace_whole_file(const std::string& path, std::string_view bytes);
// The same with the bytes given in pieces, written one after another.
FileResult replace_whole_file(const std::string& path,
                              std::initializer_list<std::string_view> pieces);
FileResult replace_whole_file(const std::string& path, const std::vector<std::string_view>& pieces);

// The same, but the file is readable and writable by its owner alone (0600
// on POSIX systems): for files that hold secrets. On Windows the file keeps
// the folder's rights (the user's profile); secrets there are encrypted for
// the user before they are written.
FileResult replace_private_file(const std::string& path, std::string_view bytes);

// Makes the file readable and writable by its owner alone (0600 on POSIX
// systems), creating it empty when it is missing: for a file that another
// library then opens and writes in place (the ledger's database, whose
// journal takes the file's rights). On Windows the file keeps the folder's
// rights, as above. False when it cannot be created or its rights set.
bool make_private_file(const std::string& path);

// replace_whole_file's whole-or-absent write without waiting for the disk (no fsync):
// for the many picture files, where a full disk must leave no cut file but
// a power cut may lose the last ones.
FileResult write_whole_file(const std::string& path, std::string_view bytes);

// Creates one folder level; succeeds when it exists afterwards.
FileResult make_folder(const std::string& path);

// Succeeds when a file can be created in the folder (a probe file is made
// and removed again): proves a folder writable whoever runs the program.
FileResult folder_accepts_files(const std::string& folder);

// Removes the temporary files that an interrupted replace_whole_file of
// `path` left beside it ("NAME.tmp-XXXXXX").
void remove_stale_temporaries(const std::string& path);
// The same for every file of the folder: each regular file named
// "NAME.tmp-XXXXXX" (six letters or digits) is removed, nothing else.
void remove_stale_temporaries_in(const std::string& folder);

// The file-system form of a path that the program holds as GBK text (the
// save path, picture folders named by titles): UTF-8, on every system. The
// functions here take native paths; on Windows they reach the system as
// wide characters (file_io_windows.cpp), so any name the file system can
// hold works, whatever the system's own code page.
std::string native_path(std::string_view gbk_path);

// A native path as std::filesystem takes it, and back: plain bytes on POSIX
// systems, UTF-8 to and from wide characters on Windows (where a narrow
// std::filesystem::path would read the system's code page instead).
std::filesystem::path file_system_path(const std::string& path);
std::string native_string(const std::filesystem::path& path);

}  // namespace corvena

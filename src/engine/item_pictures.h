// The pictures of one item: the description pictures (saved in a folder per
// title, the description rewritten to point at them) and the main and
// property pictures (".tbi" files in the package folder, listed in the
// record's picture list).
#pragma once

#include <string>

#include "item_record.h"
#include "worker_context.h"

namespace corvena {

// Both passes over the description. False when the job was stopped meanwhile.
bool download_description_pictures(const CopyServices& services, WorkerContext& worker,
                                   int position, int total, ItemRecord& record);

// Saves the main and property pictures of the worker's document and sets
// the record's picture list. False when the job was stopped meanwhile.
bool download_item_pictures(const CopyServices& services, WorkerContext& worker, int position,
                            int total, ItemRecord& record);

// Removes the cut pictures a job killed while it wrote them left in the
// picture folder (native path): the temporary files ("NAME.tmp-XXXXXX")
// beside its pictures and in its description folders, nothing else.
void remove_cut_pictures(const std::string& picture_folder);

// A millisecond time text for a picture name that no earlier call in this
// process has given: the later of the clock and the last value + 1.
std::string unique_millisecond_text();

// The description folder's name: the title without "/", "\", ".", "%", " "
// (on Windows also without the other characters its file names cannot hold:
// '"', ':', '<', '>', '|', '?', '*' and control characters), cut to at most
// `max_folder_name_bytes` bytes.
inline constexpr std::size_t max_folder_name_bytes = 160;
std::string description_folder_name(const std::string& title);

}  // namespace corvena

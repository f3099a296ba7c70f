// The owner's picture choices: fitting to what the marketplace accepts,
// white squares and a watermark on main pictures. Kept in the options
// file's [PICTURES] section; a file without it reads as the defaults.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ini_file.h"

namespace corvena {

// Where the watermark goes: "左上", "右上", "左下", "右下", "中间" in the file.
enum class MarkPlace { top_left, top_right, bottom_left, bottom_right, centre };
inline constexpr MarkPlace mark_places[5] = {MarkPlace::top_left, MarkPlace::top_right,
                                             MarkPlace::bottom_left, MarkPlace::bottom_right,
                                             MarkPlace::centre};
std::string mark_place_text(MarkPlace place);  // GBK
// A text of no place reads as `fallback`.
MarkPlace mark_place_from_text(const std::string& text, MarkPlace fallback);

struct PictureSettings {
    bool fit = true;                // fit every picture to what the marketplace accepts
    long long max_bytes = 3145728;  // the largest picture file it accepts
    long long max_megapixels = 50;  // decoded-size limit: larger claims are refused
    bool square = false;            // main pictures padded to a white square
    std::string watermark;          // GBK path of a PNG; "" for none
    MarkPlace watermark_place = MarkPlace::bottom_right;
    int watermark_opacity = 50;  // 0 to 100
    int watermark_scale = 20;    // the mark's width, % of the picture's width (1 to 100)
};

// Reads the section through `read(section, key)`; missing or unreadable
// values keep the defaults above.
PictureSettings read_picture_settings(
    const std::function<std::string(const char*, const char*)>& read);

// The section's entries as saving writes them.
void add_picture_entries(const PictureSettings& settings, std::vector<IniEntry>& entries);

}  // namespace corvena

/*
 * Turns the [PICTURES] section of the options into PictureSettings and back into entries for the
 * file. Reading goes through a callback, so no file is opened here, and a value that fails its
 * check keeps its default while the others still load. Writing only appends to the caller's list,
 * which save_options then writes out with its other entries. Both directions have to agree on key
 * names and GBK texts.
 */
#include "picture_settings.h"

#include "util/gbk_text.h"

namespace corvena {

namespace {

constexpr const char* section = "PICTURES";
// Indexed by the number of a MarkPlace, so the order must follow the enum: bottom_left is 2 and
// takes the third text.
constexpr const char* place_texts[5] = {"左上", "右上", "左下", "右下", "中间"};

// A whole number from `low` to `high`; anything else is `fallback`.
long long whole_number(const std::string& text, long long low, long long high, long long fallback) {
    // The length limit keeps std::stoll from overflowing and throwing. With limits 1 and 100,
    // "007" gives 7, while "101" and "-5" give the fallback, not the nearest limit.
    if (text.empty() || text.size() > 12 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return fallback;
    const long long value = std::stoll(text);
    return value >= low && value <= high ? value : fallback;
}

}  // namespace

std::string mark_place_text(MarkPlace place) {
    return gbk(place_texts[static_cast<int>(place)]);
}

MarkPlace mark_place_from_text(const std::string& text, MarkPlace fallback) {
    for (const MarkPlace place : mark_places)
        if (text == mark_place_text(place)) return place;
    return fallback;
}

PictureSettings read_picture_settings(
    const std::function<std::string(const char*, const char*)>& read) {
    PictureSettings s;
    const std::string yes = gbk("真"), no = gbk("假");
    auto flag = [&](const char* key, bool fallback) {
        const std::string value = read(section, key);
        // A missing key keeps the default, so "fit" stays on; load_options reads its own flags as
        // off in that case.
        return value == yes ? true : value == no ? false : fallback;
    };
    s.fit = flag("fit", s.fit);
    s.square = flag("square", s.square);
    // At least 10 KB: no picture the marketplace shows fits in less.
    s.max_bytes = whole_number(read(section, "max_bytes"), 10240, 1LL << 40, s.max_bytes);
    s.max_megapixels = whole_number(read(section, "max_megapixels"), 1, 1000, s.max_megapixels);
    s.watermark = read(section, "watermark");
    s.watermark_place = mark_place_from_text(read(section, "watermark_place"), s.watermark_place);
    s.watermark_opacity = static_cast<int>(
        whole_number(read(section, "watermark_opacity"), 0, 100, s.watermark_opacity));
    s.watermark_scale =
        static_cast<int>(whole_number(read(section, "watermark_scale"), 1, 100, s.watermark_scale));
    return s;
}

void add_picture_entries(const PictureSettings& s, std::vector<IniEntry>& entries) {
    const std::string yes = gbk("真"), no = gbk("假");
    entries.push_back({section, "fit", s.fit ? yes : no});
    entries.push_back({section, "max_bytes", std::to_string(s.max_bytes)});
    entries.push_back({section, "max_megapixels", std::to_string(s.max_megapixels)});
    entries.push_back({section, "square", s.square ? yes : no});
    // Goes into the file as it is; save_options has turned line breaks into spaces beforehand.
    entries.push_back({section, "watermark", s.watermark});
    entries.push_back({section, "watermark_place", mark_place_text(s.watermark_place)});
    entries.push_back({section, "watermark_opacity", std::to_string(s.watermark_opacity)});
    entries.push_back({section, "watermark_scale", std::to_string(s.watermark_scale)});
}

}  // namespace corvena

/*
 * Tells a picture's format by comparing fixed signatures at fixed offsets, without parsing
 * further, so a match does not mean the picture will decode.
 */
#include "picture_format.h"

namespace corvena {

PictureFormat sniff_format(std::string_view b) {
    // The length is checked first: substr throws when its start lies past the end, and short or
    // empty input must simply not match.
    auto starts = [&](std::string_view magic, std::size_t at = 0) {
        return b.size() >= at + magic.size() && b.substr(at, magic.size()) == magic;
    };
    if (starts("\xFF\xD8\xFF")) return PictureFormat::jpeg;
    if (starts("\x89PNG\r\n\x1A\n")) return PictureFormat::png;
    if (starts("GIF87a") || starts("GIF89a")) return PictureFormat::gif;
    // RIFF holds other kinds of data too, so the name after the 4-byte size decides.
    if (starts("RIFF") && starts("WEBP", 8)) return PictureFormat::webp;
    // An AVIF file opens with a 4-byte box size, hence offset 4.
    if (starts("ftypavif", 4) || starts("ftypavis", 4)) return PictureFormat::avif;
    if (starts("BM") && b.size() >= 26) return PictureFormat::bmp;
    // The explicit length keeps the zero byte, where a plain literal would end.
    if (starts(std::string_view("II*\0", 4)) || starts(std::string_view("MM\0*", 4)))
        return PictureFormat::tiff;
    return PictureFormat::unknown;
}

bool platform_accepts(PictureFormat format) {
    return format == PictureFormat::jpeg || format == PictureFormat::png ||
           format == PictureFormat::gif;
}

std::string_view format_extension(PictureFormat format) {
    switch (format) {
        case PictureFormat::jpeg:
            return "jpg";
        case PictureFormat::png:
            return "png";
        case PictureFormat::gif:
            return "gif";
        case PictureFormat::webp:
            return "webp";
        case PictureFormat::avif:
            return "avif";
        case PictureFormat::bmp:
            return "bmp";
        case PictureFormat::tiff:
            return "tiff";
        case PictureFormat::unknown:
            break;
    }
    return "";
}

}  // namespace corvena

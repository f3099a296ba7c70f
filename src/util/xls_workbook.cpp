#include "xls_workbook.h"

#include <algorithm>
#include <cstdint>

#include "file_io.h"
#include "gbk_text.h"

namespace corvena {

namespace {

// Little-endian writers.
void put16(std::string& out, unsigned value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}
void put32(std::string& out, std::uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

void record(std::string& out, unsigned type, const std::string& body) {
    put16(out, type);
    put16(out, static_cast<unsigned>(body.size()));
    out += body;
}

// A BIFF8 Unicode string: character count (8 or 16 bits), flags (UTF-16),
// then the characters.
std::string unicode_string(const std::u16string& text, bool long_count) {
    std::string out;
    if (long_count)
        put16(out, static_cast<unsigned>(text.size()));
    else
        out += static_cast<char>(text.size());
    out += '\x01';
    for (char16_t c : text)
        put16(out, c);
    return out;
}

// A cell's text: at most 4,000 characters, so that one record holds it.
std::u16string cell_text(const std::string& gbk_text) {
    std::u16string text = gbk_to_utf16(gbk_text);
    if (text.size() > 4000) text.resize(4000);
    return text;
}

constexpr unsigned text_xf = 15;  // the cell format: built-in number format 49, "@"

std::string globals(std::uint32_t sheet_offset_placeholder) {
    std::string out;
    std::string bof;
    put16(bof, 0x0600);  // BIFF8
    put16(bof, 0x0005);  // workbook globals
    put16(bof, 0x0DBB);
    put16(bof, 0x07CC);
    put32(bof, 0);
    put32(bof, 0x06);
    record(out, 0x0809, bof);
    std::string codepage;
    put16(codepage, 1200);  // UTF-16
    record(out, 0x0042, codepage);
    std::string window1;
    for (unsigned v : {0u, 0u, 0x4000u, 0x3000u, 0x38u, 0u, 0u, 1u, 0x258u})
        put16(window1, v);
    record(out, 0x003D, window1);
    // Five fonts (the fourth is never referred to, as the format wants).
    for (int i = 0; i < 5; ++i) {
        std::string font;
        put16(font, 200);  // 10 points
        put16(font, 0);
        put16(font, 0x7FFF);
        put16(font, 400);
        put16(font, 0);
        font += '\0';
        font += '\0';
        font += '\0';
        font += '\0';
        font += unicode_string(u"Arial", false);
        record(out, 0x0031, font);
    }
    // Fifteen style formats, then the one cell format in "@".
    for (unsigned i = 0; i <= text_xf; ++i) {
        std::string xf;
        const bool cell = i == text_xf;
        put16(xf, 0);                       // font
        put16(xf, cell ? 49 : 0);           // number format: 49 is "@"
        put16(xf, cell ? 0x0001 : 0xFFF5);  // locked; a style format has parent 0xFFF
        put16(xf, 0x0020);                  // bottom aligned
        put16(xf, cell ? 0x0400 : 0xF400);  // the number format is this format's own
        put32(xf, 0);
        put32(xf, 0x20C00000);
        put16(xf, 0x20C0);
        record(out, 0x00E0, xf);
    }
    std::string style;
    put16(style, 0x8000);  // built-in style "Normal" on format 0
    style += '\0';
    style += '\xFF';
    record(out, 0x0293, style);
    std::string sheet;
    put32(sheet, sheet_offset_placeholder);
    sheet += '\0';  // visible
    sheet += '\0';  // worksheet
    sheet += unicode_string(u"Sheet1", false);
    record(out, 0x0085, sheet);
    record(out, 0x000A, {});  // EOF
    return out;
}

std::string worksheet(const SheetRow& header, const std::vector<SheetRow>& rows) {
    std::string out;
    std::string bof;
    put16(bof, 0x0600);
    put16(bof, 0x0010);  // worksheet
    put16(bof, 0x0DBB);
    put16(bof, 0x07CC);
    put32(bof, 0);
    put32(bof, 0x06);
    record(out, 0x0809, bof);
    std::string dimensions;
    put32(dimensions, 0);
    put32(dimensions, static_cast<std::uint32_t>(rows.size() + 1));
    put16(dimensions, 0);
    put16(dimensions, 3);
    put16(dimensions, 0);
    record(out, 0x0200, dimensions);
    auto row_cells = [&](std::uint32_t row, const SheetRow& texts) {
        for (unsigned column = 0; column < 3; ++column) {
            std::string label;
            put16(label, row);
            put16(label, column);
            put16(label, text_xf);
            label += unicode_string(cell_text(texts[column]), true);
            record(out, 0x0204, label);  // LABEL
        }
    };
    row_cells(0, header);
    for (std::size_t i = 0; i < rows.size() && i < 65535; ++i)
        row_cells(static_cast<std::uint32_t>(i + 1), rows[i]);
    std::string window2;
    put16(window2, 0x06B6);
    put16(window2, 0);
    put16(window2, 0);
    put16(window2, 0x40);
    put16(window2, 0);
    put16(window2, 0);
    put16(window2, 0);
    put16(window2, 0);
    put16(window2, 0);
    record(out, 0x023E, window2);
    record(out, 0x000A, {});
    return out;
}

// The compound file around one stream named "Workbook": 512-byte sectors,
// the stream first, then the directory, then the allocation table (and its
// extension sectors when the table needs more than 109 sectors).
std::string compound_file(std::string stream) {
    constexpr std::size_t sector = 512;
    constexpr std::uint32_t end_of_chain = 0xFFFFFFFE, free_sector = 0xFFFFFFFF,
                            fat_sector = 0xFFFFFFFD, difat_sector = 0xFFFFFFFC;
    // Streams under 4,096 bytes would belong in the mini stream; padding
    // after the workbook's end record keeps it a normal stream.
    const std::size_t stream_size = std::max<std::size_t>(stream.size(), 4096);
    stream.resize((stream_size + sector - 1) / sector * sector, '\0');
    const std::uint32_t stream_sectors = static_cast<std::uint32_t>(stream.size() / sector);

    std::uint32_t fat_sectors = 1, difat_sectors = 0;
    while (true) {
        difat_sectors = fat_sectors > 109 ? (fat_sectors - 109 + 126) / 127 : 0;
        const std::uint32_t entries = stream_sectors + 1 + fat_sectors + difat_sectors;
        const std::uint32_t needed = (entries + 127) / 128;
        if (needed <= fat_sectors) break;
        fat_sectors = needed;
    }
    const std::uint32_t directory_at = stream_sectors;
    const std::uint32_t fat_at = directory_at + 1;
    const std::uint32_t difat_at = fat_at + fat_sectors;

    std::string header;
    header += std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    header += std::string(16, '\0');
    put16(header, 0x003E);
    put16(header, 0x0003);
    put16(header, 0xFFFE);
    put16(header, 9);  // 512-byte sectors
    put16(header, 6);  // 64-byte mini sectors
    header += std::string(6, '\0');
    put32(header, 0);  // directory sectors (always 0 in version 3)
    put32(header, fat_sectors);
    put32(header, directory_at);
    put32(header, 0);
    put32(header, 4096);
    put32(header, end_of_chain);  // no mini allocation table
    put32(header, 0);
    put32(header, difat_sectors ? difat_at : end_of_chain);
    put32(header, difat_sectors);
    for (std::uint32_t i = 0; i < 109; ++i)
        put32(header, i < fat_sectors ? fat_at + i : free_sector);

    std::string directory;
    auto entry = [&](const std::u16string& name, unsigned type, std::uint32_t child,
                     std::uint32_t start, std::uint32_t size) {
        std::string e;
        for (char16_t c : name)
            put16(e, c);
        e.resize(64, '\0');
        put16(e, name.empty() ? 0 : static_cast<unsigned>((name.size() + 1) * 2));
        e += static_cast<char>(type);
        e += static_cast<char>(1);  // black
        put32(e, free_sector);      // left sibling
        put32(e, free_sector);      // right sibling
        put32(e, child);
        e += std::string(16 + 4 + 16, '\0');  // class id, state bits, times
        put32(e, start);
        put32(e, size);
        put32(e, 0);
        directory += e;
    };
    entry(u"Root Entry", 5, 1, end_of_chain, 0);
    entry(u"Workbook", 2, free_sector, 0, static_cast<std::uint32_t>(stream_size));
    entry(u"", 0, free_sector, 0, 0);
    entry(u"", 0, free_sector, 0, 0);
    // Unused entries carry no name and type 0; their sibling fields stay free.

    std::string fat;
    for (std::uint32_t i = 0; i < stream_sectors; ++i)
        put32(fat, i + 1 < stream_sectors ? i + 1 : end_of_chain);
    put32(fat, end_of_chain);  // the directory
    for (std::uint32_t i = 0; i < fat_sectors; ++i)
        put32(fat, fat_sector);
    for (std::uint32_t i = 0; i < difat_sectors; ++i)
        put32(fat, difat_sector);
    fat.resize(fat_sectors * sector, '\xFF');

    std::string difat;
    for (std::uint32_t d = 0; d < difat_sectors; ++d) {
        for (std::uint32_t i = 0; i < 127; ++i) {
            const std::uint32_t index = 109 + d * 127 + i;
            put32(difat, index < fat_sectors ? fat_at + index : free_sector);
        }
        put32(difat, d + 1 < difat_sectors ? difat_at + d + 1 : end_of_chain);
    }
    return header + std::string(sector - header.size(), '\0') + stream + directory + fat + difat;
}

}  // namespace

std::string text_workbook_bytes(const SheetRow& header, const std::vector<SheetRow>& rows) {
    const std::string sheet = worksheet(header, rows);
    const std::string globals_part = globals(0);
    std::string stream = globals(static_cast<std::uint32_t>(globals_part.size())) + sheet;
    return compound_file(std::move(stream));
}

bool write_text_workbook(const std::string& path, const SheetRow& header,
                         const std::vector<SheetRow>& rows) {
    return replace_whole_file(path, text_workbook_bytes(header, rows));
}

}  // namespace corvena

#include "xls_workbook.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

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

constexpr std::size_t record_limit = 8224;  // the most bytes a record's body holds
constexpr unsigned text_xf = 15;            // the cell format: built-in number format 49, "@"

// Every cell's text once, in the shared string table; cells refer to them by
// number, since only that table can hold a text longer than one record.
class SharedStrings {
  public:
    std::uint32_t add(std::u16string text) {
        ++references_;
        const auto [it, added] = index_.try_emplace(std::move(text), 0);
        if (added) {
            it->second = static_cast<std::uint32_t>(order_.size());
            order_.push_back(&it->first);
        }
        return it->second;
    }
    // A string already added, referred to again (the header of each further sheet).
    void refer_again(std::uint32_t times) { references_ += times; }

    // The SST record and its CONTINUE records, then EXTSST, for a table that
    // starts at `stream_offset` of the workbook stream.
    std::string records(std::size_t stream_offset) const {
        std::vector<std::string> bodies(1);
        put32(bodies[0], references_);
        put32(bodies[0], static_cast<std::uint32_t>(order_.size()));
        // Where each string starts: its record and the offset in that body.
        std::vector<std::pair<std::size_t, std::size_t>> starts;
        starts.reserve(order_.size());
        for (const std::u16string* text : order_) {
            const bool wide =
                std::any_of(text->begin(), text->end(), [](char16_t c) { return c > 0xFF; });
            const std::size_t unit = wide ? 2 : 1;
            // A string's count and flags never part from its first character.
            if (bodies.back().size() + 3 + (text->empty() ? 0 : unit) > record_limit)
                bodies.emplace_back();
            starts.emplace_back(bodies.size() - 1, bodies.back().size());
            put16(bodies.back(), static_cast<unsigned>(text->size()));
            bodies.back() += static_cast<char>(wide ? 1 : 0);
            for (std::size_t at = 0; at < text->size();) {
                std::size_t room = (record_limit - bodies.back().size()) / unit;
                if (room == 0) {
                    // The characters go on in a CONTINUE record, which
                    // repeats how wide they are.
                    bodies.emplace_back(1, static_cast<char>(wide ? 1 : 0));
                    room = (record_limit - 1) / unit;
                }
                const std::size_t end = std::min(text->size(), at + room);
                for (; at < end; ++at) {
                    if (wide)
                        put16(bodies.back(), (*text)[at]);
                    else
                        bodies.back() += static_cast<char>((*text)[at]);
                }
            }
        }
        std::string out;
        std::vector<std::size_t> record_at;  // each record's offset in the stream
        for (std::size_t i = 0; i < bodies.size(); ++i) {
            record_at.push_back(stream_offset + out.size());
            record(out, i == 0 ? 0x00FC : 0x003C, bodies[i]);
        }
        // EXTSST: where every bucket's first string begins, for readers that
        // seek; at most 128 buckets of at least 8 strings.
        const std::size_t per_bucket = std::max<std::size_t>(8, (order_.size() + 127) / 128);
        std::string ext;
        put16(ext, static_cast<unsigned>(per_bucket));
        for (std::size_t i = 0; i < starts.size(); i += per_bucket) {
            const auto [body, offset] = starts[i];
            put32(ext, static_cast<std::uint32_t>(record_at[body] + 4 + offset));
            put16(ext, static_cast<unsigned>(4 + offset));
            put16(ext, 0);
        }
        record(out, 0x00FF, ext);
        return out;
    }

  private:
    std::unordered_map<std::u16string, std::uint32_t> index_;
    std::vector<const std::u16string*> order_;  // keys of index_, which never move
    std::uint32_t references_ = 0;
};

// A cell's text, cut at the format's limit (never inside a surrogate pair).
std::u16string cell_text(const std::string& gbk_text, std::size_t* whole_length) {
    std::u16string text = gbk_to_utf16(gbk_text);
    *whole_length = text.size();
    if (text.size() > cell_text_limit) {
        std::size_t end = cell_text_limit;
        if (text[end - 1] >= 0xD800 && text[end - 1] <= 0xDBFF) --end;
        text.resize(end);
    }
    return text;
}

std::string bof(unsigned kind) {
    std::string body;
    put16(body, 0x0600);  // BIFF8
    put16(body, kind);
    put16(body, 0x0DBB);
    put16(body, 0x07CC);
    put32(body, 0);
    put32(body, 0x06);
    std::string out;
    record(out, 0x0809, body);
    return out;
}

// The workbook globals up to the sheet list, with each sheet's stream offset.
std::string globals_head(const std::vector<std::uint32_t>& sheet_offsets) {
    std::string out = bof(0x0005);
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
    for (std::size_t i = 0; i < sheet_offsets.size(); ++i) {
        std::string sheet;
        put32(sheet, sheet_offsets[i]);
        sheet += '\0';  // visible
        sheet += '\0';  // worksheet
        const std::string name = "Sheet" + std::to_string(i + 1);
        sheet += unicode_string(std::u16string(name.begin(), name.end()), false);
        record(out, 0x0085, sheet);
    }
    return out;
}

// One sheet: `rows` cell references (header first), the string numbers of
// three cells each.
std::string worksheet(const std::vector<std::array<std::uint32_t, 3>>& rows, bool first) {
    std::string out = bof(0x0010);
    std::string dimensions;
    put32(dimensions, 0);
    put32(dimensions, static_cast<std::uint32_t>(rows.size()));
    put16(dimensions, 0);
    put16(dimensions, 3);
    put16(dimensions, 0);
    record(out, 0x0200, dimensions);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (unsigned column = 0; column < 3; ++column) {
            std::string cell;
            put16(cell, static_cast<unsigned>(r));
            put16(cell, column);
            put16(cell, text_xf);
            put32(cell, rows[r][column]);
            record(out, 0x00FD, cell);  // LABELSST
        }
    }
    std::string window2;
    put16(window2, first ? 0x06B6 : 0x00B6);  // only the first sheet selected and shown
    for (int i = 0; i < 8; ++i)
        put16(window2, i == 2 ? 0x40 : 0);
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

std::string text_workbook_bytes(const SheetRow& header, const std::vector<SheetRow>& rows,
                                std::vector<CutCell>* cut) {
    SharedStrings strings;
    auto cells = [&](const SheetRow& texts, std::size_t entry, bool is_entry) {
        std::array<std::uint32_t, 3> numbers{};
        for (int column = 0; column < 3; ++column) {
            std::size_t length = 0;
            numbers[static_cast<std::size_t>(column)] =
                strings.add(cell_text(texts[static_cast<std::size_t>(column)], &length));
            if (cut && is_entry && length > cell_text_limit)
                cut->push_back({entry, column, length});
        }
        return numbers;
    };
    const std::array<std::uint32_t, 3> header_cells = cells(header, 0, false);
    std::vector<std::string> sheets;
    for (std::size_t first = 0; first == 0 || first < rows.size(); first += sheet_row_limit) {
        std::vector<std::array<std::uint32_t, 3>> sheet_rows{header_cells};
        if (first > 0) strings.refer_again(3);
        for (std::size_t i = first; i < rows.size() && i < first + sheet_row_limit; ++i)
            sheet_rows.push_back(cells(rows[i], i, true));
        sheets.push_back(worksheet(sheet_rows, first == 0));
    }
    // The sheet list's size does not depend on the offsets it holds, so the
    // shared strings' place in the stream is known before the offsets are.
    std::vector<std::uint32_t> offsets(sheets.size(), 0);
    const std::size_t head_size = globals_head(offsets).size();
    std::string tail = strings.records(head_size);
    record(tail, 0x000A, {});  // EOF of the globals
    std::size_t at = head_size + tail.size();
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        offsets[i] = static_cast<std::uint32_t>(at);
        at += sheets[i].size();
    }
    std::string stream = globals_head(offsets) + tail;
    for (const std::string& sheet : sheets)
        stream += sheet;
    return compound_file(std::move(stream));
}

FileResult write_text_workbook(const std::string& path, const SheetRow& header,
                               const std::vector<SheetRow>& rows, std::vector<CutCell>* cut) {
    return replace_whole_file(path, text_workbook_bytes(header, rows, cut));
}

}  // namespace corvena

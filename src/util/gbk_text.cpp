#include "gbk_text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "code_page_936.h"

namespace corvena {
namespace {

// The word-wide loads and stores below read bytes in memory order.
static_assert(std::endian::native == std::endian::little);

constexpr char16_t unmapped = 0xFFFF;
constexpr unsigned first_lead = 0x81;
constexpr unsigned first_trail = 0x40;
constexpr unsigned trail_count = 0xFF - first_trail;  // 0x40..0xFE

bool is_lead(unsigned char b) {
    return b >= 0x81 && b <= 0xFE;
}
bool is_trail(unsigned char b) {
    return b >= 0x40 && b <= 0xFE && b != 0x7F;
}

char* write_utf8(char* w, char32_t c) {
    if (c < 0x80) {
        *w++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *w++ = static_cast<char>(0xC0 | (c >> 6));
        *w++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *w++ = static_cast<char>(0xE0 | (c >> 12));
        *w++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *w++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *w++ = static_cast<char>(0xF0 | (c >> 18));
        *w++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *w++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *w++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return w;
}

// Both directions of code page 936 as tables, read once from the system so that
// conversions are lock-free lookups afterwards.
struct CodePageTables {
    std::array<char16_t, 256> single{};
    std::vector<char16_t> double_byte;  // (lead - 0x81) * trail_count + (trail - 0x40)
    std::vector<std::uint16_t> encode;  // UTF-16 unit -> GBK bytes (high byte first); 0 = none
    // The UTF-8 bytes of each double-byte character, low byte first, with
    // their count in the top byte; "?" for pairs GBK does not map.
    std::vector<std::uint32_t> double_byte_utf8;

    CodePageTables() : double_byte(126 * trail_count, unmapped), encode(0x10000, 0) {
        sys::CodePage936 code_page;
        auto decode = [&](const char* bytes, std::size_t n) { return code_page.decode(bytes, n); };
        for (unsigned b = 0; b < 0x80; ++b)
            single[b] = static_cast<char16_t>(b);
        for (unsigned b = 0x80; b < 0x100; ++b) {
            const char c = static_cast<char>(b);
            single[b] = is_lead(static_cast<unsigned char>(b)) ? unmapped : decode(&c, 1);
        }
        for (unsigned lead = first_lead; lead <= 0xFE; ++lead) {
            for (unsigned trail = first_trail; trail <= 0xFE; ++trail) {
                if (trail == 0x7F) continue;
                const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                const char16_t u = decode(pair, 2);
                double_byte[(lead - first_lead) * trail_count + (trail - first_trail)] = u;
                if (u != unmapped && encode[u] == 0)
                    encode[u] = static_cast<std::uint16_t>(lead << 8 | trail);
            }
        }
        for (unsigned b = 0x01; b < 0x100; ++b)
            if (single[b] != unmapped) encode[single[b]] = static_cast<std::uint16_t>(b);
        double_byte_utf8.reserve(double_byte.size());
        for (const char16_t u : double_byte) {
            char bytes[4] = {};
            const char* end = write_utf8(bytes, u == unmapped ? u'?' : u);
            std::uint32_t packed = static_cast<std::uint32_t>(end - bytes) << 24;
            for (int k = 0; k < end - bytes; ++k)
                packed |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k]))
                          << (8 * k);
            double_byte_utf8.push_back(packed);
        }
    }
};

const CodePageTables& tables() {
    static const CodePageTables instance;  // thread-safe initialisation
    return instance;
}

// Decodes the character at `pos`, advancing `pos`. Bytes GBK does not map read as "?".
char16_t next_unit(std::string_view gbk, std::size_t& pos, const CodePageTables& t) {
    const auto b = static_cast<unsigned char>(gbk[pos]);
    if (b < 0x80) {
        ++pos;
        return b;
    }
    if (gbk_char_length(gbk, pos) == 2) {
        const auto trail = static_cast<unsigned char>(gbk[pos + 1]);
        pos += 2;
        const char16_t u = t.double_byte[(b - first_lead) * trail_count + (trail - first_trail)];
        return u == unmapped ? u'?' : u;
    }
    ++pos;
    return t.single[b] == unmapped ? u'?' : t.single[b];
}

char* write_gbk(char* w, char32_t code_point, const CodePageTables& t) {
    if (code_point == 0) {
        *w++ = '\0';
        return w;
    }
    const std::uint16_t g = code_point < 0x10000 ? t.encode[code_point] : 0;
    if (g == 0) {
        *w++ = '?';
    } else if (g > 0xFF) {
        *w++ = static_cast<char>(g >> 8);
        *w++ = static_cast<char>(g & 0xFF);
    } else {
        *w++ = static_cast<char>(g);
    }
    return w;
}

// Decodes one UTF-8 sequence at `pos`; a malformed one reads as "?" and takes one byte.
char32_t next_utf8(std::string_view s, std::size_t& pos) {
    const auto b0 = static_cast<unsigned char>(s[pos]);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    std::size_t len = 0;
    char32_t c = 0;
    char32_t min = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2, c = b0 & 0x1F, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3, c = b0 & 0x0F, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4, c = b0 & 0x07, min = 0x10000;
    }
    if (len == 0 || pos + len > s.size()) {
        ++pos;
        return U'?';
    }
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[pos + k]);
        if ((b & 0xC0) != 0x80) {
            ++pos;
            return U'?';
        }
        c = (c << 6) | (b & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++pos;
        return U'?';
    }
    pos += len;
    return c;
}

// Stores the eight bytes at `p` to `w` and tells how many of them, from the
// first, are ASCII; the caller keeps those and overwrites the rest.
std::size_t copy_ascii_word(const char* p, char* w) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    std::memcpy(w, &word, 8);
    const std::uint64_t high = word & 0x8080808080808080ULL;
    return high == 0 ? 8 : static_cast<std::size_t>(__builtin_ctzll(high) / 8);
}

char fold(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

// Whether `what` stands at `pos` (a character boundary), comparing characters:
// ASCII letters fold when case is ignored, double-byte characters never do.
bool matches_at(std::string_view text, std::size_t pos, std::string_view what,
                LetterCase letter_case) {
    if (text.size() - pos < what.size()) return false;
    if (letter_case == LetterCase::sensitive) return text.compare(pos, what.size(), what) == 0;
    std::size_t i = 0;
    while (i < what.size()) {
        const std::size_t len = gbk_char_length(what, i);
        if (len == 2) {
            if (text[pos + i] != what[i] || text[pos + i + 1] != what[i + 1]) return false;
            // The text must hold the same double-byte character, not a lead
            // byte followed by something that ends beyond `what`.
        } else if (fold(text[pos + i]) != fold(what[i]) || gbk_char_length(text, pos + i) != 1) {
            return false;
        }
        i += len;
    }
    return true;
}

}  // namespace

std::size_t gbk_char_length(std::string_view text, std::size_t pos) {
    if (pos + 1 < text.size() && is_lead(static_cast<unsigned char>(text[pos])) &&
        is_trail(static_cast<unsigned char>(text[pos + 1])))
        return 2;
    return 1;
}

std::string gbk_to_utf8(std::string_view gbk) {
    const CodePageTables& t = tables();
    // At most three UTF-8 bytes per GBK byte, plus slack for the word-wide
    // stores below; the string is cut to size at the end.
    std::string out;
    out.resize(gbk.size() * 3 + 8);
    char* w = out.data();
    const char* p = gbk.data();
    const char* const end = p + gbk.size();
    while (p < end) {
        if (end - p >= 8) {
            const std::size_t ascii = copy_ascii_word(p, w);
            w += ascii;
            p += ascii;
            if (ascii == 8) continue;
        } else if (static_cast<unsigned char>(*p) < 0x80) {
            *w++ = *p++;
            continue;
        }
        const auto lead = static_cast<unsigned char>(p[0]);
        if (end - p >= 2 && is_lead(lead) && is_trail(static_cast<unsigned char>(p[1]))) {
            const std::uint32_t packed =
                t.double_byte_utf8[(lead - first_lead) * trail_count +
                                   (static_cast<unsigned char>(p[1]) - first_trail)];
            std::memcpy(w, &packed, 4);  // little-endian: the UTF-8 bytes come first
            w += packed >> 24;
            p += 2;
        } else {
            const char16_t u = t.single[lead];
            w = write_utf8(w, u == unmapped ? u'?' : u);
            ++p;
        }
    }
    out.resize(static_cast<std::size_t>(w - out.data()));
    return out;
}

std::string utf8_to_gbk(std::string_view utf8) {
    const CodePageTables& t = tables();
    // Never more GBK bytes than UTF-8 bytes (slack for the word-wide stores).
    std::string out;
    out.resize(utf8.size() + 8);
    char* w = out.data();
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        if (utf8.size() - pos >= 8) {
            const std::size_t ascii = copy_ascii_word(utf8.data() + pos, w);
            w += ascii;
            pos += ascii;
            if (ascii == 8) continue;
        } else if (static_cast<unsigned char>(utf8[pos]) < 0x80) {
            *w++ = utf8[pos++];
            continue;
        }
        w = write_gbk(w, next_utf8(utf8, pos), t);
    }
    out.resize(static_cast<std::size_t>(w - out.data()));
    return out;
}

std::u16string gbk_to_utf16(std::string_view gbk) {
    const CodePageTables& t = tables();
    std::u16string out;
    out.reserve(gbk.size());
    std::size_t pos = 0;
    while (pos < gbk.size())
        out.push_back(next_unit(gbk, pos, t));
    return out;
}

std::string utf16_to_gbk(std::u16string_view utf16) {
    const CodePageTables& t = tables();
    std::string out;
    out.reserve(utf16.size() * 2);
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        const char16_t u = utf16[i];
        if (u >= 0xD800 && u <= 0xDFFF) {
            // A surrogate pair stands for one character that GBK lacks.
            if (u <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
                utf16[i + 1] <= 0xDFFF)
                ++i;
            out.push_back('?');
            continue;
        }
        char buffer[2];
        out.append(buffer, static_cast<std::size_t>(write_gbk(buffer, u, t) - buffer));
    }
    return out;
}

std::size_t find_text(std::string_view text, std::string_view what, std::size_t from,
                      LetterCase letter_case) {
    if (from > text.size()) return not_found;
    if (what.empty()) return from;
    std::size_t boundary = from;  // a known character start at or before every candidate
    std::size_t candidate = from;
    const char lower = fold(what[0]);
    const bool both_cases = letter_case == LetterCase::ignore && lower >= 'a' && lower <= 'z';
    const char upper = static_cast<char>(lower - ('a' - 'A'));
    // Next occurrences of either letter form, each searched again only once
    // passed, so that a long text is scanned once.
    std::size_t next_lower = both_cases ? text.find(lower, candidate) : not_found;
    std::size_t next_upper = both_cases ? text.find(upper, candidate) : not_found;
    while (true) {
        if (!both_cases) {
            candidate = text.find(what[0], candidate);
        } else {
            if (next_lower < candidate) next_lower = text.find(lower, candidate);
            if (next_upper < candidate) next_upper = text.find(upper, candidate);
            candidate = std::min(next_lower, next_upper);
        }
        if (candidate == std::string_view::npos || text.size() - candidate < what.size())
            return not_found;
        // A byte below 0x40 is never the second byte of a character, so it
        // always starts one; otherwise walk the characters up to the
        // candidate, eight ASCII bytes at a time where the text allows.
        if (static_cast<unsigned char>(what[0]) < 0x40) boundary = candidate;
        while (boundary < candidate) {
            if (candidate - boundary >= 8) {
                std::uint64_t word;
                std::memcpy(&word, text.data() + boundary, 8);
                if ((word & 0x8080808080808080ULL) == 0) {
                    boundary += 8;
                    continue;
                }
            }
            boundary += gbk_char_length(text, boundary);
        }
        if (boundary == candidate && matches_at(text, candidate, what, letter_case))
            return candidate;
        candidate = boundary == candidate ? candidate + 1 : boundary;
    }
}

std::size_t find_last_text(std::string_view text, std::string_view what, LetterCase letter_case) {
    std::size_t last = not_found;
    std::size_t pos = 0;
    while ((pos = find_text(text, what, pos, letter_case)) != not_found) {
        last = pos;
        if (what.empty() || pos >= text.size()) break;
        pos += gbk_char_length(text, pos);
    }
    if (what.empty()) return text.size();
    return last;
}

std::string replace_all(std::string_view text, std::string_view what, std::string_view with,
                        LetterCase letter_case) {
    if (what.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (true) {
        const std::size_t hit = find_text(text, what, pos, letter_case);
        if (hit == not_found) break;
        out.append(text.substr(pos, hit - pos));
        out.append(with);
        pos = hit + what.size();
    }
    out.append(text.substr(pos));
    return out;
}

std::string trim_text(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    // Leading blanks: walk character by character.
    while (begin < end) {
        if (text[begin] == ' ') {
            ++begin;
        } else if (gbk_char_length(text, begin) == 2 && text[begin] == '\xA1' &&
                   text[begin + 1] == '\xA1') {
            begin += 2;
        } else {
            break;
        }
    }
    // Trailing blanks: find the character starts of the rest, then drop from the end.
    std::size_t last_keep_end = begin;
    for (std::size_t pos = begin; pos < end;) {
        const std::size_t len = gbk_char_length(text, pos);
        const bool blank = (len == 1 && text[pos] == ' ') ||
                           (len == 2 && text[pos] == '\xA1' && text[pos + 1] == '\xA1');
        pos += len;
        if (!blank) last_keep_end = pos;
    }
    return std::string(text.substr(begin, last_keep_end - begin));
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (std::size_t pos = 0; pos < out.size();) {
        const std::size_t len = gbk_char_length(out, pos);
        if (len == 1) out[pos] = fold(out[pos]);
        pos += len;
    }
    return out;
}

std::string text_between(std::string_view text, std::string_view left, std::string_view right) {
    if (right.empty()) {
        const std::size_t l = find_text(text, left);
        return l == not_found ? std::string() : std::string(text.substr(l + left.size()));
    }
    if (left.empty()) {
        const std::size_t r = find_text(text, right);
        return r == not_found ? std::string() : std::string(text.substr(0, r));
    }
    const std::size_t l = find_text(text, left);
    if (l == not_found) return {};
    const std::size_t start = l + left.size();
    const std::size_t r = find_text(text, right, start);
    if (r == not_found) return {};
    return std::string(text.substr(start, r - start));
}

double text_to_number(std::string_view text) {
    // Full-width forms first: A3 B0..B9 digits, A3 AB plus, A3 AD minus, A3 AE point.
    std::string ascii;
    ascii.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t len = gbk_char_length(text, pos);
        if (len == 2 && text[pos] == '\xA3') {
            const auto b = static_cast<unsigned char>(text[pos + 1]);
            if (b >= 0xB0 && b <= 0xB9) {
                ascii.push_back(static_cast<char>('0' + (b - 0xB0)));
            } else if (b == 0xAB) {
                ascii.push_back('+');
            } else if (b == 0xAD) {
                ascii.push_back('-');
            } else if (b == 0xAE) {
                ascii.push_back('.');
            } else {
                ascii.append(text.substr(pos, 2));
            }
        } else {
            ascii.append(text.substr(pos, len));
        }
        pos += len;
    }
    std::size_t pos = 0;
    while (pos < ascii.size() &&
           (ascii[pos] == ' ' || ascii[pos] == '\t' || ascii[pos] == '\r' || ascii[pos] == '\n'))
        ++pos;
    const std::size_t start = pos;
    if (pos < ascii.size() && (ascii[pos] == '+' || ascii[pos] == '-')) ++pos;
    std::size_t digits = 0;
    while (pos < ascii.size() && ascii[pos] >= '0' && ascii[pos] <= '9')
        ++pos, ++digits;
    if (pos < ascii.size() && ascii[pos] == '.') {
        ++pos;
        while (pos < ascii.size() && ascii[pos] >= '0' && ascii[pos] <= '9')
            ++pos, ++digits;
    }
    if (digits == 0) return 0.0;
    // from_chars reads the point whatever LC_NUMERIC says (the window's Qt
    // sets it from the user's locale); it takes no plus sign.
    const bool negative = ascii[start] == '-';
    const char* first = ascii.data() + start + (ascii[start] == '+' || negative ? 1 : 0);
    double value = 0;
    const auto read = std::from_chars(first, ascii.data() + pos, value, std::chars_format::fixed);
    if (read.ec == std::errc::result_out_of_range) {
        // As strtod: too large is infinity, too small is zero.
        const std::string_view digits_read(first,
                                           static_cast<std::size_t>(ascii.data() + pos - first));
        const std::string_view whole = digits_read.substr(0, digits_read.find('.'));
        value = whole.find_first_not_of('0') != std::string_view::npos ? HUGE_VAL : 0.0;
    }
    return negative ? -value : value;
}

namespace {

std::string formatted_number(double value, std::chars_format format, int precision) {
    // Room for the 309 integer digits of the largest double, its sign, a
    // point and the decimals asked.
    std::string text(312 + static_cast<std::size_t>(std::max(precision, 0)), '\0');
    const auto written =
        std::to_chars(text.data(), text.data() + text.size(), value, format, precision);
    text.resize(static_cast<std::size_t>(written.ptr - text.data()));
    return text;
}

}  // namespace

std::string number_to_text(double value) {
    return formatted_number(value, std::chars_format::general, 13);
}

std::string fixed_number_text(double value, int decimals) {
    return formatted_number(value, std::chars_format::fixed, decimals);
}

std::size_t utf8_unit_length(std::string_view utf8, std::size_t pos) {
    std::size_t next = pos;
    next_utf8(utf8, next);
    return next - pos;
}

}  // namespace corvena

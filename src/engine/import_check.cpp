#include "import_check.h"

#include <algorithm>

#include "settings/banned_words.h"
#include "sku_text.h"
#include "util/gbk_text.h"
#include "util/xml_document.h"

namespace corvena {

namespace {

enum class Unit { kept, no_break_space, lost };

// Walks the non-ASCII units of a UTF-8 text, telling each one's fate in GBK.
template <typename Visit>
void for_each_unit(std::string_view utf8, Visit visit) {
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        std::size_t ascii_end = pos;
        while (ascii_end < utf8.size() && static_cast<unsigned char>(utf8[ascii_end]) < 0x80)
            ++ascii_end;
        // An ASCII run is passed on in one piece without conversion, so a real "?" is never taken
        // for a failed one. The jump back to the loop test matters when the run ends the text, as
        // no unit follows it.
        if (ascii_end > pos) {
            visit(utf8.substr(pos, ascii_end - pos), Unit::kept);
            pos = ascii_end;
            continue;
        }
        const std::string_view unit = utf8.substr(pos, utf8_unit_length(utf8, pos));
        pos += unit.size();
        // Conversion is tried first: a no-break space counts as one only if GBK cannot write it.
        // The two byte sequences below are U+00A0 and U+202F in UTF-8.
        if (utf8_to_gbk(unit) != "?") {
            visit(unit, Unit::kept);
        } else if (unit == "\xC2\xA0" || unit == "\xE2\x80\xAF") {
            visit(unit, Unit::no_break_space);
        } else {
            visit(unit, Unit::lost);
        }
    }
}

// Marks in the reply: each lost unit still reads "?", followed by a control
// byte. The "?" keeps the lenient reader's splitting exactly as for the plain
// reply (a piece starting with "?" is skipped); the control bytes are counted
// in the field texts, less any that the reply held itself.
constexpr char lost_mark = '\x01';
constexpr char space_mark = '\x02';

TextLoss marks_in(const std::string& text) {
    // Filled by position, no-break spaces first, as TextLoss declares them.
    return {static_cast<int>(std::count(text.begin(), text.end(), space_mark)),
            static_cast<int>(std::count(text.begin(), text.end(), lost_mark))};
}

TextLoss minus(TextLoss a, TextLoss b) {
    return {a.no_break_spaces - b.no_break_spaces, a.others - b.others};
}

constexpr const char* item_path = "item_get_response/item/";

ReplyTextLoss losses_in(const XmlDocument& doc) {
    auto at = [&](const char* field) {
        return marks_in(doc.text_at(std::string(item_path) + field));
    };
    // The order has to follow the members of ReplyTextLoss, since the values are assigned by
    // position.
    return {at("title"), at("desc"), at("props"), at("input_str"), at("property_alias")};
}

ReplyTextLoss minus(const ReplyTextLoss& a, const ReplyTextLoss& b) {
    return {minus(a.title, b.title), minus(a.desc, b.desc), minus(a.props, b.props),
            minus(a.input_str, b.input_str), minus(a.property_alias, b.property_alias)};
}

std::string number(long long n) {
    return std::to_string(n);
}

std::string shown(const std::string& value) {
    return value.empty() ? gbk("（空）") : value;
}

// The SKU text's prices (of the SKUs in stock) and quantities.
struct SkuFigures {
    int count = 0;
    int in_stock = 0;  // SKUs with a quantity above 0, whose prices follow
    double min_price = 0, max_price = 0;
    std::string min_text, max_text;
    double quantity_sum = 0;
};

SkuFigures sku_figures(std::string_view skus) {
    SkuFigures f;
    for (const SkuEntry& entry : sku_entries(skus)) {
        const double price = text_to_number(entry.price);
        const double quantity = text_to_number(entry.quantity);
        // The item's price is weighed against the SKUs a buyer can choose.
        if (quantity > 0) {
            if (f.in_stock == 0 || price < f.min_price)
                f.min_price = price, f.min_text = entry.price;
            if (f.in_stock == 0 || price > f.max_price)
                f.max_price = price, f.max_text = entry.price;
            ++f.in_stock;
        }
        f.quantity_sum += quantity;
        ++f.count;
    }
    return f;
}

// Characters as the assistant reads the column: the description's quotes
// are doubled in the row and count once.
std::size_t description_characters(std::string_view desc) {
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < desc.size(); ++count) {
        // a""b counts as 3 characters. A quote without a second one beside it falls to the other
        // branch and counts as one.
        if (desc[pos] == '"' && pos + 1 < desc.size() && desc[pos + 1] == '"')
            pos += 2;
        else
            pos += gbk_char_length(desc, pos);
    }
    return count;
}

// The longest start of the text that fits `bytes` without splitting a
// double-byte character.
std::size_t cut_at_character(std::string_view text, std::size_t bytes) {
    // With a limit of 60, one letter followed by 30 double-byte characters stops at 59, because
    // the next character would end at 61.
    std::size_t end = 0;
    while (end < text.size() && end + gbk_char_length(text, end) <= bytes)
        end += gbk_char_length(text, end);
    return end;
}

// Collects one item's findings in the order they are added. It holds a reference to the item
// number, so the record has to outlive it, and take() empties it.
class Findings {
  public:
    explicit Findings(const std::string& num_iid) : num_iid_(num_iid) {}
    void add(const char* column, std::string what, bool fixed = false) {
        list_.push_back({num_iid_, gbk(column), std::move(what), fixed});
    }
    // Reports the two kinds of loss separately and says nothing for a count of 0. `fitted` picks
    // the wording and the fixed flag together, so the two cannot disagree.
    void add_loss(const char* column, const TextLoss& loss, bool fitted) {
        if (loss.no_break_spaces > 0)
            add(column,
                gbk("有 ") + number(loss.no_break_spaces) +
                    gbk(fitted ? " 个不间断空格，已写成空格" : " 个不间断空格，GBK 没有，没能写入"),
                fitted);
        if (loss.others > 0)
            add(column,
                gbk("有 ") + number(loss.others) +
                    gbk(fitted ? " 个 GBK 没有的字符，已删去" : " 个 GBK 没有的字符，没能写入"),
                fitted);
    }
    std::vector<Finding> take() { return std::move(list_); }

  private:
    const std::string& num_iid_;
    std::vector<Finding> list_;
};

// The character references (&name; &#NNN; &#xHH;) a text still holds: the
// importing assistant shows them as they stand.
std::vector<std::string> character_references(std::string_view text) {
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    auto hex = [&](char c) { return digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
    std::vector<std::string> found;
    // "&" and ";" are below 0x40, never the second byte of a character.
    for (std::size_t amp = text.find('&'); amp != std::string_view::npos;
         amp = text.find('&', amp + 1)) {
        std::size_t end = amp + 1;
        if (end < text.size() && text[end] == '#') {
            ++end;
            const bool in_hex = end < text.size() && (text[end] == 'x' || text[end] == 'X');
            if (in_hex) ++end;
            const std::size_t first = end;
            while (end < text.size() && (in_hex ? hex(text[end]) : digit(text[end])))
                ++end;
            if (end == first) continue;
        } else {
            if (end >= text.size() || !letter(text[end])) continue;
            while (end < text.size() && (letter(text[end]) || digit(text[end])))
                ++end;
        }
        if (end < text.size() && text[end] == ';')
            found.emplace_back(text.substr(amp, end + 1 - amp));
    }
    return found;
}

// A value quoted from the reply never starts a field or a line of its own.
std::string one_field(std::string text) {
    for (char& c : text)
        if (c == '\t' || c == '\r' || c == '\n') c = ' ';
    return text;
}

}  // namespace

ReplyTextLoss reply_text_loss(std::string_view reply) {
    // Both reply functions stop at the first NUL, so the counts and the fitted text cover the same
    // part.
    reply = reply.substr(0, reply.find('\0'));
    if (!XmlDocument::reads_as_utf8(reply)) return {};
    std::string marked;
    marked.reserve(reply.size() + 64);
    bool any = false;
    for_each_unit(reply, [&](std::string_view unit, Unit fate) {
        if (fate == Unit::kept) {
            marked += unit;
        } else {
            marked += '?';
            marked += fate == Unit::lost ? lost_mark : space_mark;
            any = true;
        }
    });
    // Without a mark the reply needs no parsing at all.
    if (!any) return {};
    XmlDocument doc;
    if (!doc.load(marked)) return {};
    ReplyTextLoss loss = losses_in(doc);
    // Control bytes the reply held itself are no losses.
    if (reply.find_first_of(std::string_view("\x01\x02", 2)) != std::string_view::npos) {
        // A title with one such byte of its own and two lost characters counts 3 in the marked
        // reply and 1 in the plain one, which leaves 2.
        XmlDocument plain;
        plain.load(reply);
        loss = minus(loss, losses_in(plain));
    }
    return loss;
}

std::string fit_reply_to_gbk(std::string_view reply) {
    const std::string_view text = reply.substr(0, reply.find('\0'));
    // This way out returns the whole reply, with whatever follows a NUL; the fitted text ends
    // before it.
    if (!XmlDocument::reads_as_utf8(text)) return std::string(reply);
    std::string fitted;
    fitted.reserve(text.size());
    for_each_unit(text, [&](std::string_view unit, Unit fate) {
        if (fate == Unit::kept)
            fitted += unit;
        else if (fate == Unit::no_break_space)
            fitted += ' ';
    });
    return fitted;
}

std::vector<Finding> check_item(ItemRecord& record, const ItemFacts& facts, bool auto_fix) {
    if (record.title.empty()) return {};
    Findings found(record.num_iid);
    const ReplyTextLoss& loss = facts.text_loss;

    // The words in their order, each looked for in the title as it stands
    // then; only those whose bytes the title holds need the search.
    const BannedWordList& banned =
        facts.banned_words ? *facts.banned_words : built_in_banned_word_list();
    std::vector<std::size_t> candidates = banned.found_in(record.title);
    std::size_t next = 0;
    while (next < candidates.size()) {
        const std::size_t position = candidates[next++];
        const std::string& word = banned.words()[position];
        if (find_text(record.title, word) == not_found) continue;
        std::string what = gbk("标题含违禁词“") + word + gbk("”");
        if (facts.remove_banned) {
            record.title = replace_all(record.title, word, "");
            what += gbk("，已删去");
            // A removal can join the bytes of a later word: go on with the
            // words after this one that the new title holds.
            candidates = banned.found_in(record.title);
            next = static_cast<std::size_t>(
                std::upper_bound(candidates.begin(), candidates.end(), position) -
                candidates.begin());
        }
        found.add("宝贝名称", std::move(what), facts.remove_banned);
    }

    const std::size_t title_bytes = record.title.size();
    if (title_bytes > max_title_bytes) {
        std::string what = gbk("标题 ") + number(static_cast<long long>(title_bytes)) +
                           gbk(" 字节，超过 60 字节（30 个汉字）");
        if (auto_fix) {
            record.title.resize(cut_at_character(record.title, max_title_bytes));
            what += gbk("，已在字符边界截到 ") +
                    number(static_cast<long long>(record.title.size())) + gbk(" 字节");
        }
        found.add("宝贝名称", std::move(what), auto_fix);
    }
    found.add_loss("宝贝名称", loss.title, facts.reply_fitted);
    if (const std::vector<std::string> references = character_references(record.title);
        !references.empty()) {
        std::string what = gbk("标题含字符引用“") + references.front() + gbk("”");
        if (references.size() > 1)
            what += gbk("等 ") + number(static_cast<long long>(references.size())) + gbk(" 处");
        found.add("宝贝名称", what + gbk("，店铺会照原样显示"));
    }

    const SkuFigures skus = sku_figures(record.skus);
    if (skus.count > 0) {
        const double price = text_to_number(record.price);
        if (skus.in_stock > 0 && (price < skus.min_price || price > skus.max_price))
            found.add("宝贝价格", gbk("价格 ") + shown(record.price) + gbk(" 不在 SKU 价格 ") +
                                      skus.min_text + gbk(" 到 ") + skus.max_text + gbk(" 之内"));
        if (text_to_number(record.num) != skus.quantity_sum)
            found.add("宝贝数量", gbk("总数量 ") + shown(record.num) +
                                      gbk(" 不等于 SKU 数量之和 ") +
                                      number_to_text(skus.quantity_sum));
    }

    const std::size_t characters = description_characters(record.desc);
    if (characters > max_description_characters)
        found.add("宝贝描述", gbk("描述 ") + number(static_cast<long long>(characters)) +
                                  gbk(" 个字符，超过 25000 个字符"));
    found.add_loss("宝贝描述", loss.desc, facts.reply_fitted);
    found.add_loss("宝贝属性", loss.props, facts.reply_fitted);

    if (facts.main_pictures > max_main_pictures)
        found.add("新图片", gbk("主图 ") + number(facts.main_pictures) +
                                gbk(" 张，超过 5 张（图片位置只有 0 到 4）"));
    if (facts.empty_picture_files > 0)
        found.add("新图片", gbk("有 ") + number(facts.empty_picture_files) +
                                gbk(" 个图片文件是空的（0 字节）"));
    for (const RefusedPictureFile& file : facts.refused_pictures)
        found.add("新图片", gbk("图片文件 ") + file.name +
                                (file.refused_format
                                     ? gbk(" 的格式平台不收（只收 JPEG、PNG、GIF）")
                                     : gbk(" 有 ") + number(file.bytes) + gbk(" 字节，超过 ") +
                                           number(facts.max_picture_bytes) + gbk(" 字节")));

    found.add_loss("用户输入名-值对", loss.input_str, facts.reply_fitted);
    if (record.outer_id.size() > max_outer_id_bytes)
        found.add("商家编码", gbk("商家编码 ") +
                                  number(static_cast<long long>(record.outer_id.size())) +
                                  gbk(" 字节，超过 64 字节"));
    found.add_loss("销售属性别名", loss.property_alias, facts.reply_fitted);
    return found.take();
}

std::string check_file_text(const std::vector<Finding>& findings) {
    std::string text;
    for (const Finding& f : findings) {
        // Each value is cleaned on its own, before the TABs are added, so the separators survive
        // and a finding stays on one line.
        text += one_field(f.num_iid) + '\t' + one_field(f.column) + '\t' + one_field(f.what);
        if (f.fixed) text += '\t' + gbk("已修正");
        text += "\r\n";
    }
    return text;
}

// `fixes` is a part of `findings`, not an addition to it: 3 and 2 mean one problem is left. With
// no findings the other two arguments are ignored.
std::string check_summary_line(int findings, int fixes, const std::string& check_file) {
    if (findings == 0) return gbk("导入前检查：没有发现问题");
    std::string line = gbk("导入前检查：发现 ") + number(findings) + gbk(" 个问题");
    if (fixes > 0) line += gbk("，已修正 ") + number(fixes) + gbk(" 个");
    return line + gbk("，详见 ") + check_file;
}

}  // namespace corvena

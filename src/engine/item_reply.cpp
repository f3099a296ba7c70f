/*
 * Turns a parsed item reply into the texts of an ItemRecord. map_item_reply drives the work: title
 * and description are first stripped of their entities and then given the operator's replacements,
 * and where the percentage applies, the item price and the SKU prices go through the same
 * adjust_price. Prices are multiplied as numbers but normally rounded as decimal text, so a binary
 * fraction does not tip a half the wrong way. The helpers share no state; what matters is the
 * order of the replacements inside each cleaning step.
 */
#include "item_reply.h"

#include <optional>

#include "util/character_reference.h"
#include "util/gbk_text.h"

namespace corvena {

namespace {

// The number of decimals the box asks for, when it holds a number.
std::optional<int> decimals_asked(const std::string& box) {
    // The first character alone decides whether the box holds a number: an ASCII digit, or a
    // full-width one, which GBK writes as the bytes A3 B0 to A3 B9. An empty box or a leading
    // minus gives no value, so the rounding is not handed a negative count.
    const std::string text = trim_text(box);
    const bool ascii_digit = !text.empty() && text[0] >= '0' && text[0] <= '9';
    const bool wide_digit = text.size() >= 2 && static_cast<unsigned char>(text[0]) == 0xA3 &&
                            static_cast<unsigned char>(text[1]) >= 0xB0 &&
                            static_cast<unsigned char>(text[1]) <= 0xB9;
    if (!ascii_digit && !wide_digit) return std::nullopt;
    // Capped at 15, about as many significant decimal digits as a double can carry.
    return std::min(static_cast<int>(text_to_number(text)), 15);
}

// Rounds a decimal text ("36.663") half up to exactly `places` decimals,
// digit by digit, so that 84.15 at one place gives 84.2 whatever the binary
// value of 84.15 is.
std::string round_decimal_text(const std::string& text, int places) {
    const bool negative = !text.empty() && text[0] == '-';
    // The sign is set aside and put back at the end, so a negative half rounds away from zero:
    // "-2.5" at 0 places gives "-3".
    std::string digits = text.substr(negative ? 1 : 0);
    const std::size_t point = digits.find('.');
    std::string whole = digits.substr(0, point);
    std::string fraction = point == std::string::npos ? "" : digits.substr(point + 1);
    // Only the first dropped digit counts, and it has to be read before the resize below cuts it
    // off.
    const bool round_up = static_cast<int>(fraction.size()) > places &&
                          fraction[static_cast<std::size_t>(places)] >= '5';
    // Cuts or pads to the asked length: "5" at 2 places becomes "5.00".
    fraction.resize(static_cast<std::size_t>(places), '0');
    std::string all = whole + fraction;
    if (round_up) {
        int i = static_cast<int>(all.size()) - 1;
        // Carries through trailing nines. "9.96" at 1 place is held as "99" and rounds up: both
        // digits turn to "0", i ends at -1, and a "1" is put in front, giving "100", which is
        // split below into "10.0".
        for (; i >= 0 && all[static_cast<std::size_t>(i)] == '9'; --i)
            all[static_cast<std::size_t>(i)] = '0';
        if (i < 0)
            all.insert(all.begin(), '1');
        else
            ++all[static_cast<std::size_t>(i)];
    }
    // The split is counted from the end, because a carry may have made the whole part one digit
    // longer.
    whole = all.substr(0, all.size() - static_cast<std::size_t>(places));
    fraction = all.substr(whole.size());
    std::string result = (negative ? "-" : "") + whole;
    if (places > 0) result += "." + fraction;
    return result;
}

// The description replacements, in their order.
std::string clean_description(std::string desc) {
    // Raw quotes are doubled first, so that the description's quotes all
    // come in pairs and the data row reads back whole.
    desc = replace_all(desc, "\"", "\"\"");
    // Has to follow the doubling of the raw quotes; done earlier, the pair written here would be
    // doubled again to four.
    desc = replace_all(desc, "&quot;", "\"\"");
    desc = replace_all(desc, ",", gbk("，"));
    desc = replace_all(desc, "&lt;", "<");
    desc = replace_all(desc, "&gt;", ">");
    // These entities arrive escaped twice, so they are matched together with their "&amp;". Any
    // other "&amp;" stays in the description, picture addresses included; the picture step takes
    // out "amp;" itself when it reads them.
    desc = replace_all(desc, "&amp;nbsp;", " ");
    desc = replace_all(desc, "&amp;ldquo;", gbk("“"));
    desc = replace_all(desc, "&amp;rdquo;", gbk("”"));
    desc = replace_all(desc, "&amp;hellip;", gbk("…"));
    return replace_all(desc, "\r\n", "");
}

// Each numeric reference (&#NNN; &#xHH;) as its character, or a blank where
// GBK lacks it: the title the shop shows, never a reference's pieces.
std::string decode_numeric_references(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    // "&", "#" and ";" are below 0x40, never the second byte of a character.
    for (std::size_t amp; (amp = text.find("&#", at)) != std::string_view::npos;) {
        // The text before the reference is copied unchanged, then the part between "&" and ";" is
        // decoded: "&#39;" hands over "#39".
        out.append(text.substr(at, amp - at));
        const std::size_t semicolon = text.find(';', amp + 2);
        const std::optional<std::string> decoded =
            semicolon == std::string_view::npos
                ? std::nullopt
                : numeric_reference_text(text.substr(amp + 1, semicolon - amp - 1));
        if (decoded) {
            // An empty result is a reference that GBK has no character for, unlike nullopt, which
            // means the text was no reference at all.
            out += decoded->empty() ? " " : *decoded;
            at = semicolon + 1;
        } else {
            // Only the "&" is passed over, not everything up to the semicolon, so a real reference
            // that starts inside the rejected stretch is still found.
            out += '&';
            at = amp + 1;
        }
    }
    out.append(text.substr(at));
    return out;
}

std::string clean_title(std::string title) {
    // Goes first, so a doubly escaped entity is not decoded: "&amp;quot;" ends as " quot;" and not
    // as a quote.
    title = replace_all(title, "&amp;", " ");
    title = replace_all(title, "amp;", "");
    title = replace_all(title, "&apos;", "'");
    title = replace_all(title, "&quot;", "\"");
    title = replace_all(title, "&lt;", " ");
    title = replace_all(title, "&gt;", " ");
    // Decoded before the loop below, so that a reference to one of its characters, such as "&#42;"
    // for "*", also ends as a blank.
    title = decode_numeric_references(title);
    for (const char* c : {"*", "|", "<", ">", ".", "?"})
        title = replace_all(title, c, " ");
    return title;
}

// The operator's three replacement pairs; an empty text to find does nothing.
std::string apply_replacements(std::string text, const CopySettings& settings,
                               bool in_description) {
    for (std::size_t i = 0; i < settings.find_texts.size(); ++i) {
        if (settings.find_texts[i].empty()) continue;
        // Both lists are read with the same index, so replace_texts needs an entry for each find
        // text. The pairs run in order, and a later one also sees what an earlier one put in.
        const std::string& with = settings.replace_texts[i];
        // The description's quotes are already doubled at this point, so quotes brought in by a
        // replacement are doubled too; the title keeps them single.
        text = replace_all(text, settings.find_texts[i],
                           in_description ? replace_all(with, "\"", "\"\"") : with);
    }
    return text;
}

// [PR_INFO]'s percentage and stock override, unless a rule of [PRICE_RULES]
// or [STOCK_RULES] takes their place (apply_item_rules).
bool percentage_applies(const CopySettings& settings) {
    return settings.price_adjust && !settings.price_rules;
}
bool override_applies(const CopySettings& settings) {
    return settings.stock_override && !settings.stock_rules;
}

std::string sku_text(const XmlDocument& doc, const CopySettings& settings) {
    // Builds "price:quantity:outer_id:properties;" for each SKU. The loop runs from the last to
    // the first and puts each entry in front, which keeps the reply's order. One more ";" closes
    // the text, so one SKU gives "10.00:5:A:1627207:28341;;" and none gives ";".
    const int m = doc.child_count_at("item_get_response/item/skus");
    std::string s;
    for (int k = m; k >= 1; --k) {
        const std::string path = "item_get_response/item/skus/@" + std::to_string(k) + "/";
        std::string price = doc.text_at(path + "price");
        if (percentage_applies(settings))
            price = adjust_price(price, settings.price_percent, settings.decimal_places);
        const std::string quantity =
            override_applies(settings) ? settings.stock_value : doc.text_at(path + "quantity");
        s = trim_text(price + ":" + quantity + ":" + doc.text_at(path + "outer_id") + ":" +
                      doc.text_at(path + "properties") + ";" + s);
    }
    return s + ";";
}

}  // namespace

std::string adjust_price(const std::string& price, const std::string& percent,
                         const std::string& decimal_places) {
    // The percentage is of the received price, so 100 leaves it as it is. A price of 93.5 at 90
    // gives 8415, then "84.15", and with one decimal asked "84.2".
    const double product = text_to_number(price) * text_to_number(percent);
    const std::string computed = number_to_text(product / 100);
    const std::optional<int> places = decimals_asked(decimal_places);
    if (!places) return computed;
    // Text with an exponent cannot be rounded digit by digit, so the number itself is formatted
    // instead.
    if (computed.find_first_of("eE") != std::string::npos)
        return fixed_number_text(product / 100, *places);
    return round_decimal_text(computed, *places);
}

ItemRecord map_item_reply(const XmlDocument& doc, const CopySettings& settings) {
    auto at = [&](const char* field) {
        return doc.text_at(std::string("item_get_response/item/") + field);
    };
    ItemRecord r;
    r.title = apply_replacements(clean_title(at("title")), settings, false);
    r.cid = at("cid");
    r.seller_cids = at("seller_cids");
    r.state = at("location/state");
    r.city = at("location/city");
    r.price = at("price");
    r.num = at("num");
    r.features = at("features");
    r.item_size = at("item_size");
    r.item_weight = at("item_weight");
    r.valid_thru = at("valid_thru");

    const std::string payer = at("freight_payer");
    // The two layouts number the payer the opposite way round: seller is "2" in v4 and "1"
    // otherwise, buyer the reverse.
    if (payer == "seller")
        r.freight_payer = settings.layout == PackageLayout::v4 ? "2" : "1";
    else if (payer == "buyer")
        r.freight_payer = settings.layout == PackageLayout::v4 ? "1" : "2";
    else if (payer.empty())
        r.freight_payer = "0";
    else
        r.freight_payer = payer;

    r.ems_fee = at("ems_fee");
    r.express_fee = at("express_fee");
    r.post_fee = at("post_fee");
    r.list_time = at("list_time");
    r.props = at("props");
    if (find_last_text(r.props, ";") != 0) r.props += ";";
    r.modified = at("modified");
    const std::string status = at("approve_status");
    r.approve_status = status.empty() ? "100" : status == "onsale" ? "200" : status;
    // Anything but the exact text "true", a missing field included, counts as no warranty.
    r.has_warranty = at("has_warranty") == "true" ? "1" : "0";
    if (percentage_applies(settings))
        r.price = adjust_price(r.price, settings.price_percent, settings.decimal_places);
    r.skus = sku_text(doc, settings);
    r.input_pids = at("input_pids");
    r.input_str = at("input_str");
    r.outer_id = at("outer_id");
    r.property_alias = at("property_alias") + ";";
    // Replacements run on the cleaned text, so a find text meets the full-width comma here, not
    // the ASCII one.
    r.desc = apply_replacements(clean_description(at("desc")), settings, true);
    for (const char* list : {"item_imgs", "prop_imgs"}) {
        const std::string path = std::string("item_get_response/item/") + list;
        // Comparing with a string_view compares the characters, not the two pointers.
        std::vector<PictureAddress>& pictures =
            list == std::string_view("item_imgs") ? r.main_pictures : r.property_pictures;
        const int count = doc.child_count_at(path);
        for (int k = 1; k <= count; ++k) {
            const std::string entry = path + "/@" + std::to_string(k) + "/";
            // The reply's order must be kept: the picture step writes each main picture's index
            // into the picture list.
            pictures.push_back({doc.text_at(entry + "url"), doc.text_at(entry + "properties")});
        }
    }
    return r;
}

}  // namespace corvena

#include "list_reader.h"

#include "page_text.h"
#include "util/gbk_text.h"

namespace corvena {

namespace {

// Template order, item and price patterns as the shop pages write them.
struct TemplateText {
    // Name and patterns are converted to GBK by the constructor, to match the page texts.
    const char* name;
    // Two groups, whose order differs: the name comes first in the third template and second in
    // the others. The switch in read_rows relies on it.
    const char* items;
    const char* prices;
};
// The order matters twice: read_rows picks its groups by index, and the first match wins. The
// fourth pattern can also match a page of the second layout by running from one link into the
// next, skipping items, so the second must be tried before it.
const TemplateText template_texts[4] = {
    {"普通", "<a target=\"_blank\" href=\"(.*?)\" class=\"permalink\" style=\"\">\n(.*?)\n\\s*</a>",
     "&yen;</s><strong>(.*?)</strong>\n"},
    {"旺铺", "<a class=\"item-name\" href=\".*?id=(.*?)\" target=\"_blank\">(.*?)</a>",
     "<span class=\"c-price\">(.*?)</span>"},
    {"店铺街", "<a title=\"(.*?)\"  href=\".*?id=(.*?)\" target=\"_blank\">",
     "<strong>(.*?) 元</strong>"},
    {"新天猫", "<a class=\"item-name\" .*? href=\".*?id=(.*?)\" target=\"_blank\">(.*?)</a>",
     "<span class=\"c-price\">(.*?)</span>"},
};

}  // namespace

std::string list_page_address(const ListPlan& plan, int number) {
    const std::string n = std::to_string(number);
    if (plan.mode == CollectionMode::shop)
        return plan.scheme + plan.shop_host + "/search.htm?&pageNum=" + n;
    switch (plan.address_kind) {
        case AddressKind::shop_category:
            return plan.scheme + plan.shop_host + "/search.htm?&search=y&scid=" + plan.category +
                   "&viewType=grid&orderType=_hotsell&pageNum=" + n;
        case AddressKind::catalogue_category:
            return plan.scheme + plan.shop_host + "/search.htm?&search=y&catId=" + plan.category +
                   "&viewType=grid&orderType=_hotsell&pageNum=" + n;
        case AddressKind::whole_shop:
        case AddressKind::typed_address:
            break;
    }
    return plan.category + "&pageNum=" + n + "#anchor";
}

std::string list_area(const std::string& page) {
    static const std::string sort_word = gbk("排序"), to_word = gbk("到第");
    const std::size_t sort = find_text(page, sort_word);
    // Without the sort word the area starts at the top of the page. With it at 100 and the end
    // word at 20 and 900, the area is 100 up to 900, as the search for the end begins at `from`.
    const std::size_t from = sort == not_found ? 0 : sort;
    const std::size_t to = find_text(page, to_word, from);
    return to == not_found ? std::string() : page.substr(from, to - from);
}

ListTemplates::ListTemplates() {
    for (std::size_t i = 0; i < templates_.size(); ++i) {
        Template& t = templates_[i];
        t.name = gbk(template_texts[i].name);
        // Letter case ignored, the dot takes line breaks, every match.
        t.items.compile(gbk(template_texts[i].items), {.dot_matches_newline = true});
        t.prices.compile(gbk(template_texts[i].prices), {.dot_matches_newline = true});
    }
}

std::string ListTemplates::read_rows(const std::string& area, const std::string& item_host,
                                     const std::function<void(ItemRow)>& add) {
    for (std::size_t t = 0; t < templates_.size(); ++t) {
        Template& tpl = templates_[t];
        // Gives the number of matches and keeps them for group_text, which counts from 1.
        const int items = tpl.items.execute(area);
        if (items == 0) continue;
        // Prices are matched on their own and paired with items by position: with three items and
        // two prices, the third row gets an empty price.
        const int prices = tpl.prices.execute(area);
        for (int i = 1; i <= items; ++i) {
            std::string number;
            std::string name;
            switch (t) {
                case 0:  // "普通": the number is cut out of the link
                    // A link with "id=123&x=1" gives 123.
                    number = page_text_between(tpl.items.group_text(i, 1), "id=", "&");
                    name = tpl.items.group_text(i, 2);
                    break;
                case 1:
                    number = tpl.items.group_text(i, 1);
                    name = tpl.items.group_text(i, 2);
                    break;
                case 2:  // "店铺街": the title attribute is the name
                    number = tpl.items.group_text(i, 2);
                    name = tpl.items.group_text(i, 1);
                    break;
                default:  // "新天猫": the link up to its first "&"
                    // The group runs to the closing quote, so "123&x=1" is cut to 123.
                    number = page_text_between(tpl.items.group_text(i, 1), "", "&");
                    name = tpl.items.group_text(i, 2);
                    break;
            }
            // Skipping does not shift the prices, because `i` still counts the item.
            if (number.empty()) continue;
            ItemRow row;
            row[column_name] = decode_character_references(name);
            row[column_price] = i <= prices ? tpl.prices.group_text(i, 1) : std::string();
            // Must come before the next line, which moves `number` away.
            row[column_address] = "http://" + item_host + "/item.htm?id=" + number;
            row[column_id] = std::move(number);
            add(std::move(row));
        }
        // Later templates are not tried, even if every row of this one was skipped.
        return tpl.name;
    }
    return {};
}

}  // namespace corvena

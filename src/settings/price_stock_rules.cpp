#include "price_stock_rules.h"

#include <algorithm>

#include "util/gbk_text.h"

namespace corvena {

namespace {

constexpr const char* price_section = "PRICE_RULES";
constexpr const char* stock_section = "STOCK_RULES";
constexpr const char* ending_values[5] = {"none", ".9", ".99", "9.9", "whole"};

// Exact amounts in hundred-millionths: a price (ten-thousandths) times a
// factor (ten-thousandths).
constexpr long long cent = 1'000'000;
constexpr long long yuan = 100 * cent;

long long ceiling_division(long long value, long long by) {
    return value <= 0 ? 0 : (value + by - 1) / by;
}

// Digits with at most one point and at most `decimals` decimals, as
// ten-thousandths; none for anything else or past `largest`.
std::optional<Decimal> read_decimal(std::string_view text, int decimals, Decimal largest) {
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    auto digits = [](std::string_view s) {
        return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (whole.empty() && fraction.empty()) return std::nullopt;
    if (!digits(whole) || !digits(fraction) || fraction.size() > static_cast<std::size_t>(decimals))
        return std::nullopt;
    Decimal value = 0;
    for (const char c : whole) {
        value = value * 10 + (c - '0');
        if (value > largest / decimal_one) return std::nullopt;
    }
    value *= decimal_one;
    Decimal place = decimal_one;
    for (const char c : fraction)
        value += (c - '0') * (place /= 10);
    if (value > largest) return std::nullopt;
    return value;
}

std::optional<long long> read_whole_number(std::string_view text) {
    if (text.empty() || text.size() > 9 ||
        text.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    return std::stoll(std::string(text));
}

std::string quoted(std::string_view text) {
    return gbk("“") + std::string(text) + gbk("”");
}

// A tier's piece, "LOW-HIGH:xFACTOR+AMOUNT", or what is wrong with it.
std::string read_tier(std::string_view piece, PriceTier& tier) {
    const std::size_t colon = piece.find(':');
    const std::size_t dash = piece.find('-');
    if (colon == std::string_view::npos || dash == std::string_view::npos || dash > colon)
        return gbk("应写成 下限-上限:x倍数+加价");
    const std::string range_low = trim_text(piece.substr(0, dash));
    const std::string range_high = trim_text(piece.substr(dash + 1, colon - dash - 1));
    std::string rule = trim_text(piece.substr(colon + 1));
    if (rule.empty() || (rule[0] != 'x' && rule[0] != 'X'))
        return gbk("应写成 下限-上限:x倍数+加价");
    rule.erase(0, 1);
    const std::size_t plus = rule.find('+');
    const std::string factor = trim_text(std::string_view(rule).substr(0, plus));
    const std::string amount =
        plus == std::string::npos ? "0" : trim_text(std::string_view(rule).substr(plus + 1));
    const std::optional<Decimal> low = read_decimal(range_low, 4, largest_price);
    if (!low) return gbk("的下限不是 0 到 100000000 之间、最多四位小数的数字");
    std::optional<Decimal> high;
    if (!range_high.empty()) {
        high = read_decimal(range_high, 4, largest_price);
        if (!high) return gbk("的上限不是 0 到 100000000 之间、最多四位小数的数字");
        if (*high <= *low) return gbk("的上限不大于下限");
    }
    if (factor.starts_with('-')) return gbk("的倍数是负数");
    const std::optional<Decimal> times = read_decimal(factor, 4, largest_factor);
    if (!times) return gbk("的倍数不是 0 到 100 之间、最多四位小数的数字");
    const std::optional<Decimal> plus_amount = read_decimal(amount, 4, largest_price);
    if (!plus_amount) return gbk("的加价不是 0 到 100000000 之间、最多四位小数的数字");
    tier = {*low, high, *times, *plus_amount};
    return {};
}

// The tiers of the text, or what is wrong with the first bad piece.
std::string read_tiers(std::string_view text, std::vector<PriceTier>& tiers) {
    tiers.clear();
    int number = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(';', start), text.size());
        const std::string piece = trim_text(text.substr(start, end - start));
        start = end + 1;
        if (piece.empty()) continue;
        ++number;
        const std::string named = gbk("第 ") + std::to_string(number) + gbk(" 段") + quoted(piece);
        PriceTier tier;
        if (std::string wrong = read_tier(piece, tier); !wrong.empty()) return named + wrong;
        if (!tiers.empty()) {
            const PriceTier& before = tiers.back();
            const std::string earlier = gbk("第 ") + std::to_string(number - 1) + gbk(" 段");
            if (tier.low < before.low)
                return named + gbk("的下限小于") + earlier + gbk("的：区间要从低到高排列");
            if (!before.high || tier.low < *before.high)
                return named + gbk("与") + earlier + gbk("重叠");
        }
        tiers.push_back(tier);
    }
    return {};
}

std::string flag_problem(const std::string& text, bool& value, bool fallback) {
    if (text.empty())
        value = fallback;
    else if (text == gbk("真"))
        value = true;
    else if (text == gbk("假"))
        value = false;
    else
        return quoted(text) + gbk("不是 真 或 假");
    return {};
}

std::string stock_problem(const std::string& text, std::optional<long long>& value) {
    value.reset();
    if (text.empty()) return {};
    value = read_whole_number(text);
    if (!value) return quoted(text) + gbk("不是 0 到 999999999 之间的整数");
    return {};
}

}  // namespace

std::string ending_file_value(PriceEnding ending) {
    return ending_values[static_cast<int>(ending)];
}

std::string rule_problem_text(const RuleProblem& problem) {
    std::string text;
    if (problem.line > 0)
        text = "options.ini " + gbk("第 ") + std::to_string(problem.line) + gbk(" 行 ");
    return text + "[" + problem.section + "] " + problem.key + gbk("：") + problem.what;
}

std::string tiers_problem(std::string_view tiers) {
    std::vector<PriceTier> read;
    return read_tiers(tiers, read);
}

ReadRules read_rules(const RuleTexts& t) {
    ReadRules out;
    auto refuse = [&](const char* section, const char* key, std::string what) {
        out = {};
        out.problem = RuleProblem{section, key, std::move(what), 0};
        return out;
    };
    if (t.price_section) {
        PriceRules rules;
        if (std::string wrong = read_tiers(t.tiers, rules.tiers); !wrong.empty())
            return refuse(price_section, "tiers", wrong);
        const std::string ending = trim_text(t.ending);
        if (!ending.empty()) {
            const auto* found =
                std::find(std::begin(ending_values), std::end(ending_values), ending);
            if (found == std::end(ending_values))
                return refuse(price_section, "ending",
                              quoted(ending) + gbk("不是 none、.9、.99、9.9 或 whole"));
            rules.ending = price_endings[found - std::begin(ending_values)];
        }
        if (!t.floor.empty()) {
            const std::optional<Decimal> floor = read_decimal(t.floor, 2, largest_price);
            if (!floor)
                return refuse(price_section, "floor",
                              quoted(t.floor) + gbk("不是最多两位小数的价格"));
            rules.floor_cents = *floor / (decimal_one / 100);
        }
        if (std::string wrong = flag_problem(t.apply_to_skus, rules.apply_to_skus, true);
            !wrong.empty())
            return refuse(price_section, "apply_to_skus", wrong);
        out.price = rules;
    }
    if (t.stock_section) {
        StockRules rules;
        if (std::string wrong = stock_problem(t.cap, rules.cap); !wrong.empty())
            return refuse(stock_section, "cap", wrong);
        if (std::string wrong = stock_problem(t.fixed, rules.fixed); !wrong.empty())
            return refuse(stock_section, "fixed", wrong);
        if (std::string wrong = flag_problem(t.drop_empty_skus, rules.drop_empty_skus, false);
            !wrong.empty())
            return refuse(stock_section, "drop_empty_skus", wrong);
        out.stock = rules;
    }
    return out;
}

RuleSource rule_source_in_text(std::string_view ini_text) {
    RuleSource source;
    RuleTexts& t = source.texts;
    for (const std::string& name : ini_section_names(ini_text)) {
        t.price_section = t.price_section || ascii_lower(name) == ascii_lower(price_section);
        t.stock_section = t.stock_section || ascii_lower(name) == ascii_lower(stock_section);
    }
    auto read = [&](const char* section, const char* key) {
        return ini_value_in_text(ini_text, section, key);
    };
    t.tiers = read(price_section, "tiers");
    t.ending = read(price_section, "ending");
    t.floor = read(price_section, "floor");
    t.apply_to_skus = read(price_section, "apply_to_skus");
    t.cap = read(stock_section, "cap");
    t.fixed = read(stock_section, "fixed");
    t.drop_empty_skus = read(stock_section, "drop_empty_skus");
    const std::string text(ini_text);
    source.line_of = [text](const char* section, const char* key) {
        return ini_value_line(text, section, key);
    };
    return source;
}

void add_rule_entries(const RuleTexts& t, std::vector<IniEntry>& entries,
                      std::vector<std::string>& removed_sections) {
    if (t.price_section) {
        entries.push_back({price_section, "tiers", t.tiers});
        entries.push_back({price_section, "ending", t.ending});
        entries.push_back({price_section, "floor", t.floor});
        entries.push_back({price_section, "apply_to_skus", t.apply_to_skus});
    } else {
        removed_sections.push_back(price_section);
    }
    if (t.stock_section) {
        entries.push_back({stock_section, "cap", t.cap});
        entries.push_back({stock_section, "fixed", t.fixed});
        entries.push_back({stock_section, "drop_empty_skus", t.drop_empty_skus});
    } else {
        removed_sections.push_back(stock_section);
    }
}

std::optional<Decimal> read_price(std::string_view text) {
    const std::string trimmed = trim_text(text);
    std::string_view digits = trimmed;
    // Past four decimals the price is rounded half up, once.
    const std::size_t point = digits.find('.');
    bool round_up = false;
    if (point != std::string_view::npos && digits.size() - point - 1 > 4) {
        const char next = digits[point + 5];
        if (std::string_view(digits).substr(point + 5).find_first_not_of("0123456789") !=
            std::string_view::npos)
            return std::nullopt;
        round_up = next >= '5';
        digits = digits.substr(0, point + 5);
    }
    std::optional<Decimal> value = read_decimal(digits, 4, largest_price);
    if (value && round_up) ++*value;
    if (value && *value > largest_price) return std::nullopt;
    return value;
}

std::string cents_text(long long cents) {
    const long long whole = cents / 100, part = cents % 100;
    std::string text = std::to_string(whole);
    if (part == 0) return text;
    text += '.';
    text += static_cast<char>('0' + part / 10);
    if (part % 10 != 0) text += static_cast<char>('0' + part % 10);
    return text;
}

std::string price_through_rules(const PriceRules& rules, std::string_view price) {
    const std::optional<Decimal> source = read_price(price);
    if (!source) return std::string(price);
    Decimal factor = decimal_one, amount = 0;
    for (const PriceTier& tier : rules.tiers)
        if (*source >= tier.low && (!tier.high || *source < *tier.high)) {
            factor = tier.factor;
            amount = tier.amount;
            break;
        }
    const long long exact = *source * factor + amount * decimal_one;
    long long cents = 0;
    switch (rules.ending) {
        case PriceEnding::none:
            cents = (exact + cent / 2) / cent;  // half up
            break;
        case PriceEnding::whole:
            cents = ceiling_division(exact, yuan) * 100;
            break;
        case PriceEnding::point_nine:
            cents = ceiling_division(exact - 90 * cent, yuan) * 100 + 90;
            break;
        case PriceEnding::point_ninety_nine:
            cents = ceiling_division(exact - 99 * cent, yuan) * 100 + 99;
            break;
        case PriceEnding::nine_point_nine:
            cents = ceiling_division(exact - 990 * cent, 10 * yuan) * 1000 + 990;
            break;
    }
    if (rules.floor_cents) cents = std::max(cents, *rules.floor_cents);
    return cents_text(cents);
}

}  // namespace corvena

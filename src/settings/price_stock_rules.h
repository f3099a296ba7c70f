// The owner's price and stock rules: the options file's [PRICE_RULES] (tiers
// by the source price, a price ending, a floor) and [STOCK_RULES] (a cap, a
// fixed stock, SKUs without stock left out). Each section counts only when the
// file has it; reading refuses a bad value with what is wrong, so that no job
// runs with half a rule. Prices are exact decimals: no binary fractions.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ini_file.h"

namespace corvena {

// Decimal amounts are counted in ten-thousandths (12.5 is 125000): a source
// price, a tier's edges, factor and amount are read to four decimals.
using Decimal = long long;
inline constexpr Decimal decimal_one = 10000;
// The largest source price or tier edge (one hundred million yuan) and factor:
// their product stays inside 64 bits.
inline constexpr Decimal largest_price = 100'000'000 * decimal_one;
inline constexpr Decimal largest_factor = 100 * decimal_one;

// "LOW-HIGH:xFACTOR+AMOUNT": LOW is in the range, HIGH is not; no HIGH is
// "and more".
struct PriceTier {
    Decimal low = 0;
    std::optional<Decimal> high;
    Decimal factor = decimal_one;
    Decimal amount = 0;
};

// What a price ends in: a price that does not is raised to the next that does.
enum class PriceEnding { none, point_nine, point_ninety_nine, nine_point_nine, whole };
inline constexpr PriceEnding price_endings[5] = {PriceEnding::none, PriceEnding::point_nine,
                                                 PriceEnding::point_ninety_nine,
                                                 PriceEnding::nine_point_nine, PriceEnding::whole};
// The file's values: "none", ".9", ".99", "9.9", "whole".
std::string ending_file_value(PriceEnding ending);

struct PriceRules {
    std::vector<PriceTier> tiers;  // ascending, not overlapping
    PriceEnding ending = PriceEnding::none;
    std::optional<long long> floor_cents;  // the lowest price written, applied last
    bool apply_to_skus = true;
};

struct StockRules {
    std::optional<long long> cap;    // at most this many per SKU
    std::optional<long long> fixed;  // every SKU this many (then the cap)
    bool drop_empty_skus = false;    // SKUs whose source stock is 0 are left out
};

// The two sections as the file holds them (GBK texts as typed).
struct RuleTexts {
    bool price_section = false;
    std::string tiers, ending, floor, apply_to_skus;
    bool stock_section = false;
    std::string cap, fixed, drop_empty_skus;
};

// A value that is refused: its section and key, what is wrong (GBK) and, for
// a value read from the options file, the file's line (from 1; 0 otherwise).
struct RuleProblem {
    std::string section;
    std::string key;
    std::string what;
    int line = 0;
};

// The message that refuses a job: "options.ini 第 N 行 [SECTION] key：what"
// (without the file's part when the value did not come from the file). GBK.
std::string rule_problem_text(const RuleProblem& problem);

struct ReadRules {
    std::optional<PriceRules> price;     // none: no [PRICE_RULES]
    std::optional<StockRules> stock;     // none: no [STOCK_RULES]
    std::optional<RuleProblem> problem;  // set: neither rule holds
};

// The rules the texts say; the first bad value (in the keys' order) refuses both.
ReadRules read_rules(const RuleTexts& texts);

// What one key's value is refused for (GBK), or "" when it reads.
std::string tiers_problem(std::string_view tiers);

// The sections of an INI text, and the line of each value in it.
struct RuleSource {
    RuleTexts texts;
    std::function<int(const char* section, const char* key)> line_of;
};
RuleSource rule_source_in_text(std::string_view ini_text);

// The entries saving writes, and the sections it removes (a rule that is off).
void add_rule_entries(const RuleTexts& texts, std::vector<IniEntry>& entries,
                      std::vector<std::string>& removed_sections);

// A price text through the rule: the tier of the source price (none: the
// price as it is), the ending, the floor; written with at most two decimals
// ("17.2", "420", "19.99"). A text that is no price (empty, not a number, past
// the largest price) comes back unchanged.
std::string price_through_rules(const PriceRules& rules, std::string_view price);

// A price text as ten-thousandths: digits with at most one point, leading and
// trailing blanks allowed, rounded half up at four decimals; none for anything
// else and for prices past the largest.
std::optional<Decimal> read_price(std::string_view text);

// Cents (1720) written shortest: "17.2"; 42000 is "420".
std::string cents_text(long long cents);

}  // namespace corvena

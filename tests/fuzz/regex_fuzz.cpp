// Regex with arbitrary patterns and subjects: the first line is the pattern.
#include <cstddef>
#include <cstdint>
#include <string>

#include "util/regex.h"

// Compiles the pattern, runs it over the remaining bytes, reads back matches and groups, then
// replaces; no result is checked, so a run looks for crashes, not wrong answers.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t line = input.find('\n');
    if (line == std::string_view::npos) return 0;
    corvena::Regex regex;
    // Parity of the length turns on exactly one option, repeatably: 4 bytes ignore case, 5 let the
    // dot match newlines.
    const bool flags = size % 2 == 0;
    if (!regex.compile(input.substr(0, line),
                       {.ignore_case = flags, .dot_matches_newline = !flags}))
        return 0;
    const std::string_view subject = input.substr(line + 1);
    const int matches = regex.execute(subject);
    // Matches count from 1; the caps of 32 matches and 10 groups bound the reads per input.
    for (int m = 1; m <= matches && m <= 32; ++m) {
        (void)regex.match_text(m);
        for (int g = 0; g <= regex.group_count() && g < 10; ++g)
            (void)regex.group_text(m, g);
    }
    (void)regex.replace(subject, "[$1|$&|$$]");
    return 0;
}

// Runs PCRE2 on UTF-8 copies of GBK texts; the width defined here selects its 8-bit functions and
// must precede pcre2.h. compile prepares the pattern, and for_each_match walks the matches for
// both execute and replace. execute keeps the matches as byte offsets into the stored UTF-8
// subject, from which match_text and group_text cut their results later. replace builds its text
// directly and leaves the results of the last execute alone.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "regex.h"

#include <pcre2.h>

#include "gbk_text.h"

namespace corvena {

// Owns the PCRE2 objects. Both free functions accept null, so a half-built object can be destroyed
// too.
struct Regex::Compiled {
    pcre2_code* code = nullptr;
    pcre2_match_data* match_data = nullptr;
    std::uint32_t capture_count = 0;

    ~Compiled() {
        pcre2_match_data_free(match_data);
        pcre2_code_free(code);
    }
};

// These are defined here because unique_ptr needs the complete Compiled type to delete it.
Regex::Regex() = default;
Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

bool Regex::compile(std::string_view pattern, RegexOptions how) {
    // The old pattern and its matches go first, so a failed compile leaves an object that matches
    // nothing.
    compiled_.reset();
    spans_.clear();
    spans_per_match_ = 0;
    pattern_ = std::string(pattern);
    global_ = how.global;

    // \uXXXX escapes (ALT_BSUX); "$" never before a final line feed; \s and
    // friends stay ASCII because Unicode properties are left off.
    std::uint32_t options = PCRE2_UTF | PCRE2_NO_UTF_CHECK | PCRE2_ALT_BSUX | PCRE2_DOLLAR_ENDONLY;
    if (how.ignore_case) options |= PCRE2_CASELESS;
    if (how.multiline) options |= PCRE2_MULTILINE;
    if (how.dot_matches_newline) options |= PCRE2_DOTALL;

    // The options switch off PCRE2's own UTF-8 check, so pattern and subjects must be well-formed;
    // they come from gbk_to_utf8 for that reason.
    const std::string utf8 = gbk_to_utf8(pattern);
    pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
    pcre2_set_newline(context, PCRE2_NEWLINE_LF);  // "." matches a carriage return
    int error = 0;
    PCRE2_SIZE error_offset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(utf8.data()), utf8.size(),
                                     options, &error, &error_offset, context);
    pcre2_compile_context_free(context);
    if (!code) return false;
    // From here the unique_ptr owns the code, and the early return below frees it.
    auto compiled = std::make_unique<Compiled>();
    compiled->code = code;
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);  // falls back to the interpreter
    compiled->match_data = pcre2_match_data_create_from_pattern(code, nullptr);
    pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &compiled->capture_count);
    if (!compiled->match_data) return false;
    compiled_ = std::move(compiled);
    return true;
}

// The span vector is reused for each match, so a visitor must copy what it wants to keep.
template <typename Visit>
void Regex::for_each_match(std::string_view utf8, Visit&& visit) {
    if (!compiled_) return;
    const auto* subject = reinterpret_cast<PCRE2_SPTR>(utf8.data());
    std::vector<Span> spans(compiled_->capture_count + 1);
    std::size_t start = 0;
    // The end position itself is tried, so that "$" or an empty pattern can match there, also in
    // an empty subject.
    while (start <= utf8.size()) {
        const int rc = pcre2_match(compiled_->code, subject, utf8.size(), start, PCRE2_NO_UTF_CHECK,
                                   compiled_->match_data, nullptr);
        // No match and a matching error, such as an exceeded backtracking limit, both end the
        // walk; matches already visited stand.
        if (rc < 0) return;
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(compiled_->match_data);
        // With "(a)|(b)" on "a", rc is 2 and group 2 lies past it; on "b", rc is 3 and group 1 is
        // marked unset.
        for (std::size_t g = 0; g < spans.size(); ++g) {
            // Groups past the last one PCRE2 reports took no part in the match.
            const bool set = static_cast<int>(g) < rc && ovector[2 * g] != PCRE2_UNSET;
            spans[g] = set ? Span{ovector[2 * g], ovector[2 * g + 1]}
                           : Span{std::string_view::npos, std::string_view::npos};
        }
        visit(spans);
        if (!global_) return;
        // Without the extra step an empty match would be found again forever. "x*" on "ax" matches
        // empty at 0, "x" at 1 and empty at 2, where the walk stops.
        std::size_t next = spans[0].end;
        if (spans[0].begin == spans[0].end) {
            // After an empty match move on by one character, never inside one.
            if (next >= utf8.size()) return;
            ++next;
            while (next < utf8.size() && (static_cast<unsigned char>(utf8[next]) & 0xC0) == 0x80)
                ++next;
        }
        start = next;
    }
}

int Regex::execute(std::string_view subject) {
    spans_.clear();
    spans_per_match_ = compiled_ ? compiled_->capture_count + 1 : 0;
    // The stored spans are offsets into this copy, so both are replaced together.
    subject_utf8_ = gbk_to_utf8(subject);
    for_each_match(subject_utf8_, [&](const std::vector<Span>& spans) {
        spans_.insert(spans_.end(), spans.begin(), spans.end());
    });
    return match_count();
}

std::string Regex::span_text(const Span& span) const {
    if (span.begin == std::string_view::npos) return {};
    return utf8_to_gbk(std::string_view(subject_utf8_).substr(span.begin, span.end - span.begin));
}

std::string Regex::match_text(int match) const {
    if (match < 1 || match > match_count()) return {};
    // With two groups each match has three entries, so match 2 starts at entry 3 and its group 1
    // is entry 4.
    return span_text(spans_[static_cast<std::size_t>(match - 1) * spans_per_match_]);
}

std::string Regex::group_text(int match, int group) const {
    if (match < 1 || match > match_count()) return {};
    if (group < 1 || group >= static_cast<int>(spans_per_match_)) return {};
    return span_text(spans_[static_cast<std::size_t>(match - 1) * spans_per_match_ +
                            static_cast<std::size_t>(group)]);
}

int Regex::group_count() const {
    // Reads 0 when the last execute found nothing, even if the pattern has groups.
    return match_count() == 0 ? 0 : static_cast<int>(spans_per_match_) - 1;
}

std::string Regex::replace(std::string_view subject, std::string_view replacement) {
    const std::string utf8 = gbk_to_utf8(subject);
    const std::string with = gbk_to_utf8(replacement);
    std::string out;
    std::size_t copied = 0;
    for_each_match(utf8, [&](const std::vector<Span>& spans) {
        // Copies the stretch between the previous match and this one.
        out.append(utf8, copied, spans[0].begin - copied);
        for (std::size_t i = 0; i < with.size(); ++i) {
            // A "$" at the end or before any other character is copied as it stands. Only one
            // digit is read: "$12" is group 1 followed by "2".
            if (with[i] == '$' && i + 1 < with.size()) {
                const char next = with[i + 1];
                if (next == '$') {
                    out.push_back('$');
                    ++i;
                    continue;
                }
                if (next == '&' || (next >= '1' && next <= '9')) {
                    const std::size_t g = next == '&' ? 0 : static_cast<std::size_t>(next - '0');
                    // A group that the pattern lacks or that took no part adds nothing, but its
                    // "$n" is still consumed.
                    if (g < spans.size() && spans[g].begin != std::string_view::npos)
                        out.append(utf8, spans[g].begin, spans[g].end - spans[g].begin);
                    ++i;
                    continue;
                }
            }
            out.push_back(with[i]);
        }
        copied = spans[0].end;
    });
    // The tail after the last match, or the whole subject when none was found. Even then the text
    // has passed through both conversions, so bytes invalid in GBK come back as "?".
    out.append(utf8, copied, std::string::npos);
    return utf8_to_gbk(out);
}

}  // namespace corvena

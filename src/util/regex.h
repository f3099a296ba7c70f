// Regular expressions with Perl/ECMAScript backtracking semantics on GBK
// texts: patterns and subjects are matched as characters (through UTF-8
// inside), match and group texts come back in GBK. One object per thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace corvena {

// How a pattern matches: by default letter case ignored, "^" and "$" at
// every line, every match found, and "." stopping at a line break.
struct RegexOptions {
    bool ignore_case = true;
    bool multiline = true;
    bool global = true;  // every match; false: the first only
    bool dot_matches_newline = false;
};

class Regex {
  public:
    Regex();
    ~Regex();
    Regex(const Regex&) = delete;
    Regex& operator=(const Regex&) = delete;
    Regex(Regex&&) noexcept;
    Regex& operator=(Regex&&) noexcept;

    // False when the pattern does not compile; every execute then finds nothing.
    bool compile(std::string_view pattern, RegexOptions options = {});
    int execute(std::string_view subject);

    int match_count() const {
        return spans_per_match_ == 0 ? 0 : static_cast<int>(spans_.size() / spans_per_match_);
    }
    // Matches are numbered from 1.
    std::string match_text(int match) const;
    // "" for a group that took no part in the match or is out of range.
    std::string group_text(int match, int group) const;
    int group_count() const;
    const std::string& pattern_text() const { return pattern_; }

    // The first match (every match when global) replaced; "$1".."$9" stand
    // for groups, "$&" for the whole match and "$$" for "$".
    std::string replace(std::string_view subject, std::string_view replacement);

  private:
    struct Span {
        std::size_t begin;
        std::size_t end;
    };
    // Texts are converted back to GBK only when a caller reads them.
    std::string span_text(const Span& span) const;
    // Walks the matches over a UTF-8 subject, calling `visit` with each match's
    // spans (entry 0 the whole match; unset groups as npos).
    template <typename Visit>
    void for_each_match(std::string_view utf8, Visit&& visit);

    struct Compiled;
    std::unique_ptr<Compiled> compiled_;
    std::string pattern_;
    bool global_ = true;
    std::string subject_utf8_;         // the subject of the last execute
    std::size_t spans_per_match_ = 0;  // the whole match and every group
    std::vector<Span> spans_;          // spans_per_match_ entries per match
};

}  // namespace corvena

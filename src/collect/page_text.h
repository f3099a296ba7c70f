// Cutting values out of web pages: the page text of a body, the text
// between two markers and the text after a separator's last occurrence.
#pragma once

#include <string>
#include <string_view>

namespace corvena {

// A page body as text: each zero byte becomes a space; the bytes are GBK.
std::string page_text(std::string_view body);

// The text between the first `left` and the next `right` after it, both
// found ignoring the case of ASCII letters and never starting on the second
// byte of a character; "#引号" in a marker stands for a double quote. "" when
// either is missing. An empty `left` matches at the first byte of a
// non-empty text.
std::string page_text_between(std::string_view text, std::string_view left, std::string_view right);

// A name as a page writes it, with its HTML character references decoded
// (&amp; &lt; &gt; &quot; &apos; &#NNN; &#xHH;) into GBK. A reference to a
// character GBK lacks, or to a control character, stays as written, so that
// a name stays one line of a list file.
std::string decode_character_references(std::string_view text);

// Everything after the last `separator` (letter case significant), or "".
std::string text_after_last(std::string_view text, std::string_view separator);

}  // namespace corvena

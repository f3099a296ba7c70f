#include "address.h"

#include "util/gbk_text.h"
#include "util/hex_digits.h"

namespace corvena {

namespace {

struct Scheme {
    std::size_t host_start;  // where the host starts: 0 when no scheme was found
    bool secure;
};

// The first "http://" (as written) or "https://" (any letter case), whichever
// comes first.
Scheme find_scheme(std::string_view address) {
    const std::size_t http = address.find("http://");
    const std::size_t https = find_text(address, "https://", 0, LetterCase::ignore);
    if (https != not_found && (http == std::string_view::npos || https < http))
        return {https + 8, true};
    if (http != std::string_view::npos) return {http + 7, false};
    return {0, false};
}

}  // namespace

std::string address_host(std::string_view address, bool keep_port) {
    std::string_view host = address.substr(find_scheme(address).host_start);
    host = host.substr(0, host.find('/'));
    if (!keep_port) host = host.substr(0, host.find(':'));
    return ascii_lower(host);
}

std::string address_path(std::string_view address) {
    const std::string host = address_host(address);
    // The search starts where the host does, so that a short host such as
    // "h" is not found inside the scheme.
    const std::size_t at =
        find_text(address, host, find_scheme(address).host_start, LetterCase::ignore);
    if (at == not_found) return "/";
    const std::size_t slash = address.find('/', at + host.size());
    return slash == std::string_view::npos ? std::string("/") : std::string(address.substr(slash));
}

int address_port(std::string_view address) {
    const std::string host = address_host(address, true);
    const std::size_t colon = host.find(':');
    if (colon == std::string::npos) return find_scheme(address).secure ? 443 : 80;
    const double port = text_to_number(std::string_view(host).substr(colon + 1));
    // The range is checked before the cast because converting a double that does not fit an int is
    // undefined; port 70000 gives 0.
    return (port >= 0 && port <= 65535) ? static_cast<int>(port) : 0;
}

std::string_view address_scheme(std::string_view address) {
    return find_scheme(address).secure ? "https://" : "http://";
}

bool has_web_scheme(std::string_view address) {
    const std::string head = ascii_lower(address.substr(0, 8));
    return head.starts_with("http://") || head.starts_with("https://");
}

std::string escape_spaces(std::string_view path) {
    return replace_all(path, " ", "%20");
}

std::string parser_safe_url(std::string_view address) {
    address = address.substr(0, address.find('#'));
    std::string out;
    out.reserve(address.size());
    for (const char c : address) {
        const auto b = static_cast<unsigned char>(c);
        const bool plain = b > 0x20 && b < 0x7F && c != '"' && c != '<' && c != '>' && c != '\\' &&
                           c != '^' && c != '`' && c != '{' && c != '|' && c != '}';
        if (plain) {
            out.push_back(c);
        } else {
            out.push_back('%');
            append_hex_byte(out, b, HexLetters::upper);
        }
    }
    return out;
}

}  // namespace corvena

#include "address.h"

#include "util/gbk_text.h"

namespace corvena {

namespace {

// Where the host starts: right after the first "http://", else at the start.
std::size_t host_start(std::string_view address) {
    const std::size_t scheme = address.find("http://");
    return scheme == std::string_view::npos ? 0 : scheme + 7;
}

}  // namespace

std::string address_host(std::string_view address, bool keep_port) {
    std::string_view host = address.substr(host_start(address));
    host = host.substr(0, host.find('/'));
    if (!keep_port) host = host.substr(0, host.find(':'));
    return ascii_lower(host);
}

std::string address_path(std::string_view address) {
    const std::string host = address_host(address);
    // The search starts where the host does, so that a short host such as
    // "h" is not found inside the scheme.
    const std::size_t at = find_text(address, host, host_start(address), LetterCase::ignore);
    if (at == not_found) return "/";
    const std::size_t slash = address.find('/', at + host.size());
    return slash == std::string_view::npos ? std::string("/") : std::string(address.substr(slash));
}

int address_port(std::string_view address) {
    const std::string host = address_host(address, true);
    const std::size_t colon = host.find(':');
    if (colon == std::string::npos) return 80;
    const double port = text_to_number(std::string_view(host).substr(colon + 1));
    return (port >= 0 && port <= 65535) ? static_cast<int>(port) : 0;
}

std::string escape_spaces(std::string_view path) {
    return replace_all(path, " ", "%20");
}

std::string parser_safe_url(std::string_view address) {
    address = address.substr(0, address.find('#'));
    static constexpr char hex[] = "0123456789ABCDEF";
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
            out.push_back(hex[b >> 4]);
            out.push_back(hex[b & 0x0F]);
        }
    }
    return out;
}

}  // namespace corvena

// Splitting "http://host[:port]/path?query#fragment" addresses the way the
// page client needs them. "http://" (as written) and "https://" (any letter
// case) are recognised as schemes; any other prefix is part of the host.
#pragma once

#include <string>
#include <string_view>

namespace corvena {

// The host in lower case, with ":" and the port when `keep_port`.
std::string address_host(std::string_view address, bool keep_port = false);
// The path with query and fragment; "/" when there is none.
std::string address_path(std::string_view address);
// The port; 80 when the address names none (443 after "https://"), 0 when it
// is not a number.
int address_port(std::string_view address);

// "https://" when the first scheme of the address is "https://", else
// "http://": the scheme a request to the address's host and path goes out with.
std::string_view address_scheme(std::string_view address);

// Whether `address` starts with "http://" or "https://", letter case ignored.
bool has_web_scheme(std::string_view address);

// The bytes to send as the request target: every space as "%20", every other
// byte unchanged.
std::string escape_spaces(std::string_view path);

// A form of an address that libcurl's URL parser accepts: the fragment cut
// and every byte it would refuse or re-escape written as a percent-escape.
// Used where libcurl must know the address (host, port, relative redirects);
// the bytes on the wire come from the request target.
std::string parser_safe_url(std::string_view address);

}  // namespace corvena

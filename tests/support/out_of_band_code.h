// The code the sandbox's out-of-band consent page shows once seller N (1
// for the first shop's) agrees: "" when the page shows none.
#pragma once

#include <string>

#include "platform/oauth_sign_in.h"
#include "sandbox/marketplace.h"
#include "web/fetch_page.h"

namespace corvena::test {

inline std::string out_of_band_code(const sandbox::Marketplace& market, int seller) {
    const std::string page =
        fetch_page(authorize_address(market.host_settings().oauth_host, "10001",
                                     "urn:ietf:wg:oauth:2.0:oob", "any") +
                   "&sandbox_agree=" + std::to_string(seller));
    const std::size_t at = page.find("<code id=\"code\">");
    if (at == std::string::npos) return {};
    return page.substr(at + 16, page.find('<', at + 16) - at - 16);
}

}  // namespace corvena::test

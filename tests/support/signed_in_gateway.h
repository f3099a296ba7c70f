// A sandbox seller signed in through the sandbox's own consent and token
// calls (no server round trip for the sign-in), as the gateway target that
// the platform's calls are made with.
#pragma once

#include <string>

#include "platform/gateway_call.h"
#include "sandbox/marketplace.h"

namespace corvena::test {

// Seller N's token (1 for the first shop's), the sandbox's first app.
inline GatewayTarget signed_in_gateway(sandbox::Marketplace& market, int seller) {
    auto query_value = [](const std::string& address, const std::string& name) -> std::string {
        const std::size_t at = address.find(name + "=");
        if (at == std::string::npos) return {};
        const std::size_t start = at + name.size() + 1;
        return address.substr(start, address.find('&', start) - start);
    };
    sandbox::OwnShops& shops = market.own_shops();
    const sandbox::Params ask = {{"response_type", "code"},
                                 {"client_id", "10001"},
                                 {"redirect_uri", "http://127.0.0.1:1/cb"},
                                 {"state", "s"},
                                 {"sandbox_agree", std::to_string(seller)}};
    const std::string code = query_value(shops.authorize(ask).location, "code");
    const std::string json = shops
                                 .token({{"grant_type", "authorization_code"},
                                         {"code", code},
                                         {"client_id", "10001"},
                                         {"client_secret", "sandbox-secret-1"},
                                         {"redirect_uri", "http://127.0.0.1:1/cb"}})
                                 .body;
    const std::size_t at = json.find("\"access_token\":\"") + 16;
    GatewayTarget target;
    target.gateway_host = market.host_settings().gateway_host;
    target.shop = {shops.nick(seller - 1),
                   {"10001", "sandbox-secret-1"},
                   json.substr(at, json.find('"', at) - at)};
    target.timeout_seconds = 20;
    return target;
}

}  // namespace corvena::test

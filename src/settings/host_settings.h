// The outside addresses the program talks to. Each has a built-in default and
// can be overridden in options/hosts.ini below the program directory
// (section [hosts]), which is how tests and the demo point the program at a
// local stand-in marketplace.
#pragma once

#include <string>

namespace corvena {

struct HostSettings {
    std::string item_host = "item.taobao.com";    // host[:port] of Taobao item pages
    std::string tmall_host = "detail.tmall.com";  // host[:port] of Tmall item pages
    // host[:port] of the REST gateway, spoken to over http; with its scheme
    // ("https://host[:port]") for the gateway address to carry that one.
    std::string gateway_host = "gw.api.taobao.com";
    std::string service_base;  // whole address of the maker's web service
    std::string news_page;     // whole addresses; empty shows the built-in pages
    std::string help_page;
    std::string sample_shop;
    // A PEM file of CAs trusted beside the system's trust store (a company
    // proxy's own CA, the sandbox's); empty: the system store alone. A
    // relative path is read below the program directory.
    std::string ca_file;
    // The owner's sign-in (OAuth 2.0): the platform's authorize and token
    // address, the app's registered callback (a loopback "http://127.0.0.1/..."
    // address is caught by the program itself; any other is pasted), the app
    // key of the credential pool that signs in (empty: the pool's first),
    // and the command that opens an address (empty: the system's).
    std::string oauth_host = "https://oauth.taobao.com";
    std::string oauth_redirect = "urn:ietf:wg:oauth:2.0:oob";
    std::string oauth_app_key;
    std::string browser;
};

// "<program directory>/options/hosts.ini"
std::string host_settings_file(const std::string& program_directory);

// The defaults with every non-empty value of the file put over them.
HostSettings load_host_settings(const std::string& program_directory);

// Writes every value (creating the options folder); false when it cannot.
bool save_host_settings(const std::string& program_directory, const HostSettings& hosts);

}  // namespace corvena

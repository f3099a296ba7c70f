// The stand-in marketplace: one loopback HTTP server that serves everything
// the program talks to (credential document, REST gateway, item pages, shop
// search pages, pictures), with knobs for faults and a log of every request.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "catalog.h"
#include "settings/host_settings.h"

namespace corvena::sandbox {

struct AppPair {
    std::string key;
    std::string secret;
    bool refuses = false;  // answers "App Call Limited"
};

struct SandboxOptions {
    CatalogOptions catalog;
    std::vector<AppPair> apps = {{"10001", "sandbox-secret-1"},
                                 {"10002", "sandbox-secret-2"},
                                 {"10003", "sandbox-secret-3"}};
    // "pairs" (normal), "missing-secret", "empty-root" or "error-page".
    std::string credential_variant = "pairs";
};

// Faults, changeable while the server runs.
struct FaultKnobs {
    std::atomic<int> latency_ms{0};
    std::atomic<int> refuse_percent{0};  // gateway answers "App Call Limited"
    std::atomic<int> stall_percent{0};   // never answers (until the server stops)
    std::atomic<int> reset_percent{0};   // body cut in the middle
    std::atomic<int> missing_picture_percent{0};
};

struct LoggedRequest {
    std::string method;
    std::string host;
    std::string path;
    std::string query;  // as received
    std::multimap<std::string, std::string> headers;
};

class Marketplace {
  public:
    explicit Marketplace(const SandboxOptions& options = {});
    ~Marketplace();
    Marketplace(const Marketplace&) = delete;
    Marketplace& operator=(const Marketplace&) = delete;

    int port() const;
    const Catalog& catalog() const;
    FaultKnobs& faults();
    std::vector<LoggedRequest> requests() const;

    // Host settings that point the program at this server.
    HostSettings host_settings() const;
    // Writes them to options/hosts.ini below a program directory.
    bool write_hosts(const std::string& program_directory) const;

    // Addresses a person can paste into the program.
    std::string shop_address(int shop) const;
    std::string category_address(int shop, int category) const;
    std::string item_address(int item) const;

    void stop();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace corvena::sandbox

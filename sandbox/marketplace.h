// The stand-in marketplace: one loopback HTTP server that serves everything
// the program talks to (credential document, REST gateway, item pages, shop
// search pages, pictures), with knobs for faults and a log of every request.
// With `tls` an https port beside it serves the same routes, with a
// certificate made at start.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "catalog.h"
#include "certificate_fault.h"
#include "own_shops.h"
#include "publishing.h"
#include "settings/host_settings.h"
#include "source_moves.h"

namespace corvena::sandbox {

struct AppPair {
    std::string key;
    std::string secret;
    bool refuses = false;  // answers "Insufficient isv permissions"
};

enum class PictureFormats { plain, mixed, webp, jpeg, demo };

struct SandboxOptions {
    CatalogOptions catalog;        // its seed also seeds the fault rolls
    int port = 0;                  // 0: the system chooses
    bool keep_request_log = true;  // off for long runs that read no requests
    std::vector<AppPair> apps = {{"10001", "sandbox-secret-1"},
                                 {"10002", "sandbox-secret-2"},
                                 {"10003", "sandbox-secret-3"}};
    // "pairs" (normal), "missing-secret", "empty-root" or "error-page".
    std::string credential_variant = "pairs";
    // An https port beside the http one; its certificate names the hosts the
    // sandbox uses and is signed by the process's authority (tls_identity.h).
    // The host settings then point at the https port and trust that authority.
    bool tls = false;
    CertificateFault certificate_fault = CertificateFault::none;
    // Where both ports listen; the catalog's addresses name it. Host names
    // (shopN.localhost, item.localhost) still resolve to 127.0.0.1.
    std::string address = "127.0.0.1";
    std::size_t picture_size = 0;  // pictures padded to this many bytes; 0: small ones
    // What picture addresses serve (picture_samples.h): tiny pictures of
    // their extension's format; a mix of today's formats; or every one the
    // same 800 × 800 photo as JPEG, the items' main pictures as WebP with
    // `webp` (the copy benchmark's pair); or, for the demo, pictures of a
    // few hundred pixels in their extension's format, some not square
    // (demo_picture).
    PictureFormats picture_formats = PictureFormats::plain;
    // How long a client's kept connection may wait idle before the server
    // closes it (each idle connection holds one of the server's threads).
    int keep_alive_seconds = 5;
    // Sellers beyond the catalog's, whose shops start empty: targets to
    // publish into (the first is seller number shops + 1).
    int target_sellers = 0;
};

// Options of a sandbox spoken to over TLS, as the demo runs it: an https port
// whose address the host settings name, and pictures with today's schemes.
SandboxOptions over_tls(SandboxOptions options = {});

// True when this build of the sandbox can serve https (cpp-httplib's TLS
// needs OpenSSL, which the Windows build does not have); without it a
// sandbox asked for TLS throws std::runtime_error.
bool tls_supported();

// The kinds of request the server tells apart, for per-route faults.
enum class Route { credentials, gateway, item_page, search_page, picture, other };
inline constexpr int route_count = 6;

// Faults that apply to one route, or (as part of FaultKnobs) to every route.
// Percentages are 0-100; a global and a route knob each roll on their own.
struct RouteKnobs {
    std::atomic<int> latency_ms{0};
    std::atomic<int> stall_percent{0};      // never answers (until the server stops)
    std::atomic<int> reset_percent{0};      // body cut in the middle
    std::atomic<int> slow_body_percent{0};  // body trickles out in small pieces
    std::atomic<int> not_found_percent{0};  // answers 404
    // A route's own: -1 answers every request; N >= 0 answers N more, then
    // holds each later one until this is -1 again (or the server stops): a test stops a job
    // mid-way for certain, where a latency only makes it likely.
    std::atomic<int> answers_before_hold{-1};
    std::atomic<int> held{0};  // requests being held now
};

// Faults, changeable while the server runs. Each roll draws from one
// generator seeded from the catalog's seed: the same seed and the same
// requests, one after the other, give the same faults.
struct FaultKnobs : RouteKnobs {
    std::atomic<int> refuse_percent{0};            // gateway answers "Insufficient isv permissions"
    std::atomic<int> platform_failure_percent{0};  // gateway answers an "isp." failure
    std::atomic<int> missing_picture_percent{0};
    std::atomic<int> slow_body_pause_ms{20};  // pause between slow pieces
    std::atomic<int> stall_ms{0};             // how long a stall lasts; 0: until the server stops
    // Calls each app may make per day on Beijing's clock; past them the
    // gateway bans it until midnight there ("App Call Limited"); 0: no cap.
    std::atomic<int> daily_calls{0};

    RouteKnobs& on(Route route) { return routes_[static_cast<int>(route)]; }
    const RouteKnobs& on(Route route) const { return routes_[static_cast<int>(route)]; }
    // The refusal rate of one app pair, added to the global rate's roll.
    void set_pair_refuse_percent(const std::string& app_key, int percent);
    int pair_refuse_percent(const std::string& app_key) const;
    // After every `calls` answered calls of the pair (every pair for key
    // ""), the gateway bans it for `seconds` ("App Call Limited ... N more
    // seconds"); calls 0 turns it off. A pair's own setting comes first.
    void set_pair_ban(const std::string& app_key, int calls, int seconds);
    // Counts a call of the pair: the seconds of ban left (rounded up), or 0
    // when the call is answered.
    int ban_seconds_left(const std::string& app_key);
    // Counts a call of the pair against its daily cap: the seconds to
    // Beijing's midnight once the cap is spent, or 0.
    int daily_cap_seconds_left(const std::string& app_key, std::time_t now);

  private:
    std::array<RouteKnobs, route_count> routes_;
    mutable std::mutex pair_mutex_;
    std::map<std::string, int> pair_refusals_;  // guarded by pair_mutex_
    struct Ban {
        int calls = 0;  // answered calls before each ban
        int seconds = 0;
    };
    struct BanState {
        int answered = 0;  // since the last ban
        std::chrono::steady_clock::time_point until;
    };
    std::map<std::string, Ban> bans_;             // guarded by pair_mutex_
    std::map<std::string, BanState> ban_states_;  // guarded by pair_mutex_
    struct DayCount {
        long long day = -1;  // days since 1970 on Beijing's clock
        int calls = 0;
    };
    std::map<std::string, DayCount> day_counts_;  // guarded by pair_mutex_
};

// Reads a route's name as the command line writes it ("gateway", "picture"...).
bool route_from_name(const std::string& name, Route& route);

struct LoggedRequest {
    std::string method;
    std::string host;
    std::string path;
    std::string query;  // as received
    std::multimap<std::string, std::string> headers;
    bool tls = false;  // came to the https port
};

// What the https port has seen: TLS handshakes, and how many of them resumed
// an earlier session.
struct TlsCounts {
    long handshakes = 0;
    long resumed = 0;
};

class Marketplace {
  public:
    explicit Marketplace(const SandboxOptions& options = {});
    ~Marketplace();
    Marketplace(const Marketplace&) = delete;
    Marketplace& operator=(const Marketplace&) = delete;

    int port() const;
    int tls_port() const;  // 0 without tls
    const Catalog& catalog() const;
    FaultKnobs& faults();
    // The sellers, their sign-in and tokens, and its knobs.
    OwnShops& own_shops();
    // Publishing into the sellers' shops: its knobs, pictures and items.
    Publishing& publishing();
    // Source items that change while serving: rounds on demand or by its knobs.
    SourceMoves& source_moves();
    std::vector<LoggedRequest> requests() const;
    // Requests of a route so far, also with the request log off.
    long requests_of(Route route) const;
    // Client connections accepted and not yet closed, also those whose
    // requests are still waiting to be read: 0 once a killed client's last
    // request has been answered (and counted).
    long open_connections() const;
    // Answered 204 apart from every route. Connections are accepted in the
    // order they were made: once a read of it is answered, every connection
    // made before it (a killed client's too) counts as open until the sandbox
    // has read it to its end, its requests counted.
    std::string quiet_probe_address() const;
    // Client connections that carried requests of a route so far.
    long connections_of(Route route) const;
    TlsCounts tls_counts() const;

    // Host settings that point the program at this server (its https port,
    // with the authority's certificate as ca_file, when it has one).
    HostSettings host_settings() const;
    // Writes them to options/hosts.ini below a program directory, and the
    // authority's certificate beside it (options/sandbox-ca.pem).
    bool write_hosts(const std::string& program_directory) const;

    // Addresses a person can paste into the program, https ones with tls.
    std::string shop_address(int shop) const;
    std::string category_address(int shop, int category) const;
    std::string item_address(int item) const;

    void stop();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace corvena::sandbox

#include "marketplace.h"

#include <httplib.h>

#ifdef CORVENA_SANDBOX_TLS
#include "tls_identity.h"
#endif

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <random>
#include <set>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "item_schemas.h"
#include "own_shops.h"
#include "pages.h"
#include "picture_samples.h"
#include "pictures.h"
#include "source_moves_control.h"
#include "util/file_io.h"
#include "util/gbk_text.h"
#include "util/temporary_name.h"

namespace corvena::sandbox {

#ifdef CORVENA_SANDBOX_TLS
using TlsServer = httplib::SSLServer;
#else
using TlsServer = httplib::Server;  // never made: this build serves http only
#endif

namespace {

const char* const quiet_probe_path = "/.sandbox-quiet";

// The server's pool runs one task per accepted connection, for its whole
// life; counting the tasks tells when no client connection is left open.
// The server makes its pool on its own thread once it listens; `made` counts
// the pools whose threads are all running.
class CountingTaskQueue : public httplib::TaskQueue {
  public:
    // The body runs after `pool_` is built, so `made` rises only when the pool's threads exist.
    // The constructor of Marketplace waits for that count.
    CountingTaskQueue(std::size_t threads, std::atomic<long>& open, std::atomic<int>& made)
        : pool_(threads), open_(open) {
        ++made;
    }
    void enqueue(std::function<void()> task) override {
        // Counted before the task is queued, so a connection still waiting for a free thread is
        // open too, and the count cannot fall below zero when the task ends at once.
        ++open_;
        pool_.enqueue([this, task = std::move(task)] {
            task();
            --open_;
        });
    }
    void shutdown() override { pool_.shutdown(); }

  private:
    httplib::ThreadPool pool_;
    std::atomic<long>& open_;
};

}  // namespace

// Members are destroyed in reverse order, so the catalog outlives the parts built on it. Both
// threads must be joined before a State goes, as destroying a joinable std::thread ends the
// program; Marketplace's destructor sees to that through stop().
struct Marketplace::State {
    SandboxOptions options;
    std::unique_ptr<Catalog> catalog;
    std::unique_ptr<OwnShops> own_shops;
    std::unique_ptr<Publishing> publishing;
    std::unique_ptr<SourceMoves> source_moves;
    // The paths of the items' main pictures, which --picture-formats webp
    // serves as WebP (the others stay JPEG); read-only while serving.
    std::unordered_set<std::string> main_picture_paths;
    FaultKnobs faults;
    httplib::Server server;
    std::thread thread;
    int port = 0;
    // The https port, when the options ask for one.
    std::unique_ptr<TlsServer> tls_server;
    std::thread tls_thread;
    int tls_port = 0;
    std::string ca_file;  // the authority's certificate, for the host settings
    // Raised once, by stop(), and never lowered. Loops that wait on purpose (stall, hold, the slow
    // body) poll it, and a new one must do so too, or stop() would wait for it in join().
    std::atomic<bool> stopping{false};
    std::array<std::atomic<long>, route_count> route_requests{};
    std::atomic<long> open_connections{0};  // of both ports
    std::atomic<int> pools_made{0};
    // The client connections (address and port) each route was asked over.
    mutable std::mutex connection_mutex;
    std::array<std::set<std::string>, route_count>
        route_connections;  // guarded by connection_mutex
    mutable std::mutex log_mutex;
    std::vector<LoggedRequest> log;  // guarded by log_mutex

    // Every roll draws from this one generator, seeded from the catalog's
    // seed, so that a failing run can be replayed.
    std::mutex roll_mutex;
    std::mt19937 roll_generator;  // guarded by roll_mutex

    // With 30, the remainders 0 to 29 of 0 to 99 are hits; 100 or more always hits. A percent of 0
    // or less returns before drawing, so a knob that is off uses up no number and leaves the
    // sequence of the others as it was.
    bool roll_percent(int percent) {
        if (percent <= 0) return false;
        std::lock_guard lock(roll_mutex);
        return static_cast<int>(roll_generator() % 100) < percent;
    }
    bool roll(const std::atomic<int>& percent) { return roll_percent(percent.load()); }
    // Waits in steps of 20 ms, so that a stop is noticed soon. A limit of 0 or less means no
    // limit: only `stopping` ends the wait.
    void stall() {
        const int limit = faults.stall_ms.load();
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit);
        while (!stopping && (limit <= 0 || std::chrono::steady_clock::now() < until))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Counts the request against answers_before_hold; true when it must wait.
    static bool must_hold(RouteKnobs& knobs) {
        // With 2 set, two requests take it to 1 and then 0 and go on, and the third finds 0 and
        // must wait. A failed exchange reloads `left`, so two threads cannot take the same count.
        // A negative value skips the loop and never holds.
        int left = knobs.answers_before_hold.load();
        while (left > 0 && !knobs.answers_before_hold.compare_exchange_weak(left, left - 1)) {
        }
        return left == 0;
    }
    // Waits until the knob leaves 0 or the server stops. A released request goes on without taking
    // a count, so setting the knob to 1 frees all that wait here and still lets one new request
    // through. `held` shows how many are waiting at the moment.
    void hold(RouteKnobs& knobs) {
        ++knobs.held;
        while (!stopping && knobs.answers_before_hold.load() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        --knobs.held;
    }
    void handle(const httplib::Request& req, httplib::Response& res, bool tls);
    GatewayAnswer gateway(const httplib::Request& req);
    // The sign-in's pages and token endpoint; nothing for other paths.
    std::optional<OAuthAnswer> sign_in(const httplib::Request& req) {
        // The method is part of the match: a POST to /authorize or a GET of /token gets no answer
        // here and ends as the caller's 404.
        if (req.path == "/authorize" && req.method == "GET")
            return own_shops->authorize(req.params);
        if (req.path == "/authorize/decide" && req.method == "GET")
            return own_shops->decide(req.params);
        if (req.path == "/token" && req.method == "POST") return own_shops->token(req.params);
        return std::nullopt;
    }

    // Item replies are made once: the catalog never changes while serving.
    std::mutex reply_mutex;
    std::unordered_map<const SandboxItem*, std::string> replies;  // guarded by reply_mutex
    // The reply is built outside the lock, so a slow build does not hold up other items. Two
    // threads may build the same one; emplace keeps the first and both return that. The key is the
    // item's address, so only items of the catalog, which stay in place, may be passed, not
    // temporary copies.
    std::string cached_item_reply(const SandboxItem& item) {
        {
            std::lock_guard lock(reply_mutex);
            if (const auto found = replies.find(&item); found != replies.end())
                return found->second;
        }
        std::string reply = item_response(item);
        std::lock_guard lock(reply_mutex);
        return replies.emplace(&item, std::move(reply)).first->second;
    }
};

namespace {

// Drops the port: "shop2.localhost:8080" gives "shop2.localhost". Without a colon, find gives npos
// and the whole header is kept.
std::string host_name(const std::string& host_header) {
    return ascii_lower(host_header.substr(0, host_header.find(':')));
}

// The raw query of a request target, "#fragment" removed.
std::string raw_query(const std::string& target) {
    // "/item.htm?id=5#top" gives "id=5"; a target without "?" gives an empty string.
    const std::size_t q = target.find('?');
    if (q == std::string::npos) return {};
    std::string query = target.substr(q + 1);
    return query.substr(0, query.find('#'));
}

// A query parameter's value cut at "#" (kind-3 page addresses carry "#anchor").
std::string param(const httplib::Request& req, const std::string& name) {
    // An absent parameter reads as an empty string, so callers cannot tell it from an empty one.
    const std::string value = req.get_param_value(name.c_str());
    return value.substr(0, value.find('#'));
}

}  // namespace

namespace {

// The host counts only for search pages; the other routes go by path alone, whatever name the
// client used. The same "/search.htm" under a host that does not begin with "shop" falls through
// to the later checks.
Route route_of(const std::string& host, const std::string& path) {
    if (path == "/service/app3.xml") return Route::credentials;
    if (path == "/router/rest") return Route::gateway;
    if (path == "/item.htm") return Route::item_page;
    if (host.starts_with("shop") && (path == "/search.htm" || path.starts_with("/category-")))
        return Route::search_page;
    if (is_picture_path(path)) return Route::picture;
    return Route::other;
}

const char not_found_page[] = "<html><body>Not Found</body></html>";

}  // namespace

void Marketplace::State::handle(const httplib::Request& req, httplib::Response& res, bool tls) {
    // Logged and counted before any wait or fault, so a request that is later held, stalled or
    // refused shows up in the log and the counts as well.
    if (options.keep_request_log) {
        LoggedRequest logged{
            req.method, req.get_header_value("Host"), req.path, raw_query(req.target), {}, tls};
        for (const auto& [name, value] : req.headers)
            logged.headers.emplace(name, value);
        std::lock_guard lock(log_mutex);
        log.push_back(std::move(logged));
    }
    const std::string host = host_name(req.get_header_value("Host"));
    const Route route = route_of(host, req.path);
    ++route_requests[static_cast<std::size_t>(route)];
    {
        // The set keeps one entry per client address and port, so ten requests over one kept-alive
        // connection add a single entry. The scheme in front keeps equal client ports on the http
        // and https servers apart.
        std::string connection =
            (tls ? "https " : "http ") + req.remote_addr + " " + std::to_string(req.remote_port);
        std::lock_guard lock(connection_mutex);
        route_connections[static_cast<std::size_t>(route)].insert(std::move(connection));
    }
    RouteKnobs& local = faults.on(route);
    // The general and the route's own latency add up: 100 and 50 make 150 ms.
    if (const int ms = faults.latency_ms.load() + local.latency_ms.load(); ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    // Holding comes before the rolls and before any answer is made, so a held gateway call has
    // changed nothing yet.
    if (must_hold(local)) {
        hold(local);
        if (stopping) {
            res.status = 503;
            return;
        }
    }
    // The route's own percent is rolled only when the general one missed. The order of these rolls
    // is part of what a seed replays: moving or adding one shifts the results of those after it.
    if (roll(faults.stall_percent) || roll(local.stall_percent)) {
        stall();
        // A bounded stall answers late; an endless one only when stopping.
        if (stopping || faults.stall_ms.load() <= 0) {
            res.status = 503;
            return;
        }
    }
    // Returns before the switch, so a gateway call lost to this fault is never carried out, unlike
    // one whose reply is dropped below.
    if (roll(faults.not_found_percent) || roll(local.not_found_percent)) {
        res.status = 404;
        res.set_content(not_found_page, "text/html");
        return;
    }

    std::string body;
    std::string type = "text/html; charset=gbk";
    switch (route) {
        case Route::credentials:
            body = credential_document(options.apps, options.credential_variant);
            type = "text/xml";
            // The status turns into 500, but the body made above is still sent.
            if (options.credential_variant == "error-page") res.status = 500;
            break;
        case Route::gateway: {
            // The call is carried out first; drop_reply only keeps its answer from the client, who
            // cannot tell whether it took effect.
            GatewayAnswer answer = gateway(req);
            if (answer.drop_reply) {
                // The whole length is declared and nothing sent: the client
                // sees the connection break after its request went out.
                res.set_content_provider(answer.xml.size(), "text/xml;charset=UTF-8",
                                         [](size_t, size_t, httplib::DataSink&) { return false; });
                return;
            }
            body = std::move(answer.xml);
            type = "text/xml;charset=UTF-8";
            break;
        }
        case Route::item_page:
            if (const SandboxItem* item = catalog->find_item(param(req, "id"))) {
                body = item_page(*item);
            } else {
                res.status = 404;
                body = not_found_page;
            }
            break;
        case Route::search_page:
            // The shop's index comes from the digits after "shop": "shop3.localhost" is read from
            // "3.localhost", giving 3, and so index 2. route_of has checked the four letters that
            // are skipped here.
            body = search_page(
                *catalog, std::atoi(host.c_str() + 4) - 1, req.path,
                [&](const char* name) { return param(req, name); }, tls);
            break;
        case Route::picture:
            // Uploaded pictures come first, so neither "missing" in their path nor the
            // missing-picture roll touches them. For other paths the roll is drawn only when the
            // name does not already decide.
            if (std::optional<std::string> uploaded = publishing->picture(req.path)) {
                body = std::move(*uploaded);
                type = picture_content_type(req.path);
            } else if (req.path.find("missing") != std::string::npos ||
                       roll(faults.missing_picture_percent)) {
                res.status = 404;
                body = not_found_page;
            } else if (options.picture_formats == PictureFormats::mixed) {
                const SampleKind kind = sample_kind_of(req.path);
                body = sample_picture(kind);
                type = std::string(sample_content_type(kind));
            } else if (options.picture_formats == PictureFormats::demo) {
                body = demo_picture(req.path);
                type = picture_content_type(req.path);
            } else if (options.picture_formats != PictureFormats::plain) {
                // The set is filled only for the webp setting, so with jpeg the lookup finds
                // nothing and every picture is a JPEG.
                const bool webp = main_picture_paths.contains(req.path);
                body = photo_sample(webp);
                type = webp ? "image/webp" : "image/jpeg";
            } else {
                // A path containing "empty" gets a successful answer with no bytes, a case apart
                // from the 404 above.
                body = req.path.find("empty") != std::string::npos
                           ? std::string()
                           : picture_bytes(req.path, options.picture_size);
                type = picture_content_type(req.path);
            }
            break;
        case Route::other:
            // Returns at once, so answers about source moves are not cut or slowed below; the
            // waits and faults above have still applied. Sign-in answers leave by break and can be
            // cut or slowed.
            if (req.path == source_moves_path) {
                const MovesAnswer answer =
                    moves_control(*source_moves, req.method, req.remote_addr, req.params);
                res.status = answer.status;
                res.set_content(answer.body, "text/plain; charset=utf-8");
                return;
            }
            if (const auto answer = sign_in(req)) {
                res.status = answer->status;
                body = answer->body;
                type = answer->type;
                if (!answer->location.empty()) res.set_header("Location", answer->location);
                break;
            }
            res.status = 404;
            body = not_found_page;
            break;
    }

    // Both rolls come before the size check, so the draws do not depend on the body's length. A
    // body of one byte or none has no half to send and is never reset.
    const bool reset = (roll(faults.reset_percent) || roll(local.reset_percent)) && body.size() > 1;
    const bool slow = roll(faults.slow_body_percent) || roll(local.slow_body_percent);
    if (!reset && !slow) {
        res.set_content(body, type);
        return;
    }
    // The whole length is declared; a reset sends half of it and drops the
    // connection, a slow body sends it in small pieces with pauses between.
    auto shared = std::make_shared<std::string>(std::move(body));
    // For 1000 bytes, a reset alone sends 500 in one piece; reset and slow together send 256 and
    // 244; slow alone sends 256 three times and then 232.
    const std::size_t end = reset ? shared->size() / 2 : shared->size();
    const std::size_t piece = slow ? 256 : end;
    const int pause_ms = faults.slow_body_pause_ms.load();
    res.set_content_provider(
        shared->size(), type,
        [this, shared, end, piece, pause_ms](size_t offset, size_t, httplib::DataSink& sink) {
            // Returning false before the declared length is reached makes the library drop the
            // connection. A stop cuts a slow body the same way, so it need not be sent to its end.
            if (offset >= end || stopping) return false;
            // No pause before the first piece: the client gets the start of the body at once and
            // waits between pieces.
            if (offset > 0 && pause_ms > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
            sink.write(shared->data() + offset, std::min(piece, end - offset));
            return true;
        });
}

// Merges the call's parameters, picks at most one fault, and hands both to answer_gateway, with a
// callback that gives the item replies. `params` and `file` are locals and live only as long as
// the call.
GatewayAnswer Marketplace::State::gateway(const httplib::Request& req) {
    GatewayFault fault;
    // A multipart call's text parts are its parameters; its file part is not.
    std::multimap<std::string, std::string> params = req.params;
    std::optional<UploadedPart> file;
    // A part without a file name is a plain field. Parts are walked in order of their names, and
    // only the first with a file name is kept.
    for (const auto& [name, part] : req.files) {
        if (part.filename.empty())
            params.emplace(name, part.content);
        else if (!file)
            file = UploadedPart{name, part.filename, part.content};
    }
    const auto key = params.find("app_key");
    const std::string app_key = key == params.end() ? std::string() : key->second;
    bool refuse = roll(faults.refuse_percent);
    if (!refuse && !app_key.empty()) {
        // The app's own percent is a second chance to refuse, tried only when the general roll
        // missed and the call names an app.
        const int percent = faults.pair_refuse_percent(app_key);
        refuse = percent > 0 && roll_percent(percent);
    }
    // The order decides what is counted. A call refused by a roll adds to neither the ban's count
    // nor the day's, and a banned call does not use up the day's calls. A platform failure is
    // rolled last, so such a call has already been counted in both.
    if (refuse) {
        fault.kind = GatewayFault::refuse;
    } else if (const int left = faults.ban_seconds_left(app_key); left > 0) {
        fault = {GatewayFault::ban, left};
    } else if (const int until_midnight =
                   faults.daily_cap_seconds_left(app_key, std::time(nullptr));
               until_midnight > 0) {
        fault = {GatewayFault::ban, until_midnight};
    } else if (roll(faults.platform_failure_percent)) {
        fault.kind = GatewayFault::platform_failure;
    }
    GatewayAnswer answer = answer_gateway(
        *catalog, options.apps, params, std::time(nullptr), fault,
        [this](const SandboxItem& item) {
            // A moved source answers with what it holds now.
            if (source_moves->deleted(item.num_iid))
                return error_response(15, "Remote service error",
                                      "isv.item-not-exist:invalid-numIid-or-iid",
                                      "the item does not exist");
            if (const std::optional<SandboxItem> moved = source_moves->moved(item.num_iid))
                return item_response(*moved);
            return cached_item_reply(item);
        },
        own_shops.get(), file ? &*file : nullptr);
    // Counted after the answer is made, so the read that raises the count was itself answered from
    // the state before it. Reads that met a fault count too.
    if (const auto method = params.find("method");
        method != params.end() &&
        (method->second == "taobao.item.get" || method->second == "taobao.item.seller.get"))
        source_moves->count_read();
    return answer;
}

void FaultKnobs::set_pair_refuse_percent(const std::string& app_key, int percent) {
    std::lock_guard lock(pair_mutex_);
    pair_refusals_[app_key] = percent;
}

// An app without an entry of its own has 0, which means its calls get no extra roll.
int FaultKnobs::pair_refuse_percent(const std::string& app_key) const {
    std::lock_guard lock(pair_mutex_);
    const auto found = pair_refusals_.find(app_key);
    return found == pair_refusals_.end() ? 0 : found->second;
}

void FaultKnobs::set_pair_ban(const std::string& app_key, int calls, int seconds) {
    std::lock_guard lock(pair_mutex_);
    bans_[app_key] = {calls, seconds};
    // Every app's count starts again and running bans end. ban_seconds_left compares for equality,
    // so a count kept from a higher limit could already be past the new one and never meet it.
    ban_states_.clear();
}

// Gives the seconds a ban still lasts, or 0 after counting the call as answered. With 3 calls and
// 5 seconds, calls one to three return 0; the fourth starts the ban and returns 5; the first call
// after it is over returns 0 and counts as one.
int FaultKnobs::ban_seconds_left(const std::string& app_key) {
    std::lock_guard lock(pair_mutex_);
    auto ban = bans_.find(app_key);
    // The entry under the empty key applies to apps without their own. An app's own entry comes
    // first, even one with 0 calls, which exempts that app. The count below is kept per app in
    // either case.
    if (ban == bans_.end()) ban = bans_.find("");
    if (ban == bans_.end() || ban->second.calls <= 0) return 0;
    BanState& state = ban_states_[app_key];
    const auto now = std::chrono::steady_clock::now();
    if (state.until <= now && state.answered == ban->second.calls) {
        state.answered = 0;
        state.until = now + std::chrono::seconds(ban->second.seconds);
    }
    if (state.until > now)
        return static_cast<int>(std::chrono::ceil<std::chrono::seconds>(state.until - now).count());
    ++state.answered;
    return 0;
}

int FaultKnobs::daily_cap_seconds_left(const std::string& app_key, std::time_t now) {
    const int cap = daily_calls.load();
    if (cap <= 0) return 0;
    // Days change at midnight in UTC+8. At 15:59:59 UTC the shifted time is 23:59:59, leaving 1
    // second; a second later a new day begins, with 86400 left.
    const long long beijing = static_cast<long long>(now) + 8 * 3600;
    std::lock_guard lock(pair_mutex_);
    DayCount& count = day_counts_[app_key];
    // The first call of a new day resets the count. Only calls let through are added, so with a
    // cap of 2 the third call and later ones get the seconds to midnight and the count stays at 2.
    if (count.day != beijing / 86400) count = {beijing / 86400, 0};
    if (count.calls >= cap) return static_cast<int>(86400 - beijing % 86400);
    ++count.calls;
    return 0;
}

// An unknown name returns false and leaves `route` as it was.
bool route_from_name(const std::string& name, Route& route) {
    static const std::pair<const char*, Route> names[] = {
        {"credentials", Route::credentials}, {"gateway", Route::gateway},
        {"item", Route::item_page},          {"search", Route::search_page},
        {"picture", Route::picture},         {"other", Route::other}};
    for (const auto& [text, value] : names) {
        if (name == text) {
            route = value;
            return true;
        }
    }
    return false;
}

namespace {

#ifdef CORVENA_SANDBOX_TLS
// Every name the sandbox's addresses use, for its certificate.
std::vector<std::string> served_names(const SandboxOptions& options) {
    std::vector<std::string> names = {options.address, "localhost", "item.localhost",
                                      "detail.localhost"};
    if (options.address != "127.0.0.1") names.push_back("127.0.0.1");
    // Numbers start at 1, as in the host names that route_of and the search page read. At least
    // shop1 is named, even for a catalog set to no shops.
    for (int shop = 1; shop <= std::max(1, options.catalog.shops); ++shop)
        names.push_back("shop" + std::to_string(shop) + ".localhost");
    return names;
}
#endif

// Binds a server to the options' address: their port, or one the system chooses.
int bind_server(httplib::Server& server, const std::string& address, int port) {
    // Binding is apart from listening, so the port is known before the catalog writes it into its
    // addresses. A port asked for by number is never swapped for another: when it cannot be bound,
    // this throws.
    if (port <= 0) return server.bind_to_any_port(address.c_str());
    if (!server.bind_to_port(address.c_str(), port))
        throw std::runtime_error("port " + std::to_string(port) + " is taken");
    return port;
}

#ifdef CORVENA_SANDBOX_TLS
// The authority's certificate in a temporary file of its own.
std::string write_temporary_ca() {
    // Written through a temporary file and a rename, never through a file
    // another program placed under that name.
    const std::string name = (std::filesystem::temp_directory_path() /
                              ("corvena-sandbox-ca-" + temporary_suffix() + ".pem"))
                                 .string();
    if (!replace_whole_file(name, process_authority().pem()))
        throw std::runtime_error("cannot write the CA file");
    return name;
}
#endif

}  // namespace

bool tls_supported() {
#ifdef CORVENA_SANDBOX_TLS
    return true;
#else
    return false;
#endif
}

SandboxOptions over_tls(SandboxOptions options) {
    // `options` is a copy, so the caller's own stays as it was.
    options.tls = true;
    options.catalog.picture_schemes = PictureSchemes::mixed;
    return options;
}

Marketplace::Marketplace(const SandboxOptions& options) : state_(std::make_unique<State>()) {
    State& s = *state_;
    // Copied first: later parts are given the copy, which lives as long as the State, where the
    // caller's object may not.
    s.options = options;
    fill_regex_character_cache();  // before any server thread checks a submit
    if (options.picture_formats == PictureFormats::mixed) make_samples();
    if (options.picture_formats == PictureFormats::webp) photo_sample(true);
    if (options.picture_formats == PictureFormats::jpeg) photo_sample(false);
    // The rolls draw from a stream of their own, apart from the catalog's.
    std::seed_seq roll_seed{static_cast<std::uint32_t>(options.catalog.seed),
                            static_cast<std::uint32_t>(options.catalog.seed >> 32), 0x6661756cU};
    s.roll_generator.seed(roll_seed);
    // Head and body go out as separate writes; set before the bind, as the
    // accepted connections take it from the listening socket.
    s.server.set_tcp_nodelay(true);
    s.port = bind_server(s.server, options.address, options.port);
    if (options.tls) {
#ifdef CORVENA_SANDBOX_TLS
        const KeyedCertificate certificate = issue_server_certificate(
            process_authority(), served_names(options), options.certificate_fault);
        s.tls_server =
            std::make_unique<httplib::SSLServer>(certificate.certificate(), certificate.key());
        if (!s.tls_server->is_valid()) throw std::runtime_error("cannot set up TLS");
        s.tls_server->set_tcp_nodelay(true);
        // As busy picture hosts do: a client may send many requests on one connection.
        s.tls_server->set_keep_alive_max_count(1000);
        // A handshake waits for a slow client (a loaded machine, a sanitized
        // build) as long as a read does, instead of dropping it after 5 s.
        s.tls_server->set_read_timeout(60, 0);
        // The wanted port applies to http only; the system chooses the https port.
        s.tls_port = bind_server(*s.tls_server, options.address, 0);
        s.ca_file = write_temporary_ca();
#else
        throw std::runtime_error("this sandbox was built without TLS");
#endif
    }
    // The catalog is built after both binds, because its addresses carry the real ports. Without
    // TLS, tls_port stays 0.
    CatalogOptions catalog_options = options.catalog;
    catalog_options.port = s.port;
    catalog_options.tls_port = s.tls_port;
    catalog_options.address = options.address;
    s.catalog = std::make_unique<Catalog>(catalog_options);
    s.own_shops = std::make_unique<OwnShops>(*s.catalog, s.options.apps, options.target_sellers);
    s.publishing = std::make_unique<Publishing>((s.tls_server ? "https://" : "http://") +
                                                s.catalog->base(s.tls_server != nullptr));
    // Only a pointer is handed over; State goes on owning the object.
    s.own_shops->attach_publishing(s.publishing.get());
    s.source_moves = std::make_unique<SourceMoves>(*s.catalog, options.catalog.seed);
    s.own_shops->attach_source_moves(s.source_moves.get());
    if (options.picture_formats == PictureFormats::webp)
        for (const SandboxItem& item : s.catalog->items())
            for (const std::string& url : item.item_images) {
                const std::size_t host = url.find("://");
                const std::size_t path = url.find('/', host == std::string::npos ? 0 : host + 3);
                if (path != std::string::npos) s.main_picture_paths.insert(url.substr(path));
            }
    for (httplib::Server* server : {&s.server, static_cast<httplib::Server*>(s.tls_server.get())}) {
        if (!server) continue;
        const bool tls = server != &s.server;
        server->new_task_queue = [&s] {
            // The library deletes the queue itself. A connection keeps its thread for its whole
            // life, so each port serves 32 at a time and further ones wait in the queue.
            return new CountingTaskQueue(32, s.open_connections, s.pools_made);
        };
        server->set_keep_alive_timeout(options.keep_alive_seconds);
        auto handler = [&s, tls](const httplib::Request& req, httplib::Response& res) {
            s.handle(req, res, tls);
        };
        // Answered apart from every route, so that it counts as no request.
        server->Get(quiet_probe_path,
                    [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
        // Handlers are tried in the order they were added, so this pattern must come after the
        // quiet probe's, which it would otherwise swallow.
        server->Get(".*", handler);
        // POSTs are read here rather than by the server library, which
        // refuses a form body past 8 KB (413): a filled item schema is
        // larger, and the platform takes it.
        server->Post(".*", [&s, tls](const httplib::Request& req, httplib::Response& res,
                                     const httplib::ContentReader& content) {
            // Works on a copy, as the request given is const. The parameters from the address are
            // already in it, and form fields join them.
            httplib::Request read = req;
            if (req.is_multipart_form_data()) {
                std::string last;
                content(
                    [&](const httplib::MultipartFormData& part) {
                        last = part.name;
                        read.files.emplace(part.name, part);
                        return true;
                    },
                    [&](const char* data, std::size_t length) {
                        // Content arrives in chunks after the part's header and belongs to the
                        // part named last. Parts with equal names keep the order they were added
                        // in, so the end of the range is the newest: with two parts called
                        // "image", the second one's bytes go to the second.
                        auto parts = read.files.equal_range(last);
                        if (parts.first != parts.second)
                            std::prev(parts.second)->second.content.append(data, length);
                        return true;
                    });
            } else {
                content([&](const char* data, std::size_t length) {
                    read.body.append(data, length);
                    return true;
                });
                // Compared by its beginning, so a "; charset=UTF-8" after the type is accepted.
                // Bodies of other types stay unparsed in `read.body`.
                if (req.get_header_value("Content-Type")
                        .starts_with("application/x-www-form-urlencoded"))
                    httplib::detail::parse_query_text(read.body, read.params);
            }
            s.handle(read, res, tls);
        });
        server->set_error_handler([](const httplib::Request&, httplib::Response& res) {
            if (res.status == 400 && res.body.empty())  // not the token endpoint's own replies
                res.set_content("<html><body>Bad Request</body></html>", "text/html");
        });
    }
    // The threads start last, when everything handle reads is in place. An exception thrown by the
    // steps above therefore leaves no running thread behind.
    s.thread = std::thread([&s] { s.server.listen_after_bind(); });
    if (s.tls_server) s.tls_thread = std::thread([&s] { s.tls_server->listen_after_bind(); });
    // Ready once both listen and every thread of their pools runs, so that a
    // caller counting the process's threads counts them all from here on.
    const int servers = s.tls_server ? 2 : 1;
    while (!s.server.is_running() || (s.tls_server && !s.tls_server->is_running()) ||
           s.pools_made.load() < servers)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

Marketplace::~Marketplace() {
    stop();
    // Removes only the temporary certificate; the copy made by write_hosts stays for programs that
    // read it later.
    if (!state_->ca_file.empty()) std::remove(state_->ca_file.c_str());
}

void Marketplace::stop() {
    // The exchange lets one caller through, so calling stop() again, as the destructor does, does
    // nothing. The flag goes up before the servers stop because a held or endlessly stalled
    // request ends only on seeing it, and join() waits for those requests.
    if (!state_ || state_->stopping.exchange(true)) return;
    state_->server.stop();
    if (state_->tls_server) state_->tls_server->stop();
    if (state_->thread.joinable()) state_->thread.join();
    if (state_->tls_thread.joinable()) state_->tls_thread.join();
}

int Marketplace::port() const {
    return state_->port;
}
int Marketplace::tls_port() const {
    return state_->tls_port;
}
const Catalog& Marketplace::catalog() const {
    return *state_->catalog;
}
FaultKnobs& Marketplace::faults() {
    return state_->faults;
}
OwnShops& Marketplace::own_shops() {
    return *state_->own_shops;
}
Publishing& Marketplace::publishing() {
    return *state_->publishing;
}
SourceMoves& Marketplace::source_moves() {
    return *state_->source_moves;
}

// Returns a copy made under the lock, so the caller can walk it while the server goes on logging.
std::vector<LoggedRequest> Marketplace::requests() const {
    std::lock_guard lock(state_->log_mutex);
    return state_->log;
}

long Marketplace::requests_of(Route route) const {
    return state_->route_requests[static_cast<std::size_t>(route)].load();
}

long Marketplace::open_connections() const {
    return state_->open_connections.load();
}

std::string Marketplace::quiet_probe_address() const {
    return "http://" + state_->options.address + ":" + std::to_string(state_->port) +
           quiet_probe_path;
}

// Counts different connections, not requests, and includes those closed since.
long Marketplace::connections_of(Route route) const {
    std::lock_guard lock(state_->connection_mutex);
    return static_cast<long>(state_->route_connections[static_cast<std::size_t>(route)].size());
}

TlsCounts Marketplace::tls_counts() const {
#ifdef CORVENA_SANDBOX_TLS
    // An http-only sandbox reports zeros. The context belongs to the server object, which stop()
    // does not destroy, so the counts can be read afterwards.
    if (!state_->tls_server) return {};
    SSL_CTX* context = state_->tls_server->ssl_context();
    return {SSL_CTX_sess_accept(context), SSL_CTX_sess_hits(context)};
#else
    return {};
#endif
}

HostSettings Marketplace::host_settings() const {
    const bool tls = state_->tls_server != nullptr;
    const std::string scheme = tls ? "https://" : "http://";
    HostSettings hosts;
    hosts.item_host = catalog().item_host(tls);
    hosts.tmall_host = catalog().tmall_host(tls);
    // Over TLS the gateway host carries its scheme; a bare one is http.
    hosts.gateway_host = (tls ? scheme : "") + catalog().base(tls);
    hosts.service_base = scheme + catalog().base(tls) + "/service";
    // Throws std::out_of_range when the catalog has no shop.
    hosts.sample_shop = shop_address(0);
    hosts.ca_file = state_->ca_file;
    hosts.oauth_host = scheme + catalog().base(tls);
    return hosts;
}

bool Marketplace::write_hosts(const std::string& program_directory) const {
    HostSettings hosts = host_settings();
    // An empty name means http: there is no certificate to copy, and the settings are saved as
    // they are.
    if (hosts.ca_file.empty()) return save_host_settings(program_directory, hosts);
#ifdef CORVENA_SANDBOX_TLS
    // A copy that outlives this server, beside the hosts file.
    hosts.ca_file = program_directory + "/options/sandbox-ca.pem";
    // The settings already name the lasting copy, not the temporary file that the destructor
    // removes. If they cannot be saved, the certificate is not written.
    return save_host_settings(program_directory, hosts) &&
           replace_whole_file(hosts.ca_file, process_authority().pem());
#else
    return false;  // no CA without TLS
#endif
}

// Shops are counted from 0 here. An index outside the catalog makes at() throw; a negative one
// turns into a huge unsigned number and throws too.
std::string Marketplace::shop_address(int shop) const {
    const bool tls = state_->tls_server != nullptr;
    (void)catalog().shops().at(static_cast<std::size_t>(shop));  // a shop of the catalog
    return (tls ? "https://" : "http://") + catalog().shop_host(shop, tls) + "/";
}

// The shop is checked, but the category goes into the address as given: category 7 gives "scid=7"
// whether or not the shop has it.
std::string Marketplace::category_address(int shop, int category) const {
    const bool tls = state_->tls_server != nullptr;
    (void)catalog().shops().at(static_cast<std::size_t>(shop));
    return (tls ? "https://" : "http://") + catalog().shop_host(shop, tls) +
           "/search.htm?search=y&scid=" + std::to_string(category) + "&viewType=grid";
}

std::string Marketplace::item_address(int item) const {
    // `item` is the position in the catalog, from 0, not the number in the address; at() throws
    // when it is out of range.
    const SandboxItem& it = catalog().items().at(static_cast<std::size_t>(item));
    const HostSettings hosts = host_settings();
    return (state_->tls_server ? "https://" : "http://") +
           (it.tmall ? hosts.tmall_host : hosts.item_host) + "/item.htm?id=" + it.num_iid;
}

}  // namespace corvena::sandbox

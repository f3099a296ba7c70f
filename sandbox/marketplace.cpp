#include "marketplace.h"

#include <httplib.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <random>
#include <stdexcept>
#include <thread>
#include <unordered_map>

#include "pages.h"
#include "pictures.h"
#include "util/data_helpers.h"
#include "util/gbk_text.h"

namespace corvena::sandbox {

struct Marketplace::State {
    SandboxOptions options;
    std::unique_ptr<Catalog> catalog;
    FaultKnobs faults;
    httplib::Server server;
    std::thread thread;
    int port = 0;
    std::atomic<bool> stopping{false};
    mutable std::mutex log_mutex;
    std::vector<LoggedRequest> log;  // guarded by log_mutex

    // Every roll draws from this one generator, seeded from the catalog's
    // seed, so that a failing run can be replayed.
    std::mutex roll_mutex;
    std::mt19937 roll_generator;  // guarded by roll_mutex

    bool roll_percent(int percent) {
        if (percent <= 0) return false;
        std::lock_guard lock(roll_mutex);
        return static_cast<int>(roll_generator() % 100) < percent;
    }
    bool roll(const std::atomic<int>& percent) { return roll_percent(percent.load()); }
    void stall() {
        const int limit = faults.stall_ms.load();
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit);
        while (!stopping && (limit <= 0 || std::chrono::steady_clock::now() < until))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    void handle(const httplib::Request& req, httplib::Response& res);
    std::string gateway(const httplib::Request& req);

    // Item replies are made once: the catalog never changes while serving.
    std::mutex reply_mutex;
    std::unordered_map<const SandboxItem*, std::string> replies;  // guarded by reply_mutex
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

std::string host_name(const std::string& host_header) {
    return ascii_lower(host_header.substr(0, host_header.find(':')));
}

// The raw query of a request target, "#fragment" removed.
std::string raw_query(const std::string& target) {
    const std::size_t q = target.find('?');
    if (q == std::string::npos) return {};
    std::string query = target.substr(q + 1);
    return query.substr(0, query.find('#'));
}

// A query parameter's value cut at "#" (kind-3 page addresses carry "#anchor").
std::string param(const httplib::Request& req, const std::string& name) {
    const std::string value = req.get_param_value(name.c_str());
    return value.substr(0, value.find('#'));
}

}  // namespace

namespace {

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

void Marketplace::State::handle(const httplib::Request& req, httplib::Response& res) {
    if (options.keep_request_log) {
        LoggedRequest logged{
            req.method, req.get_header_value("Host"), req.path, raw_query(req.target), {}};
        for (const auto& [name, value] : req.headers)
            logged.headers.emplace(name, value);
        std::lock_guard lock(log_mutex);
        log.push_back(std::move(logged));
    }
    const std::string host = host_name(req.get_header_value("Host"));
    const Route route = route_of(host, req.path);
    const RouteKnobs& local = faults.on(route);
    if (const int ms = faults.latency_ms.load() + local.latency_ms.load(); ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    if (roll(faults.stall_percent) || roll(local.stall_percent)) {
        stall();
        // A bounded stall answers late; an endless one only when stopping.
        if (stopping || faults.stall_ms.load() <= 0) {
            res.status = 503;
            return;
        }
    }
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
            if (options.credential_variant == "error-page") res.status = 500;
            break;
        case Route::gateway:
            body = gateway(req);
            type = "text/xml;charset=UTF-8";
            break;
        case Route::item_page:
            if (const SandboxItem* item = catalog->find_item(param(req, "id"))) {
                body = item_page(*item);
            } else {
                res.status = 404;
                body = not_found_page;
            }
            break;
        case Route::search_page:
            body = search_page(*catalog, std::atoi(host.c_str() + 4) - 1, req.path,
                               [&](const char* name) { return param(req, name); });
            break;
        case Route::picture:
            if (req.path.find("missing") != std::string::npos ||
                roll(faults.missing_picture_percent)) {
                res.status = 404;
                body = not_found_page;
            } else {
                body = req.path.find("empty") != std::string::npos ? std::string()
                                                                   : picture_bytes(req.path);
                type = picture_content_type(req.path);
            }
            break;
        case Route::other:
            res.status = 404;
            body = not_found_page;
            break;
    }

    const bool reset = (roll(faults.reset_percent) || roll(local.reset_percent)) && body.size() > 1;
    const bool slow = roll(faults.slow_body_percent) || roll(local.slow_body_percent);
    if (!reset && !slow) {
        res.set_content(body, type);
        return;
    }
    // The whole length is declared; a reset sends half of it and drops the
    // connection, a slow body sends it in small pieces with pauses between.
    auto shared = std::make_shared<std::string>(std::move(body));
    const std::size_t end = reset ? shared->size() / 2 : shared->size();
    const std::size_t piece = slow ? 256 : end;
    const int pause_ms = faults.slow_body_pause_ms.load();
    res.set_content_provider(
        shared->size(), type,
        [this, shared, end, piece, pause_ms](size_t offset, size_t, httplib::DataSink& sink) {
            if (offset >= end || stopping) return false;
            if (offset > 0 && pause_ms > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
            sink.write(shared->data() + offset, std::min(piece, end - offset));
            return true;
        });
}

std::string Marketplace::State::gateway(const httplib::Request& req) {
    bool refuse = roll(faults.refuse_percent);
    const auto key = req.params.find("app_key");
    if (!refuse && key != req.params.end()) {
        const int percent = faults.pair_refuse_percent(key->second);
        refuse = percent > 0 && roll_percent(percent);
    }
    return answer_gateway(*catalog, options.apps, req.params, std::time(nullptr), refuse,
                          [this](const SandboxItem& item) { return cached_item_reply(item); })
        .xml;
}

void FaultKnobs::set_pair_refuse_percent(const std::string& app_key, int percent) {
    std::lock_guard lock(pair_mutex_);
    pair_refusals_[app_key] = percent;
}

int FaultKnobs::pair_refuse_percent(const std::string& app_key) const {
    std::lock_guard lock(pair_mutex_);
    const auto found = pair_refusals_.find(app_key);
    return found == pair_refusals_.end() ? 0 : found->second;
}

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

Marketplace::Marketplace(const SandboxOptions& options) : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.options = options;
    // The rolls draw from a stream of their own, apart from the catalog's.
    std::seed_seq roll_seed{static_cast<std::uint32_t>(options.catalog.seed),
                            static_cast<std::uint32_t>(options.catalog.seed >> 32), 0x6661756cU};
    s.roll_generator.seed(roll_seed);
    // Head and body go out as separate writes; set before the bind, as the
    // accepted connections take it from the listening socket.
    s.server.set_tcp_nodelay(true);
    if (options.port > 0) {
        if (!s.server.bind_to_port("127.0.0.1", options.port))
            throw std::runtime_error("port " + std::to_string(options.port) + " is taken");
        s.port = options.port;
    } else {
        s.port = s.server.bind_to_any_port("127.0.0.1");
    }
    CatalogOptions catalog_options = options.catalog;
    catalog_options.port = s.port;
    s.catalog = std::make_unique<Catalog>(catalog_options);
    s.server.new_task_queue = [] { return new httplib::ThreadPool(32); };
    auto handler = [&s](const httplib::Request& req, httplib::Response& res) {
        s.handle(req, res);
    };
    s.server.Get(".*", handler);
    s.server.Post(".*", handler);
    s.server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (res.status == 400)
            res.set_content("<html><body>Bad Request</body></html>", "text/html");
    });
    s.thread = std::thread([&s] { s.server.listen_after_bind(); });
    while (!s.server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

Marketplace::~Marketplace() {
    stop();
}

void Marketplace::stop() {
    if (!state_ || state_->stopping.exchange(true)) return;
    state_->server.stop();
    if (state_->thread.joinable()) state_->thread.join();
}

int Marketplace::port() const {
    return state_->port;
}
const Catalog& Marketplace::catalog() const {
    return *state_->catalog;
}
FaultKnobs& Marketplace::faults() {
    return state_->faults;
}

std::vector<LoggedRequest> Marketplace::requests() const {
    std::lock_guard lock(state_->log_mutex);
    return state_->log;
}

HostSettings Marketplace::host_settings() const {
    // Appended, not ":" + std::string: GCC 12 at -O3 warns falsely there (-Wrestrict).
    const std::string port = std::string(":").append(std::to_string(state_->port));
    HostSettings hosts;
    hosts.item_host = catalog().item_host();
    hosts.tmall_host = catalog().tmall_host();
    hosts.gateway_host = "127.0.0.1" + port;
    hosts.service_base = "http://127.0.0.1" + port + "/service";
    hosts.sample_shop = shop_address(0);
    return hosts;
}

bool Marketplace::write_hosts(const std::string& program_directory) const {
    return save_host_settings(program_directory, host_settings());
}

std::string Marketplace::shop_address(int shop) const {
    return "http://" + catalog().shops().at(static_cast<std::size_t>(shop)).host + "/";
}

std::string Marketplace::category_address(int shop, int category) const {
    return "http://" + catalog().shops().at(static_cast<std::size_t>(shop)).host +
           "/search.htm?search=y&scid=" + std::to_string(category) + "&viewType=grid";
}

std::string Marketplace::item_address(int item) const {
    const SandboxItem& it = catalog().items().at(static_cast<std::size_t>(item));
    const HostSettings hosts = host_settings();
    return "http://" + (it.tmall ? hosts.tmall_host : hosts.item_host) +
           "/item.htm?id=" + it.num_iid;
}

}  // namespace corvena::sandbox

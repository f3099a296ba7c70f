#include "marketplace.h"

#include <httplib.h>

#include <chrono>
#include <ctime>
#include <random>
#include <thread>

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

    bool roll(const std::atomic<int>& percent) {
        const int p = percent.load();
        if (p <= 0) return false;
        thread_local std::mt19937 generator{std::random_device{}()};
        return static_cast<int>(generator() % 100) < p;
    }
    void stall() {
        while (!stopping)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    void handle(const httplib::Request& req, httplib::Response& res);
    void gateway(const httplib::Request& req, httplib::Response& res);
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

void Marketplace::State::handle(const httplib::Request& req, httplib::Response& res) {
    {
        LoggedRequest logged{
            req.method, req.get_header_value("Host"), req.path, raw_query(req.target), {}};
        for (const auto& [name, value] : req.headers)
            logged.headers.emplace(name, value);
        std::lock_guard lock(log_mutex);
        log.push_back(std::move(logged));
    }
    if (const int ms = faults.latency_ms.load(); ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    if (roll(faults.stall_percent)) {
        stall();
        res.status = 503;
        return;
    }

    const std::string host = host_name(req.get_header_value("Host"));
    std::string body;
    std::string type = "text/html; charset=gbk";
    if (req.path == "/service/app3.xml") {
        body = credential_document(options.apps, options.credential_variant);
        type = "text/xml";
        if (options.credential_variant == "error-page") res.status = 500;
    } else if (req.path == "/router/rest") {
        gateway(req, res);
        return;
    } else if (req.path == "/item.htm") {
        const SandboxItem* item = catalog->find_item(param(req, "id"));
        if (!item) {
            res.status = 404;
            body = "<html><body>404</body></html>";
        } else {
            body = item_page(*item);
        }
    } else if (host.starts_with("shop") &&
               (req.path == "/search.htm" || req.path.starts_with("/category-"))) {
        const int shop = std::atoi(host.c_str() + 4) - 1;
        body = search_page(*catalog, shop, req.path,
                           [&](const char* name) { return param(req, name); });
    } else if (is_picture_path(req.path)) {
        if (req.path.find("missing") != std::string::npos || roll(faults.missing_picture_percent)) {
            res.status = 404;
            body = "<html><body>Not Found</body></html>";
        } else {
            body = req.path.find("empty") != std::string::npos ? std::string()
                                                               : picture_bytes(req.path);
            type = picture_content_type(req.path);
        }
    } else {
        res.status = 404;
        body = "<html><body>Not Found</body></html>";
    }

    if (roll(faults.reset_percent) && body.size() > 1) {
        // Declare the whole length, send half, then drop the connection.
        auto shared = std::make_shared<std::string>(std::move(body));
        res.set_content_provider(shared->size(), type,
                                 [shared](size_t offset, size_t, httplib::DataSink& sink) {
                                     if (offset > 0) return false;
                                     sink.write(shared->data(), shared->size() / 2);
                                     return true;
                                 });
        return;
    }
    res.set_content(body, type);
}

void Marketplace::State::gateway(const httplib::Request& req, httplib::Response& res) {
    GatewayAnswer answer = answer_gateway(*catalog, options.apps, req.params, std::time(nullptr),
                                          roll(faults.refuse_percent));
    res.set_content(answer.xml, "text/xml;charset=UTF-8");
}

Marketplace::Marketplace(const SandboxOptions& options) : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.options = options;
    s.port = s.server.bind_to_any_port("127.0.0.1");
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
    const std::string port = ":" + std::to_string(state_->port);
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

#include "loopback_listener.h"

#include <httplib.h>

namespace corvena {

struct LoopbackListener::Server {
    httplib::Server http;
};

LoopbackListener::LoopbackListener(std::string path) : server_(std::make_unique<Server>()) {
    server_->http.Get(path.empty() ? std::string(1, '/') : path,
                      [this](const httplib::Request& request, httplib::Response& response) {
                          SignInReturn back;
                          back.code = request.get_param_value("code");
                          back.state = request.get_param_value("state");
                          back.error = request.get_param_value("error");
                          back.error_description = request.get_param_value("error_description");
                          // Neither a code nor an error: no return of the
                          // platform (a page reloaded, another program
                          // asking). The sign-in goes on waiting.
                          const bool no_return = back.code.empty() && back.error.empty();
                          const bool declined = back.code.empty();
                          if (!no_return) {
                              {
                                  std::lock_guard lock(mutex_);
                                  if (!back_) back_ = std::move(back);
                              }
                              arrived_.notify_all();
                          }
                          const char* text =
                              no_return ? "这个地址没有带回授权结果，Corvena 仍在等待授权。"
                              : declined ? "授权没有完成，可以关闭这个窗口，回到 Corvena。"
                                         : "授权完成，可以关闭这个窗口，回到 Corvena。";
                          // Appended, not "..." + std::string: GCC 12 warns falsely there
                          // (-Wrestrict).
                          std::string page =
                              "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Corvena"
                              "</title></head><body><p>";
                          page.append(text).append("</p></body></html>");
                          response.status = no_return ? 400 : 200;
                          response.set_content(page, "text/html; charset=utf-8");
                      });
    port_ = server_->http.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) {
        port_ = 0;
        return;
    }
    thread_ = std::thread([this] { server_->http.listen_after_bind(); });
    while (!server_->http.is_running() && thread_.joinable() && port_ > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

LoopbackListener::~LoopbackListener() {
    // listen_after_bind() keeps the thread busy until stop(), so joining first would hang. The
    // join also ends the handler's use of mutex_ and back_ before they are destroyed.
    server_->http.stop();
    if (thread_.joinable()) thread_.join();
}

std::optional<SignInReturn> LoopbackListener::wait(std::chrono::milliseconds limit,
                                                   const std::atomic<bool>* cancel) {
    const auto until = std::chrono::steady_clock::now() + limit;
    // A return already stored is given at once, even with a limit of zero. An empty result means
    // timeout or cancel.
    std::unique_lock lock(mutex_);
    // Woken by the redirect; the cancel switch is looked at every tenth of a second.
    while (!back_ && !(cancel && *cancel) && std::chrono::steady_clock::now() < until)
        arrived_.wait_for(lock, std::chrono::milliseconds(100));
    return back_;
}

}  // namespace corvena

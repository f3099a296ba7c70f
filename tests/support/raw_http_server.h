// A loopback HTTP server for tests that need the exact bytes a client sent and
// full control over the reply: stalls, endless bodies, bodies dripped a byte at
// a time, connections cut in the middle. Listens on 127.0.0.1 with a port the
// OS chooses.
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace corvena::test {

// The few socket calls that differ between POSIX systems and Winsock.
#ifdef _WIN32
using RawSocket = SOCKET;
inline RawSocket open_listener() {
    static const bool started = [] {
        WSADATA data;
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started ? ::socket(AF_INET, SOCK_STREAM, 0) : INVALID_SOCKET;
}
inline RawSocket accept_connection(RawSocket listener) {
    return ::accept(listener, nullptr, nullptr);
}
inline void close_socket(RawSocket s) {
    ::closesocket(s);
}
inline int poll_sockets(pollfd* p, unsigned n, int ms) {
    return ::WSAPoll(p, n, ms);
}
inline constexpr int no_signal = 0;  // Winsock raises no signal on a closed peer
using socket_length = int;
#else
using RawSocket = int;
inline RawSocket open_listener() {
    return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
}
inline RawSocket accept_connection(RawSocket listener) {
    return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}
inline void close_socket(RawSocket s) {
    ::close(s);
}
inline int poll_sockets(pollfd* p, unsigned n, int ms) {
    return ::poll(p, n, ms);
}
inline constexpr int no_signal = MSG_NOSIGNAL;
using socket_length = socklen_t;
#endif

struct RawRequest {
    std::string head;  // request line and headers, as received
    std::string body;
    std::string request_line() const { return head.substr(0, head.find("\r\n")); }
    // The value of the first header of that name (exact spelling), or "".
    std::string header(const std::string& name) const {
        const std::string key = "\r\n" + name + ": ";
        const std::size_t at = head.find(key);
        if (at == std::string::npos) return {};
        const std::size_t start = at + key.size();
        return head.substr(start, head.find("\r\n", start) - start);
    }
    bool has_header(const std::string& name) const {
        return head.find("\r\n" + name + ":") != std::string::npos;
    }
};

// What the server does after reading a request.
struct RawReply {
    std::string bytes;  // sent as they stand
    // drip: one more byte every 500 ms, for as long as the client reads.
    enum class Then { close, stall, endless, drip } then = Then::close;
};

class RawHttpServer {
  public:
    using Handler = std::function<RawReply(const RawRequest&)>;

    explicit RawHttpServer(Handler handler) : handler_(std::move(handler)) {
        listener_ = open_listener();
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(listener_, 64);
        socket_length len = sizeof addr;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        acceptor_ = std::thread([this] { accept_loop(); });
    }
    ~RawHttpServer() {
        stopping_ = true;
        acceptor_.join();
        close_socket(listener_);
        // Joined outside the lock: a connection that has read a whole request
        // takes the lock to record it, and would wait for us forever.
        std::vector<std::thread> connections;
        {
            std::lock_guard lock(mutex_);
            connections.swap(connections_);  // complete: the acceptor has ended
        }
        for (std::thread& t : connections)
            t.join();
    }
    RawHttpServer(const RawHttpServer&) = delete;
    RawHttpServer& operator=(const RawHttpServer&) = delete;

    int port() const { return port_; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::vector<RawRequest> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

    // A whole reply with a status, extra header lines and a body.
    static RawReply reply(int status, const std::string& body, const std::string& headers = {}) {
        return {"HTTP/1.1 " + std::to_string(status) +
                    " X\r\nContent-Length: " + std::to_string(body.size()) +
                    "\r\nConnection: close\r\n" + headers + "\r\n" + body,
                RawReply::Then::close};
    }

  private:
    bool wait_readable(RawSocket fd, int ms) const {
        pollfd p{fd, POLLIN, 0};
        return poll_sockets(&p, 1, ms) > 0;
    }

    void accept_loop() {
        while (!stopping_) {
            if (!wait_readable(listener_, 50)) continue;
            const RawSocket fd = accept_connection(listener_);
            if (fd == static_cast<RawSocket>(-1)) continue;
            std::lock_guard lock(mutex_);
            connections_.emplace_back([this, fd] { serve(fd); });
        }
    }

    void serve(RawSocket fd) {
        RawRequest request;
        std::string data;
        char buffer[65536];
        std::size_t head_end = std::string::npos;
        std::size_t wanted = 0;
        while (!stopping_) {
            if (head_end != std::string::npos && data.size() >= head_end + 4 + wanted) break;
            if (!wait_readable(fd, 50)) continue;
            const auto n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            data.append(buffer, static_cast<std::size_t>(n));
            if (head_end == std::string::npos &&
                (head_end = data.find("\r\n\r\n")) != std::string::npos) {
                request.head = data.substr(0, head_end);
                const std::string length = request.header("Content-Length");
                wanted = length.empty() ? 0 : std::stoul(length);
            }
        }
        if (head_end == std::string::npos) {
            close_socket(fd);
            return;
        }
        request.body = data.substr(head_end + 4, wanted);
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        const RawReply reply = handler_(request);
        send_all(fd, reply.bytes);
        if (reply.then == RawReply::Then::endless) {
            const std::string chunk(16384, 'x');
            while (!stopping_ && send_all(fd, chunk)) {
            }
        } else if (reply.then == RawReply::Then::stall) {
            while (!stopping_)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } else if (reply.then == RawReply::Then::drip) {
            for (int tick = 1; !stopping_; ++tick) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                if (tick % 25 == 0 && !send_all(fd, "x")) break;
            }
        }
        close_socket(fd);
    }

    static bool send_all(RawSocket fd, const std::string& bytes) {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const auto n =
                ::send(fd, bytes.data() + sent, static_cast<int>(bytes.size() - sent), no_signal);
            if (n <= 0) return false;
            sent += static_cast<std::size_t>(n);
        }
        return true;
    }

    Handler handler_;
    RawSocket listener_ = static_cast<RawSocket>(-1);
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    mutable std::mutex mutex_;
    std::vector<std::thread> connections_;  // guarded by mutex_
    std::vector<RawRequest> requests_;      // guarded by mutex_
};

// A handler that a test may replace between requests while the server runs.
class SwitchableHandler {
  public:
    explicit SwitchableHandler(RawHttpServer::Handler initial) : handler_(std::move(initial)) {}
    SwitchableHandler& operator=(RawHttpServer::Handler next) {
        std::lock_guard lock(mutex_);
        handler_ = std::move(next);
        return *this;
    }
    RawHttpServer::Handler server_side() {
        return [this](const RawRequest& r) {
            RawHttpServer::Handler current;
            {
                std::lock_guard lock(mutex_);
                current = handler_;
            }
            return current(r);
        };
    }

  private:
    std::mutex mutex_;
    RawHttpServer::Handler handler_;  // guarded by mutex_
};

}  // namespace corvena::test

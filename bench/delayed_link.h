// A network link with a round trip of its own, made in user space: two
// network namespaces, a tun device in each, and a relay thread that passes
// every packet across late by half the round trip in each direction. The
// kernels of these machines have no netem, so this stands in for
// `tc qdisc ... netem delay`. Needs root.
//
// The calling process moves into the near namespace (10.77.0.1); a child
// started with `enter_far_side` in between fork and exec lives in the far one
// (10.77.0.2). Nothing outlives the process: the devices are not persistent
// and the namespaces end with the last process and descriptor that hold them,
// also when the benchmark fails half-way.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <string>
#include <thread>
#include <vector>

namespace corvena::bench {

inline constexpr const char* near_address = "10.77.0.1";
inline constexpr const char* far_address = "10.77.0.2";

class DelayedLink {
  public:
    // Call before any other thread starts: only the calling thread changes
    // namespace, and threads started later inherit it. `why` says what failed.
    bool open(std::chrono::microseconds round_trip, std::string& why) {
        one_way_ = round_trip / 2;
        if (::unshare(CLONE_NEWNET) != 0) return failed("unshare (far side)", why);
        far_tun_ = make_device("cvfar0", far_address, why);
        if (far_tun_ < 0) return false;
        far_namespace_ = ::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
        if (::unshare(CLONE_NEWNET) != 0) return failed("unshare (near side)", why);
        near_tun_ = make_device("cvnear0", near_address, why);
        if (near_tun_ < 0) return false;
        relay_ = std::thread([this] { run_relay(); });
        return true;
    }

    ~DelayedLink() {
        stopping_ = true;
        if (relay_.joinable()) relay_.join();
        for (const int fd : {near_tun_, far_tun_, far_namespace_})
            if (fd >= 0) ::close(fd);
    }

    // In a forked child before exec: moves it to the far side.
    bool enter_far_side() const { return ::setns(far_namespace_, CLONE_NEWNET) == 0; }
    int far_namespace() const { return far_namespace_; }
    long packets() const { return packets_.load(); }

  private:
    struct Packet {
        std::chrono::steady_clock::time_point due;
        std::vector<char> bytes;
    };

    static bool failed(const char* step, std::string& why) {
        why = std::string(step) + ": " + std::strerror(errno);
        return false;
    }

    // A tun device with an address of 10.77.0.0/24, up, and the loopback up.
    static int make_device(const char* name, const char* address, std::string& why) {
        const int fd = ::open("/dev/net/tun", O_RDWR | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) return failed("open /dev/net/tun", why), -1;
        ifreq device{};
        device.ifr_flags = IFF_TUN | IFF_NO_PI;
        std::strncpy(device.ifr_name, name, IFNAMSIZ - 1);
        if (::ioctl(fd, TUNSETIFF, &device) != 0) return failed("TUNSETIFF", why), -1;
        const int control = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        auto set = [&](unsigned long request, const char* step) {
            if (::ioctl(control, request, &device) == 0) return true;
            failed(step, why);
            return false;
        };
        auto* inet = reinterpret_cast<sockaddr_in*>(&device.ifr_addr);
        inet->sin_family = AF_INET;
        ::inet_pton(AF_INET, address, &inet->sin_addr);
        bool ok = set(SIOCSIFADDR, "set address");
        inet = reinterpret_cast<sockaddr_in*>(&device.ifr_netmask);
        inet->sin_family = AF_INET;
        ::inet_pton(AF_INET, "255.255.255.0", &inet->sin_addr);
        ok = ok && set(SIOCSIFNETMASK, "set netmask");
        device.ifr_mtu = 1500;  // as the internet's paths are
        ok = ok && set(SIOCSIFMTU, "set mtu");
        device.ifr_qlen = 10000;  // the relay drains it in bursts
        ok = ok && set(SIOCSIFTXQLEN, "set queue length");
        ok = ok && set(SIOCGIFFLAGS, "read flags");
        device.ifr_flags |= IFF_UP | IFF_RUNNING;
        ok = ok && set(SIOCSIFFLAGS, "bring up");
        ifreq loopback{};
        std::strncpy(loopback.ifr_name, "lo", IFNAMSIZ - 1);
        ::ioctl(control, SIOCGIFFLAGS, &loopback);
        loopback.ifr_flags |= IFF_UP | IFF_RUNNING;
        ::ioctl(control, SIOCSIFFLAGS, &loopback);
        ::close(control);
        if (!ok) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    // Reads every packet waiting on `from` and queues it for `to`.
    void take(int from, std::deque<Packet>& queue) {
        const auto due = std::chrono::steady_clock::now() + one_way_;
        for (;;) {
            std::vector<char> bytes(2048);
            const ssize_t n = ::read(from, bytes.data(), bytes.size());
            if (n <= 0) return;
            bytes.resize(static_cast<std::size_t>(n));
            queue.push_back({due, std::move(bytes)});
            ++packets_;
        }
    }

    static void give(int to, std::deque<Packet>& queue, std::chrono::steady_clock::time_point now) {
        while (!queue.empty() && queue.front().due <= now) {
            const std::vector<char>& bytes = queue.front().bytes;
            (void)!::write(to, bytes.data(), bytes.size());  // a full queue drops, as links do
            queue.pop_front();
        }
    }

    void run_relay() {
        std::deque<Packet> to_far, to_near;
        while (!stopping_) {
            auto now = std::chrono::steady_clock::now();
            auto wake = now + std::chrono::milliseconds(20);
            for (const std::deque<Packet>* queue : {&to_far, &to_near})
                if (!queue->empty() && queue->front().due < wake) wake = queue->front().due;
            const auto wait = std::max<std::chrono::nanoseconds>(wake - now, {});
            const timespec timeout{static_cast<time_t>(wait.count() / 1000000000),
                                   static_cast<long>(wait.count() % 1000000000)};
            pollfd fds[2] = {{near_tun_, POLLIN, 0}, {far_tun_, POLLIN, 0}};
            ::ppoll(fds, 2, &timeout, nullptr);
            if (fds[0].revents & POLLIN) take(near_tun_, to_far);
            if (fds[1].revents & POLLIN) take(far_tun_, to_near);
            now = std::chrono::steady_clock::now();
            give(far_tun_, to_far, now);
            give(near_tun_, to_near, now);
        }
    }

    std::chrono::microseconds one_way_{};
    int near_tun_ = -1;
    int far_tun_ = -1;
    int far_namespace_ = -1;
    std::atomic<bool> stopping_{false};
    std::atomic<long> packets_{0};
    std::thread relay_;
};

}  // namespace corvena::bench

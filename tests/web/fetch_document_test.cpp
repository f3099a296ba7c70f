/*
 * Runs fetch_document, read_picture and the proxy setting of the page and document readers against
 * servers on loopback. In the raw-server tests a handler lambda builds the reply, and the tests
 * compare the returned bytes or look up the request the server recorded. Failures are expected as
 * an empty string, not as an exception. The proxy tests start a real tinyproxy as a child process
 * and skip themselves where it is not installed.
 */
#include "web/fetch_document.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <fstream>
#include <future>

#include "sandbox/marketplace.h"
#include "support/raw_http_server.h"
#include "support/temp_folder.h"
#include "web/fetch_page.h"
#include "web/picture_read.h"
#include "web/tls_trust.h"

namespace corvena {
namespace {

using test::RawHttpServer;
using test::RawReply;
using test::RawRequest;

TEST(FetchDocument, SendsItsOwnHeaderSet) {
    RawHttpServer server([](const RawRequest&) { return RawHttpServer::reply(200, "<apps/>"); });
    const std::string address = server.base() + "/service/app3.xml";
    EXPECT_EQ(fetch_document(address), "<apps/>");
    const RawRequest request = server.requests().at(0);
    EXPECT_EQ(request.request_line(), "GET /service/app3.xml HTTP/1.1");
    // The name is spelled with a double r here and carries the whole address. The standard
    // spelling must be absent, so the two checks together fix which of them is sent.
    EXPECT_EQ(request.header("Referrer"), address);
    EXPECT_FALSE(request.has_header("Referer"));
    EXPECT_EQ(request.header("Accept-Language"), "zh-cn");
    EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_TRUE(request.header("Accept").ends_with("application/msword, */*"));
    EXPECT_FALSE(request.has_header("Cookie"));
}

TEST(FetchDocument, AppendsReplyCookiesAndPostsData) {
    RawHttpServer server([](const RawRequest& r) {
        return RawHttpServer::reply(200, r.body + "|" + r.header("Cookie"),
                                    "Set-Cookie: a=1; path=/\r\nSet-Cookie: b=2; path=/\r\n");
    });
    std::string cookies = "old=0";
    DocumentOptions options;
    options.method = "POST";
    options.post_data = "x=1";
    options.cookies = "sent=1";
    options.reply_cookies = &cookies;
    EXPECT_EQ(fetch_document(server.base() + "/", options), "x=1|sent=1");
    // New cookies are joined on to what the string already held, with attributes such as path
    // dropped.
    EXPECT_EQ(cookies, "old=0; a=1; b=2");
}

TEST(FetchDocument, FailuresGiveEmptyBytes) {
    RawHttpServer server([](const RawRequest&) { return RawReply{"", RawReply::Then::stall}; });
    DocumentOptions options;
    options.timeout_seconds = 1;
    EXPECT_EQ(fetch_document(server.base() + "/stall", options), "");
    EXPECT_EQ(fetch_document("http://127.0.0.1:1/", options), "");
    EXPECT_EQ(fetch_document("", options), "");
}

TEST(FetchDocument, ADrippingServerIsLeftAfterAllFourPhases) {
    // Declared first so that it ends last: should the call hang, the server
    // stops dripping on the way out and lets it end.
    std::future<std::string> body;
    // A byte every 500 ms keeps every phase's own time-out from running out.
    RawHttpServer server([](const RawRequest&) {
        // The promised 100,000 bytes would take about 50,000 seconds at one per 500 ms, so the
        // call can end in time by its overall limit alone.
        return RawReply{"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n", RawReply::Then::drip};
    });
    DocumentOptions options;
    options.timeout_seconds = 1;  // four seconds in all
    // launch::async forces a separate thread; a deferred task would make wait_for report deferred
    // instead of ready.
    body = std::async(std::launch::async, [address = server.base() + "/drip", options] {
        return fetch_document(address, options);
    });
    // A generous guard, so that a hang fails the test instead.
    ASSERT_EQ(body.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    // The bytes that did drip in are dropped, not returned as a short body.
    EXPECT_EQ(body.get(), "");
}

TEST(ReadPicture, BodiesAndFailures) {
    RawHttpServer server([](const RawRequest& r) {
        if (r.request_line().starts_with("GET /missing"))
            return RawHttpServer::reply(404, "<html/>");
        if (r.request_line().starts_with("GET /stall")) return RawReply{"", RawReply::Then::stall};
        if (r.request_line().starts_with("GET /moved"))
            return RawHttpServer::reply(301, "", "Location: /pic%20a.jpg\r\n");
        return RawHttpServer::reply(200, std::string("\xFF\xD8\xFF\xE0", 4));
    });
    EXPECT_EQ(read_picture(server.base() + "/pic a.jpg"), std::string("\xFF\xD8\xFF\xE0", 4));
    EXPECT_EQ(read_picture(server.base() + "/moved"), std::string("\xFF\xD8\xFF\xE0", 4));
    EXPECT_EQ(read_picture(server.base() + "/missing.jpg"), "");  // no error page as a picture
    EXPECT_EQ(read_picture(server.base() + "/stall.jpg", 1), "");
    EXPECT_EQ(read_picture("http://127.0.0.1:1/x.jpg"), "");
}

// A real HTTP proxy on loopback, started for the test.
class Tinyproxy {
  public:
    explicit Tinyproxy(const test::TempFolder& folder) {
        port_ = free_port();
        const std::string config = folder.file("tinyproxy.conf");
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the child process reads it.
        std::ofstream(config) << "Port " << port_ << "\nListen 127.0.0.1\nAllow 127.0.0.1\n"
                              << "Timeout 30\nMaxClients 20\nLogLevel Critical\n"
                              << "PidFile \"" << folder.file("tinyproxy.pid") << "\"\n";
        pid_ = ::fork();
        // The child becomes the proxy. With -d it stays in the foreground, so pid_ is the proxy's
        // own process and the destructor can signal it. If exec fails, _exit ends the child at
        // once, without running the rest of the tests in a second process.
        if (pid_ == 0) {
            ::execl("/usr/bin/tinyproxy", "tinyproxy", "-d", "-c", config.c_str(), nullptr);
            ::_exit(127);
        }
        // Sleeps for about 100 x 20 ms = 2 seconds at most. Running out is not reported here,
        // which is why the tests assert accepting() after construction.
        for (int i = 0; i < 100 && !accepting(); ++i)
            ::usleep(20000);
    }
    ~Tinyproxy() {
        // After a failed fork pid_ is -1, and kill(-1) would signal all processes the user may
        // signal. Waiting after the signal reaps the child and keeps the proxy from outliving its
        // folder.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    int port() const { return port_; }
    bool accepting() const {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(port_));
        const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        ::close(fd);
        return ok;
    }

  private:
    // Binds to port 0, which makes the kernel choose an unused port, and reads the choice back
    // with getsockname. The socket is closed before returning so that the proxy can bind the same
    // number.
    static int free_port() {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        ::close(fd);
        return ntohs(addr.sin_port);
    }
    int port_ = 0;
    pid_t pid_ = -1;
};

TEST(Proxy, PagesAndDocumentsGoThroughTheProxy) {
    if (::access("/usr/bin/tinyproxy", X_OK) != 0) GTEST_SKIP() << "tinyproxy is not installed";
    // Made before the proxy, so it is destroyed after it: the proxy's configuration and pid file
    // live here.
    test::TempFolder folder;
    Tinyproxy proxy(folder);
    ASSERT_TRUE(proxy.accepting());
    RawHttpServer server([](const RawRequest& r) {
        return RawHttpServer::reply(200, r.request_line() + "|" + r.header("Via"));
    });
    PageOptions page;
    page.proxy = "127.0.0.1:" + std::to_string(proxy.port());
    const std::string body = fetch_page(server.base() + "/via?a=1", page);
    EXPECT_TRUE(body.starts_with("GET /via?a=1 HTTP/1.1|")) << body;
    // The Via header that the proxy adds shows that the request did pass through it.
    EXPECT_NE(body.find("tinyproxy"), std::string::npos) << body;

    DocumentOptions document;
    document.proxy = page.proxy;
    EXPECT_NE(fetch_document(server.base() + "/doc", document).find("tinyproxy"),
              std::string::npos);
}

TEST(Proxy, HttpsGoesThroughTheProxysTunnelWithThePathAlone) {
    if (::access("/usr/bin/tinyproxy", X_OK) != 0) GTEST_SKIP() << "tinyproxy is not installed";
    test::TempFolder folder;
    Tinyproxy proxy(folder);
    ASSERT_TRUE(proxy.accepting());
    sandbox::SandboxOptions options = sandbox::over_tls();
    options.catalog.items = 4;
    sandbox::Marketplace market(options);
    set_extra_trusted_cas(market.host_settings().ca_file);
    PageOptions page;
    page.proxy = "127.0.0.1:" + std::to_string(proxy.port());
    // The proxy resolves the host itself: no name that only libcurl knows.
    const Reply reply = fetch_reply(market.host_settings().service_base + "/app3.xml?a=1", page);
    // Reset before the checks, because a failing ASSERT returns from the test and would leave the
    // setting in place for later tests.
    set_extra_trusted_cas("");
    EXPECT_EQ(reply.error, ReplyError::none) << reply.detail;
    EXPECT_EQ(reply.status, 200);
    const std::vector<sandbox::LoggedRequest> requests = market.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].tls);
    EXPECT_EQ(requests[0].path, "/service/app3.xml");
    EXPECT_EQ(requests[0].query, "a=1");
}

}  // namespace
}  // namespace corvena

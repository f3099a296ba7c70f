/*
 * Checks the address helpers on a table of addresses, and then fetch_page against a loopback
 * server whose handler a test can swap. A test calls fetch_page and judges it by the returned
 * body, the optional output strings and the requests the server recorded. The record lasts for the
 * whole test, so tests with several calls count from an earlier size or look for the latest match.
 * Cookies given in the options replace the store shared between calls unless the options ask for
 * both.
 */
#include "web/fetch_page.h"

#include <gtest/gtest.h>

#include <thread>

#include "support/raw_http_server.h"
#include "web/address.h"

namespace corvena {
namespace {

using test::RawHttpServer;
using test::RawReply;
using test::RawRequest;

const std::string default_accept =
    "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*";

TEST(AddressParts, HostPathPort) {
    // host is the lower-cased name and host_port the same with the port as written, while path
    // keeps its query and its #anchor. A missing path becomes / and a missing port 80, or 443 for
    // https. A port that is not a number gives 0 but leaves the host readable: h:abc yields host
    // h.
    struct Case {
        std::string address, host, host_port, path;
        int port;
    } cases[] = {
        {"http://Shop.Example.COM:8080/a/b.htm?x=1&y=2", "shop.example.com",
         "shop.example.com:8080", "/a/b.htm?x=1&y=2", 8080},
        {"example.com/search.htm?q", "example.com", "example.com", "/search.htm?q", 80},
        {"http://example.com", "example.com", "example.com", "/", 80},
        {"http://h/p#anchor", "h", "h", "/p#anchor", 80},
        {"http://h:abc/p", "h", "h:abc", "/p", 0},
        {"https://h/p", "h", "h", "/p", 443},
        {"HTTPS://Shop.Example:8443/a?x", "shop.example", "shop.example:8443", "/a?x", 8443},
        // The first scheme counts, whichever it is.
        {"https://a/r?u=http://b/c", "a", "a", "/r?u=http://b/c", 443},
        {"http://a/r?u=https://b/c", "a", "a", "/r?u=https://b/c", 80},
        {"ftp://h/p", "ftp", "ftp:", "//h/p", 0},  // no other scheme is one
    };
    for (const Case& c : cases) {
        EXPECT_EQ(address_host(c.address), c.host) << c.address;
        EXPECT_EQ(address_host(c.address, true), c.host_port) << c.address;
        EXPECT_EQ(address_path(c.address), c.path) << c.address;
        EXPECT_EQ(address_port(c.address), c.port) << c.address;
    }
}

// The server is built from the handler, so the handler has to be declared first. Tests assign a
// new lambda to it while the server runs; the server's address and its request record stay the
// same.
class FetchPage : public testing::Test {
  protected:
    // Replies 200 with the request line as the body unless a test says otherwise.
    test::SwitchableHandler handler{
        [](const RawRequest& r) { return RawHttpServer::reply(200, r.request_line()); }};
    RawHttpServer server{handler.server_side()};
};

TEST_F(FetchPage, GetSendsTheDefaultHeadersAndTheTargetByteForByte) {
    // The spaces become %20 on the way, while the non-ASCII bytes, the comma, the colon and even
    // #anchor go out as they are.
    const std::string address = server.base() + "/a b/,:\xD6\xD0.htm?q=1 2&c=\xC4\xE3,x#anchor";
    const std::string body = fetch_page(address);
    EXPECT_EQ(body, "GET /a%20b/,:\xD6\xD0.htm?q=1%202&c=\xC4\xE3,x#anchor HTTP/1.1");
    const RawRequest request = server.requests().at(0);
    EXPECT_EQ(request.header("Accept"), default_accept);
    EXPECT_EQ(request.header("Referer"), address);
    EXPECT_EQ(request.header("Accept-Language"), "zh-cn");
    EXPECT_EQ(request.header("User-Agent"), page_user_agent);
    EXPECT_EQ(request.header("Cache-Control"), "no-cache");
    EXPECT_FALSE(request.has_header("Accept-Encoding"));
    EXPECT_FALSE(request.has_header("Cookie"));
}

TEST_F(FetchPage, ExtraHeadersReplaceDefaultsWhateverTheirCase) {
    PageOptions options;
    // Header names are matched without regard to case when a default is replaced, but the caller's
    // spelling is what goes out. The lookup in the record is case-sensitive, so accept is found
    // and Accept is not.
    options.extra_headers = "accept: text/html\r\nX-Test: 1\r\nReferer: http://r/\r\n";
    fetch_page(server.base() + "/", options);
    const RawRequest request = server.requests().at(0);
    EXPECT_EQ(request.header("accept"), "text/html");
    EXPECT_FALSE(request.has_header("Accept"));
    EXPECT_EQ(request.header("X-Test"), "1");
    EXPECT_EQ(request.header("Referer"), "http://r/");
    EXPECT_EQ(request.header("Accept-Language"), "zh-cn");
}

TEST_F(FetchPage, ErrorPagesAreReturnedAsBodies) {
    handler = [](const RawRequest&) { return RawHttpServer::reply(404, "<html>missing</html>"); };
    EXPECT_EQ(fetch_page(server.base() + "/none"), "<html>missing</html>");
}

TEST_F(FetchPage, RedirectsAreFollowedWithTheirCookies) {
    handler = [](const RawRequest& r) {
        if (r.request_line().starts_with("GET /start"))
            return RawHttpServer::reply(302, "",
                                        "Location: /next?x=1\r\nSet-Cookie: hop=42; path=/\r\n");
        return RawHttpServer::reply(200, "landed " + r.header("Cookie"));
    };
    EXPECT_EQ(fetch_page(server.base() + "/start"), "landed hop=42");
}

TEST_F(FetchPage, RedirectsAfterAPostGoOnAsInBrowsers) {
    // After 301, 302 and 303 the next request is a GET with the body and even the caller's own
    // Content-Type dropped; 307 and 308 repeat the POST with both. Empty strings in the table mean
    // that nothing of the kind is expected.
    const struct {
        int status;
        std::string request_line, body, content_type;
    } cases[] = {
        {301, "GET /next HTTP/1.1", "", ""},
        {302, "GET /next HTTP/1.1", "", ""},
        {303, "GET /next HTTP/1.1", "", ""},
        {307, "POST /next HTTP/1.1", "a=1&b=2", "text/plain"},
        {308, "POST /next HTTP/1.1", "a=1&b=2", "text/plain"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        handler = [&c](const RawRequest& r) {
            // The space after /form ends the path, so the redirected request to /next gets the
            // final reply even when it is again a POST.
            if (r.request_line().starts_with("POST /form "))
                return RawHttpServer::reply(c.status, "", "Location: /next\r\n");
            return RawHttpServer::reply(200, "landed");
        };
        PageOptions options;
        options.method = "POST";
        options.post_data = "a=1&b=2";
        options.extra_headers = "Content-Type: text/plain\r\n";
        // The record grows over the five cases, so each counts from its own start: one request for
        // the form and one for the hop.
        const std::size_t before = server.requests().size();
        EXPECT_EQ(fetch_page(server.base() + "/form", options), "landed");
        const std::vector<RawRequest> requests = server.requests();
        ASSERT_EQ(requests.size(), before + 2);
        const RawRequest& next = requests.back();
        EXPECT_EQ(next.request_line(), c.request_line);
        EXPECT_EQ(next.body, c.body);
        EXPECT_EQ(next.header("Content-Type"), c.content_type);
        EXPECT_EQ(next.header("Content-Length"),
                  c.body.empty() ? "" : std::to_string(c.body.size()));
    }
}

// The last request a server received whose request line starts so.
RawRequest last_request(const RawHttpServer& server, std::string_view start) {
    // Works on its own copy of the record, newest first, because several cases leave requests with
    // the same start. A request with nothing in it comes back when none matches.
    const std::vector<RawRequest> all = server.requests();
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (it->request_line().starts_with(start)) return *it;
    return {};
}

TEST_F(FetchPage, CredentialsAndGivenCookiesGoToTheFirstSiteOnly) {
    RawHttpServer other([](const RawRequest&) { return RawHttpServer::reply(200, "landed"); });
    // "/go?ADDRESS" redirects to ADDRESS.
    handler = [](const RawRequest& r) {
        const std::string line = r.request_line();
        if (!line.starts_with("GET /go?")) return RawHttpServer::reply(200, "landed");
        // Cuts out the text between the question mark and the last space. For GET /go?ADDR
        // HTTP/1.1 it starts at 8 and the last space is at 12, which leaves the 4 characters ADDR.
        const std::size_t start = line.find('?') + 1;
        return RawHttpServer::reply(
            302, "", "Location: " + line.substr(start, line.rfind(' ') - start) + "\r\n");
    };
    PageOptions as_options;
    as_options.user_name = "user";
    as_options.password = "secret";
    as_options.cookies = "mine=1";
    PageOptions as_header_lines;
    as_header_lines.extra_headers = "Authorization: Basic dXNlcjpzZWNyZXQ=\r\nCookie: mine=1\r\n";
    // lands_on is the server that receives the second request, and sent tells whether that request
    // may carry the login and the cookie. The localhost row reaches the very same server and port
    // under another name, so it is the name that is compared, not the machine.
    const struct {
        const char* name;
        const PageOptions& options;
        std::string destination;
        RawHttpServer& lands_on;
        bool sent;
    } cases[] = {
        {"options, same site", as_options, server.base() + "/next", server, true},
        {"options, other port", as_options, other.base() + "/next", other, false},
        {"options, other host name", as_options,
         "http://localhost:" + std::to_string(server.port()) + "/next", server, false},
        {"header lines, same site", as_header_lines, server.base() + "/next", server, true},
        {"header lines, other port", as_header_lines, other.base() + "/next", other, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fetch_page(server.base() + "/go?" + c.destination, c.options), "landed");
        const RawRequest first = last_request(server, "GET /go?");
        EXPECT_TRUE(first.has_header("Authorization"));
        EXPECT_NE(first.head.find("mine=1"), std::string::npos);
        const RawRequest hop = last_request(c.lands_on, "GET /next ");
        EXPECT_EQ(hop.has_header("Authorization"), c.sent);
        EXPECT_EQ(hop.head.find("mine=1") != std::string::npos, c.sent) << hop.head;
    }
}

TEST_F(FetchPage, CookiesAreSharedAcrossCallsAndThreadsUnlessGiven) {
    handler = [](const RawRequest& r) {
        if (r.request_line().starts_with("GET /set"))
            return RawHttpServer::reply(200, "set", "Set-Cookie: shared_cookie=abc; path=/\r\n");
        return RawHttpServer::reply(200, r.header("Cookie"));
    };
    fetch_page(server.base() + "/set");
    std::string from_thread;
    // The cookie set by the calling thread must show up here, so the store cannot be per thread.
    std::thread([&] { from_thread = fetch_page(server.base() + "/check"); }).join();
    EXPECT_NE(from_thread.find("shared_cookie=abc"), std::string::npos);

    PageOptions own;
    own.cookies = "mine=1";
    EXPECT_EQ(fetch_page(server.base() + "/check", own), "mine=1");  // the store is off

    PageOptions both = own;
    both.use_system_cookie_store = true;
    // Both sources go out together. Searching instead of comparing leaves their order open, as
    // well as other cookies that earlier calls may have stored for the host.
    const std::string with_store = fetch_page(server.base() + "/check", both);
    EXPECT_NE(with_store.find("mine=1"), std::string::npos) << with_store;
    EXPECT_NE(with_store.find("shared_cookie=abc"), std::string::npos);
}

TEST_F(FetchPage, ReplyCookiesAndHeaders) {
    handler = [](const RawRequest&) {
        return RawHttpServer::reply(200, "ok",
                                    "Set-Cookie: first=1; path=/\r\n"
                                    "Set-Cookie: empty=; path=/\r\n"
                                    "Set-Cookie: last=3\r\n");
    };
    // Starts non-empty to show that the string is replaced, where fetch_document appends to its
    // own. Of the three cookies, empty= has no value and last=3 has no semicolon after it, and
    // neither appears in the result.
    std::string cookies = "old";
    std::string headers;
    PageOptions options;
    options.reply_cookies = &cookies;
    options.reply_headers = &headers;
    EXPECT_EQ(fetch_page(server.base() + "/", options), "ok");
    EXPECT_EQ(cookies, "first=1");
    EXPECT_TRUE(headers.starts_with("HTTP/1.1 200 X\r\n")) << headers;
    EXPECT_NE(headers.find("Set-Cookie: last=3\r\n"), std::string::npos);
    EXPECT_TRUE(headers.ends_with("Set-Cookie: last=3\r\n"));

    // A header block that does not fit the 2,048-byte buffer is not read.
    handler = [](const RawRequest&) {
        return RawHttpServer::reply(
            200, "ok", "X-Long: " + std::string(2100, 'a') + "\r\nSet-Cookie: c=1; path=/\r\n");
    };
    EXPECT_EQ(fetch_page(server.base() + "/", options), "ok");
    // Both strings held values from the call before, so they are cleared here, whereas a failed
    // call leaves the headers string untouched. The body still arrives.
    EXPECT_EQ(headers, "");
    EXPECT_EQ(cookies, "");
}

TEST_F(FetchPage, PostRules) {
    handler = [](const RawRequest& r) { return RawHttpServer::reply(200, r.body); };
    PageOptions options;
    options.method = "post";
    options.post_data = "a=1&b=2";
    EXPECT_EQ(fetch_page(server.base() + "/form", options), "a=1&b=2");
    RawRequest request = server.requests().back();
    EXPECT_TRUE(request.request_line().starts_with("post /form ")) << request.request_line();
    EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(request.header("Content-Length"), "7");

    // With no data the two body headers disappear, though the method is still post.
    options.post_data.clear();
    fetch_page(server.base() + "/form", options);
    request = server.requests().back();
    EXPECT_FALSE(request.has_header("Content-Type"));
    EXPECT_FALSE(request.has_header("Content-Length"));

    options.method = "put";
    const std::size_t before = server.requests().size();
    EXPECT_EQ(fetch_page(server.base() + "/form", options), "");
    EXPECT_EQ(server.requests().size(), before);  // nothing was sent
}

TEST_F(FetchPage, FailuresGiveEmptyBytesAndLeaveOutputsAlone) {
    handler = [](const RawRequest&) { return RawReply{"", RawReply::Then::stall}; };
    std::string headers = "kept";
    PageOptions options;
    options.timeout_seconds = 1;
    options.reply_headers = &headers;
    EXPECT_EQ(fetch_page(server.base() + "/never", options), "");
    EXPECT_EQ(headers, "kept");

    handler = [](const RawRequest&) {
        // Has neither a length nor an end, so the call has to give up by itself. What was read by
        // then is dropped, unlike the short body of a connection that closes early.
        return RawReply{"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", RawReply::Then::endless};
    };
    EXPECT_EQ(fetch_page(server.base() + "/endless", options), "");

    for (const std::string& bad : {std::string(), std::string("http://"), std::string("ftp://x"),
                                   std::string(10240, '\xB0'), std::string("http://127.0.0.1:1/")})
        EXPECT_EQ(fetch_page(bad, options), "") << bad.substr(0, 20);
}

TEST_F(FetchPage, ABrokenConnectionShortensTheBody) {
    handler = [](const RawRequest&) {
        // Promises 1,000 bytes, sends 10 and closes. fetch_page returns those 10; fetch_reply is
        // the call that also reports the cut, as a connection error.
        return RawReply{"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nfirst part"};
    };
    EXPECT_EQ(fetch_page(server.base() + "/cut"), "first part");
}

TEST_F(FetchPage, ManyThreadsAtOnce) {
    std::vector<std::thread> threads;
    std::atomic<int> good{0};
    for (int t = 0; t < 8; ++t) {
        // t is copied because the loop goes on changing it; the rest is captured by reference and
        // outlives the joins.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i) {
                // Each path is unique, so a reply handed to the wrong thread fails the comparison.
                // Eight threads of ten reads make the 80 expected below.
                const std::string path = "/t" + std::to_string(t) + "/" + std::to_string(i);
                if (fetch_page(server.base() + path) == "GET " + path + " HTTP/1.1") ++good;
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(good, 80);
}

}  // namespace
}  // namespace corvena

// The web layer's failures as values: what fetch_reply, read_picture_reply and
// fetch_document_reply say happened, and the cancel switch of in-flight reads.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <functional>
#include <set>

#include "support/raw_http_server.h"
#include "web/fetch_page.h"
#include "web/picture_read.h"

namespace corvena {
namespace {

using test::RawHttpServer;
using test::RawReply;
using test::RawRequest;

using Cancel = std::shared_ptr<std::atomic<bool>>;

}  // namespace

// gtest prints errors by their text.
void PrintTo(ReplyError error, std::ostream* out) {
    *out << reply_error_text(error);
}

namespace {

// A TLS listener on loopback whose self-signed certificate no client trusts.
// It takes one connection, lets the client fail its handshake, and closes.
class UntrustedTlsServer {
  public:
    // Builds the certificate in memory: a fresh key, one hour of validity, and the same name as
    // subject and issuer, which makes it self-signed with no chain to a trusted authority.
    UntrustedTlsServer() {
        context_ = SSL_CTX_new(TLS_server_method());
        EVP_PKEY* key = EVP_EC_gen("P-256");
        X509* certificate = X509_new();
        ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
        X509_gmtime_adj(X509_getm_notBefore(certificate), 0);
        X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
        X509_set_pubkey(certificate, key);
        X509_NAME* name = X509_get_subject_name(certificate);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        X509_set_issuer_name(certificate, name);
        // Signing comes after the other fields are set, since the signature covers them.
        X509_sign(certificate, key, EVP_sha256());
        SSL_CTX_use_certificate(context_, certificate);
        SSL_CTX_use_PrivateKey(context_, key);
        // The context holds its own references to the certificate and the key, so the local ones
        // can go.
        X509_free(certificate);
        EVP_PKEY_free(key);

        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The port stays 0, which lets the kernel choose one; getsockname reads it back for
        // base().
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(listener_, 4);
        socklen_t len = sizeof addr;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        // Started last, because the thread uses the listener and the context set up above.
        acceptor_ = std::thread([this] { serve_one(); });
    }
    ~UntrustedTlsServer() {
        // The flag has to be set before the join, or the thread would wait on for a client that
        // never came. The listener and the context are released after it, as the thread uses both.
        stopping_ = true;
        acceptor_.join();
        ::close(listener_);
        SSL_CTX_free(context_);
    }
    std::string base() const { return "https://127.0.0.1:" + std::to_string(port_); }

  private:
    void serve_one() {
        pollfd p{listener_, POLLIN, 0};
        // Waits in steps of 50 ms so that stopping_ is seen soon; a blocking accept would keep the
        // destructor's join from returning when no client connects. A poll error counts as no
        // client yet.
        while (!stopping_ && ::poll(&p, 1, 50) <= 0) {
        }
        if (stopping_) return;
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;
        const timeval wait{10, 0};  // a client that never finishes does not hold the test
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        SSL* tls = SSL_new(context_);
        SSL_set_fd(tls, fd);
        SSL_accept(tls);  // fails once the client refuses the certificate
        // SSL_set_fd leaves the descriptor with the caller, so freeing the session does not close
        // it.
        SSL_free(tls);
        ::close(fd);
    }

    SSL_CTX* context_ = nullptr;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
};

// Ten of the promised 1,000 bytes; the connection then closes.
const std::string cut_reply = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nfirst part";
// No length is given, so the body lasts until the connection closes, which an endless reply does
// not do by itself.
const std::string endless_head = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";

// Serves by the path: /page, /missing, /cut, /endless, /stall.
RawReply outcome_server(const RawRequest& r) {
    // The space in front of each path ties the match to the start of the target, whatever the
    // method is. A path that matches none gets the ordinary page.
    const std::string line = r.request_line();
    if (line.find(" /missing") != std::string::npos) return RawHttpServer::reply(404, "<html/>");
    if (line.find(" /cut") != std::string::npos) return RawReply{cut_reply};
    if (line.find(" /endless") != std::string::npos)
        return RawReply{endless_head, RawReply::Then::endless};
    if (line.find(" /stall") != std::string::npos) return RawReply{"", RawReply::Then::stall};
    return RawHttpServer::reply(200, "body", "X-Test: 1\r\n");
}

// One row of the outcome tables, shared by the page and picture tests. A status of 0 means that no
// status line arrived; a status of 200 next to an error means that the read failed after the head.
struct Outcome {
    const char* name;
    std::string path;  // on the outcome server, unless it holds a whole address
    ReplyError error;
    long status;
    std::string body;
    int timeout_seconds = 60;  // long enough for a 256 MB body
};

TEST(FetchReply, SaysWhatHappened) {
    RawHttpServer server(outcome_server);
    // An error status is not a ReplyError: 404 comes with none and its page. A cut body is handed
    // over as far as it came, while one that grows too large is dropped.
    const Outcome cases[] = {
        {"page", "/page", ReplyError::none, 200, "body"},
        {"error page", "/missing", ReplyError::none, 404, "<html/>"},
        {"refused connection", "http://127.0.0.1:1/", ReplyError::connection, 0, ""},
        {"cut body", "/cut", ReplyError::connection, 200, "first part"},
        {"endless body", "/endless", ReplyError::too_large, 200, ""},
        {"wait ran out", "/stall", ReplyError::timed_out, 0, "", 1},
    };
    for (const Outcome& c : cases) {
        SCOPED_TRACE(c.name);
        PageOptions options;
        options.timeout_seconds = c.timeout_seconds;
        const Reply reply =
            fetch_reply(c.path.starts_with("/") ? server.base() + c.path : c.path, options);
        EXPECT_EQ(reply.error, c.error);
        EXPECT_EQ(reply.status, c.status);
        // Compared inside EXPECT_TRUE and printed up to 80 characters, so a huge wrong body does
        // not flood the log.
        EXPECT_TRUE(reply.body == c.body) << reply.body.substr(0, 80);
    }
}

TEST(FetchReply, HeadersAndRefusedMethods) {
    RawHttpServer server(outcome_server);
    const Reply page = fetch_reply(server.base() + "/page");
    EXPECT_TRUE(page.ok());
    EXPECT_TRUE(page.headers.starts_with("HTTP/1.1 200 X\r\n")) << page.headers;
    EXPECT_TRUE(page.headers.ends_with("X-Test: 1\r\n")) << page.headers;

    PageOptions put;
    put.method = "put";
    EXPECT_EQ(fetch_reply(server.base() + "/page", put).error, ReplyError::refused_method);
    EXPECT_EQ(server.requests().size(), 1u);  // nothing was sent
}

TEST(FetchReply, ErrorTextsAreShortAndDistinct) {
    std::set<std::string_view> texts;
    for (const ReplyError error :
         {ReplyError::none, ReplyError::connection, ReplyError::timed_out, ReplyError::too_large,
          ReplyError::certificate, ReplyError::aborted, ReplyError::refused_method,
          ReplyError::other}) {
        EXPECT_FALSE(reply_error_text(error).empty());
        EXPECT_LE(reply_error_text(error).size(), 20u);
        texts.insert(reply_error_text(error));
    }
    // Eight kinds go in, so a set of eight means that no two share a text.
    EXPECT_EQ(texts.size(), 8u);
    EXPECT_EQ(reply_error_text(ReplyError::timed_out), "timed out");
}

TEST(ReadPictureReply, SaysWhatHappened) {
    RawHttpServer server(outcome_server);
    // Takes one connection and then stops serving, so one table row can use it.
    UntrustedTlsServer tls;
    // Differs from fetch_reply in the 404 row: the status is kept but the body stays empty, so an
    // error page is not mistaken for a picture.
    const Outcome cases[] = {
        {"picture", "/page", ReplyError::none, 200, "body"},
        {"error status, page not read", "/missing", ReplyError::none, 404, ""},
        {"refused connection", "http://127.0.0.1:1/x.jpg", ReplyError::connection, 0, ""},
        {"endless body", "/endless", ReplyError::too_large, 200, ""},
        {"read ran out of time", "/stall", ReplyError::timed_out, 0, "", 1},
        {"untrusted certificate", tls.base() + "/x.jpg", ReplyError::certificate, 0, ""},
    };
    for (const Outcome& c : cases) {
        SCOPED_TRACE(c.name);
        PictureOptions options;
        options.timeout_seconds = c.timeout_seconds;
        const Reply reply =
            read_picture_reply(c.path.starts_with("/") ? server.base() + c.path : c.path, options);
        EXPECT_EQ(reply.error, c.error);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_TRUE(reply.body == c.body) << reply.body.substr(0, 80);
    }
}

// A read with a cancel switch, as each reader offers it.
struct Reader {
    const char* name;
    // Gives both readers one signature, although their option types differ, so the cancel tests
    // can loop over them.
    std::function<Reply(const std::string&, const Cancel&)> read;
};

const Reader readers[] = {
    {"fetch_reply",
     [](const std::string& address, const Cancel& cancel) {
         PageOptions options;
         options.timeout_seconds = 60;  // a cancel that does not work fails instead of hanging
         options.cancel = cancel;
         return fetch_reply(address, options);
     }},
    {"read_picture_reply",
     [](const std::string& address, const Cancel& cancel) {
         PictureOptions options;
         options.timeout_seconds = 60;
         options.cancel = cancel;
         return read_picture_reply(address, options);
     }},
};

TEST(FetchReply, ACancelEndsAStalledPageOrPictureRead) {
    // Two places where a read can wait: for the reply, and for the rest of a body of which 4 of
    // 100 bytes were sent.
    const struct {
        const char* name;
        std::string before_stall;
    } stalls[] = {
        {"before the reply", ""},
        {"in the middle of the body", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npart"},
    };
    for (const Reader& reader : readers) {
        for (const auto& stall : stalls) {
            SCOPED_TRACE(std::string(reader.name) + ", " + stall.name);
            // Fresh for each run, since a thrown switch stays thrown. It is shared by the test,
            // the server's handler and the options, so it lives until the last of them lets go.
            auto cancel = std::make_shared<std::atomic<bool>>(false);
            // Thrown on the server's thread once the request is there, while
            // the read waits for the reply.
            RawHttpServer server([&stall, cancel](const RawRequest&) {
                *cancel = true;
                return RawReply{stall.before_stall, RawReply::Then::stall};
            });
            const Reply reply = reader.read(server.base() + "/stall.jpg", cancel);
            EXPECT_EQ(reply.error, ReplyError::aborted);
        }
    }
}

TEST(FetchReply, ACancelThrownBeforehandSendsNothing) {
    RawHttpServer server(outcome_server);
    for (const Reader& reader : readers) {
        SCOPED_TRACE(reader.name);
        const Reply reply =
            reader.read(server.base() + "/page", std::make_shared<std::atomic<bool>>(true));
        EXPECT_EQ(reply.error, ReplyError::aborted);
    }
    // Both readers use the same server, so the empty record speaks for the two of them.
    EXPECT_TRUE(server.requests().empty());
}

TEST(FetchReply, ACancelledPageIsEmptyAndLeavesTheOutputsAlone) {
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    RawHttpServer server([cancel](const RawRequest&) {
        *cancel = true;
        // The cancel is thrown before this partial reply goes out. However much of it has come in
        // by the time the read stops, neither the header block nor the part reaches the caller.
        return RawReply{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npart",
                        RawReply::Then::stall};
    });
    std::string headers = "kept";
    PageOptions options;
    options.timeout_seconds = 60;
    options.cancel = cancel;
    options.reply_headers = &headers;
    EXPECT_EQ(fetch_page(server.base() + "/", options), "");
    EXPECT_EQ(headers, "kept");
}

}  // namespace
}  // namespace corvena

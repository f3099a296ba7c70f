// Reads over TLS against the sandbox's https port: which certificates every
// reader of the web layer accepts and how it says why it refused one; picture
// clients that keep their connections and resume TLS sessions.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "sandbox/marketplace.h"
#include "sandbox/tls_identity.h"
#include "support/bounded_wait.h"
#include "support/raw_http_server.h"
#include "support/temp_folder.h"
#include "util/file_io.h"
#include "web/fetch_document.h"
#include "web/fetch_page.h"
#include "web/kept_connections.h"
#include "web/picture_read.h"
#include "web/tls_trust.h"

namespace corvena {

// gtest prints errors by their text.
static void PrintTo(ReplyError error, std::ostream* out) {
    *out << reply_error_text(error);
}

namespace {

using sandbox::CertificateFault;
using sandbox::Marketplace;
using test::RawHttpServer;
using test::RawReply;
using test::RawRequest;

// Each Marketplace of these tests starts from these options; the fault, none unless given, decides
// what is wrong with the certificate its server shows.
sandbox::SandboxOptions tls_sandbox(CertificateFault fault = CertificateFault::none) {
    sandbox::SandboxOptions options = sandbox::over_tls();
    options.catalog.items = 4;
    options.certificate_fault = fault;
    // Kept connections stay open however slowly a loaded machine runs the test.
    options.keep_alive_seconds = 120;
    return options;
}

// The extra trusted CAs for one test; the system store alone afterwards.
class TrustedCas {
  public:
    // The CA file is set apart from any reader, so this object must live across all reads that
    // rely on it. Its destructor also runs when a failed ASSERT returns early, so the next test
    // does not inherit the file.
    explicit TrustedCas(const std::string& pem_file) { set_extra_trusted_cas(pem_file); }
    ~TrustedCas() { set_extra_trusted_cas(""); }
};

// Every reader of the web layer, as one GET.
struct Reader {
    const char* name;
    std::function<Reply(const std::string&)> read;
};

// The loops over this table cover a reader as soon as it is added here; the count of 4 forwarded
// requests in RedirectsFromHttpToHttpsAreFollowed has to change with it.
const Reader readers[] = {
    {"fetch_reply",
     [](const std::string& address) {
         PageOptions options;
         options.timeout_seconds = 30;
         return fetch_reply(address, options);
     }},
    {"fetch_document_reply",
     [](const std::string& address) { return fetch_document_reply(address); }},
    {"read_picture_reply", [](const std::string& address) { return read_picture_reply(address); }},
    {"PictureClient",
     [](const std::string& address) {
         // A new client for each call has no open connection yet, so each read has to verify the
         // certificate itself.
         PictureClient client;
         return client.read(address);
     }},
};

std::string credential_address(const Marketplace& market) {
    return "https://127.0.0.1:" + std::to_string(market.tls_port()) + "/service/app3.xml";
}

TEST(Tls, EveryReaderTrustsTheExtraCasBesideTheSystemStore) {
    Marketplace market(tls_sandbox());
    // The path comes from the running market, so the market is made first; being declared later,
    // the trust is also taken back before the market goes.
    const TrustedCas trust(market.host_settings().ca_file);
    for (const Reader& reader : readers) {
        SCOPED_TRACE(reader.name);
        const Reply reply = reader.read(credential_address(market));
        EXPECT_EQ(reply.error, ReplyError::none) << reply.detail;
        EXPECT_EQ(reply.status, 200);
        // A status of 200 alone would not show that the document itself arrived whole enough to
        // use, so a piece of its content is looked for.
        EXPECT_NE(reply.body.find("appsecret=\"sandbox-secret-1\""), std::string::npos);
    }
    // Host names of the certificate, as the program's addresses use them.
    const Reply shop = fetch_reply(market.category_address(1, 1));
    EXPECT_EQ(shop.error, ReplyError::none) << shop.detail;
    EXPECT_EQ(shop.status, 200);
}

// Seven cases run through all four readers, 28 reads. Each must end as a certificate error,
// without status or body, and with a detail that names the cause.
TEST(Tls, RefusedCertificatesFailEveryReadWithTheReason) {
    test::TempFolder folder;
    const std::string other_ca = folder.file("other-ca.pem");
    // These writes are asserted because a file that was not written would turn its case into the
    // one of an unreadable CA file, with another reason.
    ASSERT_TRUE(replace_whole_file(other_ca, sandbox::make_authority("Another CA").pem()));
    const std::string own_ca = folder.file("own-ca.pem");
    // With the sandbox's own issuer trusted, the expired and wrong-host cases fail on the date or
    // the name and not already on the issuer.
    ASSERT_TRUE(replace_whole_file(own_ca, sandbox::process_authority().pem()));
    const std::string no_pem = folder.file("notes.pem");
    // The file can be read but has no PEM block, which must be reported differently from a file
    // that cannot be opened.
    ASSERT_TRUE(replace_whole_file(no_pem, "a CA's name, but no certificate\n"));
    const struct {
        const char* name;
        CertificateFault fault;
        std::string ca_file;
        std::string reason;  // in libcurl's words, or the CA file's path and cause
    } cases[] = {
        {"unknown CA, the system store alone", CertificateFault::none, "", "issuer"},
        {"another CA", CertificateFault::none, other_ca, "issuer"},
        {"expired", CertificateFault::expired, own_ca, "expired"},
        {"made out for another host name", CertificateFault::wrong_host, own_ca, "subject name"},
        {"a CA file that cannot be read", CertificateFault::none, folder.file("none.pem"),
         "CA file " + folder.file("none.pem") + ": cannot be read (No such file or directory)"},
        {"a folder as the CA file", CertificateFault::none, folder.path(),
         "CA file " + folder.path() + ": cannot be read (Is a directory)"},
        {"a CA file without a certificate", CertificateFault::none, no_pem,
         "CA file " + no_pem + ": holds no certificate"},
    };
    for (const auto& c : cases) {
        // A market for each case, since the fault is fixed when it is made; its request log also
        // starts empty, so the count after the loop belongs to this case alone.
        Marketplace market(tls_sandbox(c.fault));
        const TrustedCas trust(c.ca_file);
        for (const Reader& reader : readers) {
            SCOPED_TRACE(std::string(c.name) + ", " + reader.name);
            const Reply reply = reader.read(credential_address(market));
            EXPECT_EQ(reply.error, ReplyError::certificate) << reply.detail;
            // Verification fails during the handshake, before any HTTP is exchanged, so there is
            // no status to report.
            EXPECT_EQ(reply.status, 0);
            EXPECT_EQ(reply.body, "");
            // Only a part of the detail is matched, which leaves room for libcurl's wording around
            // it.
            EXPECT_NE(reply.detail.find(c.reason), std::string::npos) << reply.detail;
        }
        EXPECT_EQ(market.requests().size(), 0u);  // nothing reached the server's routes
    }
}

TEST(Tls, RedirectsFromHttpToHttpsAreFollowed) {
    Marketplace market(tls_sandbox());
    const TrustedCas trust(market.host_settings().ca_file);
    // Answers every request with a redirect to the market's https address. The handler refers to
    // the market, which is declared earlier and so outlives this server.
    RawHttpServer moved([&market](const RawRequest&) {
        return RawHttpServer::reply(302, "", "Location: " + credential_address(market) + "\r\n");
    });
    for (const Reader& reader : readers) {
        SCOPED_TRACE(reader.name);
        const Reply reply = reader.read(moved.base() + "/app3.xml");
        EXPECT_EQ(reply.error, ReplyError::none) << reply.detail;
        EXPECT_EQ(reply.status, 200);
        EXPECT_NE(reply.body.find("<apps>"), std::string::npos);
    }
    // One request for each of the four readers: none asked the plain server twice.
    EXPECT_EQ(moved.requests().size(), 4u);
    for (const sandbox::LoggedRequest& r : market.requests())
        EXPECT_TRUE(r.tls);
}

TEST(Tls, APageTargetGoesOutByteForByte) {
    Marketplace market(tls_sandbox());
    const TrustedCas trust(market.host_settings().ca_file);
    const std::string host = "shop1.localhost:" + std::to_string(market.tls_port());
    // The scheme is accepted in capitals, the raw GBK bytes D6 D0 and the comma go out unchanged,
    // the space becomes %20, and the part from "#" on is not sent.
    EXPECT_EQ(fetch_page("HTTPS://" + host + "/search.htm?q=\xD6\xD0 x,y&b=1#anchor").empty(),
              false);
    const std::vector<sandbox::LoggedRequest> requests = market.requests();
    // Asserted, as the checks below index the first entry.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].tls);
    EXPECT_EQ(requests[0].host, host);
    EXPECT_EQ(requests[0].query, "q=\xD6\xD0%20x,y&b=1");
}

// A gateway-like caller's exchanges with kept connections: the credential
// document stands for any page.
Reply kept_read(const Marketplace& market, const std::shared_ptr<KeptConnections>& kept,
                std::shared_ptr<std::atomic<bool>> cancel = nullptr, int timeout_seconds = 60) {
    PageOptions options;
    options.timeout_seconds = timeout_seconds;
    // Calls given the same pool share it, while a null cancel flag leaves the time-out as the
    // caller's only way to end the read.
    options.connections = kept;
    options.cancel = std::move(cancel);
    return fetch_reply(credential_address(market), options);
}

TEST(KeptConnections, ExchangesShareOneConnectionAndSendTheSameRequests) {
    Marketplace market(tls_sandbox());
    const TrustedCas trust(market.host_settings().ca_file);
    const auto kept = std::make_shared<KeptConnections>();
    for (int i = 0; i < 3; ++i) {
        const Reply reply = kept_read(market, kept);
        EXPECT_EQ(reply.error, ReplyError::none) << reply.detail;
        EXPECT_NE(reply.body.find("<apps>"), std::string::npos);
    }
    // Three reads, yet one connection and one handshake: the second and third went out on the
    // connection the first left in the pool.
    EXPECT_EQ(market.connections_of(sandbox::Route::credentials), 1);
    EXPECT_EQ(market.tls_counts().handshakes, 1);

    // Without kept connections an exchange opens its own, with the same request.
    EXPECT_TRUE(fetch_reply(credential_address(market)).ok());
    EXPECT_EQ(market.connections_of(sandbox::Route::credentials), 2);
    std::vector<sandbox::LoggedRequest> requests = market.requests();
    ASSERT_EQ(requests.size(), 4u);
    // The logged headers include the client's port, which differs between the two connections
    // compared here; it is removed so that only what the client sent is compared.
    for (sandbox::LoggedRequest* r : {&requests.front(), &requests.back()})
        r->headers.erase("REMOTE_PORT");
    EXPECT_EQ(requests.front().headers, requests.back().headers);
    EXPECT_EQ(requests.front().query, requests.back().query);
}

// Each case first makes sure the pool has a working connection, then breaks one read on it, then
// counts connections to prove that the next read opened a new one.
TEST(KeptConnections, AnExchangeCutShortLeavesNoConnectionBehind) {
    Marketplace market(tls_sandbox());
    const TrustedCas trust(market.host_settings().ca_file);
    sandbox::RouteKnobs& knobs = market.faults().on(sandbox::Route::credentials);
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    const struct {
        const char* name;
        // A reference into the running market's knobs, so setting it changes how the server treats
        // the next request.
        std::atomic<int>& fault;
        bool fault_stalls;
        bool cancelled;
        ReplyError error;
    } cases[] = {
        {"abandoned after its time-out", knobs.stall_percent, true, false, ReplyError::timed_out},
        {"cancelled while waiting", knobs.stall_percent, true, true, ReplyError::aborted},
        {"its reply cut in the middle", knobs.reset_percent, false, false, ReplyError::connection},
    };
    // One pool serves all cases: the connection opened by the last read of one case is the one the
    // next case starts with.
    const auto kept = std::make_shared<KeptConnections>();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Leaves an idle connection in the pool, so that the faulty read below reuses it and does
        // not open its own.
        ASSERT_TRUE(kept_read(market, kept).ok());
        const long connections = market.connections_of(sandbox::Route::credentials);
        // Taken after the first read and before the faulty one, so any change means that the
        // server has received the faulty request.
        const long requests = market.requests_of(sandbox::Route::credentials);
        c.fault = 100;
        std::thread canceller;
        if (c.cancelled) {
            *cancel = false;
            canceller = std::thread([&] {
                EXPECT_TRUE(test::wait_until(
                    [&] { return market.requests_of(sandbox::Route::credentials) != requests; },
                    "the server to hold the request"));
                *cancel = true;  // the server has the request and holds it
            });
        }
        // A stalled read ends by its caller's time-out unless it is cancelled.
        const int timeout_seconds = c.fault_stalls && !c.cancelled ? 1 : 60;
        // The time-outs are 1, 60 and 60 seconds in the order of the cases, so the cancelled and
        // the cut read have ample time to end for their own reason.
        EXPECT_EQ(kept_read(market, kept, c.cancelled ? cancel : nullptr, timeout_seconds).error,
                  c.error);
        // The thread uses variables of this round of the loop, and destroying a thread that is
        // still joinable would end the program.
        if (canceller.joinable()) canceller.join();
        // Cleared before the next read, which would otherwise meet the same fault.
        c.fault = 0;
        // The server may still answer the read it held: the next exchange
        // must not be on that connection, where the late reply would wait.
        const Reply next = kept_read(market, kept);
        EXPECT_EQ(next.error, ReplyError::none) << next.detail;
        EXPECT_NE(next.body.find("<apps>"), std::string::npos);
        // In the first case the count is 1 after the first read; the broken read reuses that
        // connection and the next read opens another, which gives 2. The second case then starts
        // from 2 and ends at 3.
        EXPECT_EQ(market.connections_of(sandbox::Route::credentials), connections + 1);
    }
}

TEST(KeptConnections, ThreadsDrawFromOnePoolWithoutSharingAConnection) {
    Marketplace market(tls_sandbox());
    const TrustedCas trust(market.host_settings().ca_file);
    constexpr int threads = 5;
    const auto kept = std::make_shared<KeptConnections>(threads);
    std::atomic<int> good{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < threads; ++t) {
        callers.emplace_back([&] {
            for (int i = 0; i < 10; ++i) {
                const Reply reply = kept_read(market, kept);
                // Counted in an atomic, since all threads report here. Looking at the body as well
                // as the status would show replies that got mixed up between threads.
                if (reply.ok() && reply.body.find("<apps>") != std::string::npos) ++good;
            }
        });
    }
    for (std::thread& caller : callers)
        caller.join();
    EXPECT_EQ(good, threads * 10);
    // An upper bound and not an exact number: a thread that starts late may find a connection that
    // another has already put back. All 50 reads thus need at most 5.
    EXPECT_LE(market.connections_of(sandbox::Route::credentials), threads);
}

TEST(PictureClient, KeepsItsConnectionAndItsOwnSession) {
    Marketplace market(tls_sandbox());
    const TrustedCas trust(market.host_settings().ca_file);
    const std::string base = "https://127.0.0.1:" + std::to_string(market.tls_port());
    PictureClient first;
    for (int i = 0; i < 5; ++i) {
        const Reply reply = first.read(base + "/bao/" + std::to_string(i) + ".jpg");
        EXPECT_EQ(reply.error, ReplyError::none) << reply.detail;
        // FF D8 are the bytes every JPEG starts with.
        EXPECT_EQ(reply.body.substr(0, 2), "\xFF\xD8");
    }
    EXPECT_EQ(market.tls_counts().handshakes, 1);

    PictureClient second;  // a connection and a session of its own
    EXPECT_TRUE(second.read(base + "/bao/5.jpg").ok());
    EXPECT_EQ(market.tls_counts().handshakes, 2);
    // The second client made a full handshake: it did not resume the session of the first,
    // although both talk to the same server.
    EXPECT_EQ(market.tls_counts().resumed, 0);

    // The one-off read sends the same request as a client does.
    EXPECT_TRUE(read_picture_reply(base + "/bao/0.jpg").ok());
    std::vector<sandbox::LoggedRequest> requests = market.requests();
    // Five reads by the first client, one by the second and the one-off read. The first and the
    // last entry ask for the same picture, so they can be compared.
    ASSERT_EQ(requests.size(), 7u);
    EXPECT_EQ(requests.front().path, requests.back().path);
    for (sandbox::LoggedRequest* r : {&requests.front(), &requests.back()})
        r->headers.erase("REMOTE_PORT");  // the server's note of the client's port
    EXPECT_EQ(requests.front().headers, requests.back().headers);
}

// One client goes through all reads in order, so each has to cope with what the one before left
// behind. Successful reads between and after the failures show that it recovers.
TEST(PictureClient, StillReadsAfterEveryKindOfFailure) {
    // The server closes each connection after its reply without saying so
    // beforehand: the client finds out when it comes to reuse it.
    RawHttpServer server([](const RawRequest& r) {
        // The request line reads like "GET /cut.jpg HTTP/1.1"; the space in the searched text ties
        // the match to the start of the path.
        const std::string line = r.request_line();
        if (line.find(" /missing") != std::string::npos)
            return RawReply{"HTTP/1.1 404 X\r\nContent-Length: 7\r\n\r\n<html/>"};
        // Announces 1000 bytes but sends 10, so the client has the status 200 already when the
        // connection ends too early. That is why the expected result pairs a connection error with
        // 200.
        if (line.find(" /cut") != std::string::npos)
            return RawReply{"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nfirst part"};
        if (line.find(" /stall") != std::string::npos) return RawReply{"", RawReply::Then::stall};
        if (line.find(" /moved") != std::string::npos)
            return RawHttpServer::reply(301, "", "Location: /pic.jpg\r\n");
        return RawHttpServer::reply(200, "picture");
    });
    // Already set when its read begins, so that read ends as aborted with no status, even though
    // the path is one the server answers.
    auto cancel = std::make_shared<std::atomic<bool>>(true);
    const struct {
        const char* path;
        ReplyError error;
        long status;
        // The 404 row expects an empty body although the server sends 7 bytes with it: the reader
        // does not hand on an error page as a picture.
        std::string body;
        std::shared_ptr<std::atomic<bool>> cancel = nullptr;
    } reads[] = {
        {"/pic.jpg", ReplyError::none, 200, "picture"},
        {"/missing.jpg", ReplyError::none, 404, ""},
        {"/pic.jpg", ReplyError::none, 200, "picture"},
        {"/cut.jpg", ReplyError::connection, 200, ""},
        {"/moved.jpg", ReplyError::none, 200, "picture"},
        {"/stall.jpg", ReplyError::timed_out, 0, ""},
        {"/pic.jpg", ReplyError::aborted, 0, "", cancel},
        {"/pic.jpg", ReplyError::none, 200, "picture"},
    };
    PictureClient client;
    for (const auto& r : reads) {
        SCOPED_TRACE(r.path);
        PictureOptions options;
        // Short, because the stalled read has to wait it out in full.
        options.timeout_seconds = 1;
        options.cancel = r.cancel;
        const Reply reply = client.read(server.base() + r.path, options);
        EXPECT_EQ(reply.error, r.error);
        EXPECT_EQ(reply.status, r.status);
        // The body is compared only for reads that ended without an error; for the others the
        // table's empty text is not checked.
        if (r.error == ReplyError::none) {
            EXPECT_EQ(reply.body, r.body);
        }
    }
}

}  // namespace
}  // namespace corvena

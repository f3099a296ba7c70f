// Source items that move while the sandbox serves: seeded rounds, what the
// item reads answer afterwards, and the control endpoint that only
// 127.0.0.1 may use.
#include "sandbox/source_moves.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "platform/request_signing.h"
#include "sandbox/marketplace.h"
#include "util/xml_document.h"
#include "web/fetch_page.h"

namespace corvena::sandbox {
namespace {

// Two servers built from the same seed get the same catalog, which lets the tests compare them
// item by item.
SandboxOptions options(std::uint64_t seed = 7) {
    SandboxOptions o;
    o.catalog.seed = seed;
    o.catalog.items = 30;
    return o;
}

// Reads an item through the signed gateway as pair 10001. Such a read counts towards
// reads_per_round, so with the knobs set, calling this can itself set off a round of moves.
XmlDocument item_get(const Marketplace& market, const std::string& num_iid) {
    XmlDocument d;
    EXPECT_TRUE(d.load(fetch_page(item_get_address(market.host_settings().gateway_host, num_iid,
                                                   "10001", "sandbox-secret-1"))));
    return d;
}

// A raw POST from `from` (a loopback address of this machine) to the
// sandbox's port: the status of its answer, or 0.
int post_from(const char* from, int port, const std::string& target) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    timeval limit{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    // The local port stays 0, so the system picks a free one; only the address the connection
    // comes from is fixed.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &local.sin_addr);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
    // Stays 0 if binding, connecting, sending or receiving fails, and 0 is no status a test
    // expects.
    int status = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
        ::connect(fd, reinterpret_cast<sockaddr*>(&server), sizeof server) == 0) {
        const std::string request = "POST " + target +
                                    " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: "
                                    "0\r\nConnection: close\r\n\r\n";
        if (::send(fd, request.data(), request.size(), 0) == static_cast<ssize_t>(request.size())) {
            // Zeroed, and filled to one byte less than its size, so the text always ends in a null
            // for atoi.
            char head[64] = {};
            // The status follows the nine characters of "HTTP/1.1 ": in "HTTP/1.1 403 Forbidden",
            // atoi starts at the 4 and stops at the space. More than 12 bytes are required so that
            // all three digits have arrived.
            if (::recv(fd, head, sizeof head - 1, 0) > 12) status = std::atoi(head + 9);
        }
    }
    ::close(fd);
    return status;
}

TEST(SourceMoves, RoundsAreSeededAndReadsAnswerWhatMoved) {
    // Servers a and b share a seed and must move alike; the third has another seed and must not.
    Marketplace a(options()), b(options()), other(options(8));
    const std::vector<MovedSource> first = a.source_moves().move_round(6);
    const std::vector<MovedSource> twin = b.source_moves().move_round(6);
    // The lines below index both lists and read the first three entries, so a wrong count ends the
    // test here.
    ASSERT_EQ(first.size(), 6u);
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].num_iid, twin[i].num_iid);
        EXPECT_EQ(first[i].move, twin[i].move);
        EXPECT_EQ(a.source_moves().moved(first[i].num_iid)->price,
                  b.source_moves().moved(twin[i].num_iid)->price);
    }
    // Each way in turn; another seed, other items.
    EXPECT_EQ(first[0].move, SourceMove::stock);
    EXPECT_EQ(first[1].move, SourceMove::price);
    EXPECT_EQ(first[2].move, SourceMove::sale_state);
    const std::vector<MovedSource> elsewhere = other.source_moves().move_round(6);
    // One difference is enough, since two seeds may well draw some of the same items.
    bool differs = false;
    for (std::size_t i = 0; i < first.size(); ++i)
        differs = differs || elsewhere[i].num_iid != first[i].num_iid;
    EXPECT_TRUE(differs);

    for (const MovedSource& m : first) {
        // The catalog keeps the item as it was before the move, and the moved state is kept apart
        // from it, so the two can be compared.
        const SandboxItem* original = a.catalog().find_item(m.num_iid);
        const SandboxItem now = *a.source_moves().moved(m.num_iid);
        const XmlDocument read = item_get(a, m.num_iid);
        const std::string at = "item_get_response/item/";
        EXPECT_EQ(read.text_at(at + "modified"), now.modified);
        EXPECT_NE(now.modified, original->modified);
        EXPECT_EQ(read.text_at(at + "approve_status"), now.approve_status);
        EXPECT_EQ(read.text_at(at + "price"), now.price);
        EXPECT_EQ(read.text_at(at + "num"), now.num);
        if (m.move == SourceMove::sale_state) {
            EXPECT_NE(now.approve_status, original->approve_status);
        }
        if (m.move == SourceMove::price && !now.skus.empty()) {
            // The item price is the lowest SKU price.
            for (const SandboxSku& sku : now.skus)
                EXPECT_LE(std::stod(now.price), std::stod(sku.price));
        }
        if (m.move == SourceMove::stock) {
            // For an item with SKUs, num is the total of their quantities: a stock move has to
            // change both together.
            long long sum = 0;
            for (const SandboxSku& sku : now.skus)
                sum += std::stoll(sku.quantity);
            // Without SKUs the sum is 0 and says nothing about num.
            if (!now.skus.empty()) {
                EXPECT_EQ(std::to_string(sum), now.num);
            }
        }
    }
    // Items that did not move answer as before.
    for (const SandboxItem& item : b.catalog().items())
        if (!b.source_moves().moved(item.num_iid)) {
            // One unmoved item is enough, hence the break. There is always one to find, as a
            // single round of 6 cannot cover 30 items.
            const XmlDocument still = item_get(b, item.num_iid);
            EXPECT_EQ(still.text_at("item_get_response/item/modified"), item.modified);
            break;
        }
}

TEST(SourceMoves, TheKnobsMoveItemsAfterEveryRoundOfReads) {
    Marketplace market(options());
    const std::string number = market.catalog().items()[0].num_iid;
    // This read comes before the knobs are set and does not count: the first round comes after
    // three further reads, not after two.
    item_get(market, number);
    EXPECT_EQ(market.source_moves().rounds(), 0);
    market.source_moves().knobs().items_per_round = 2;
    market.source_moves().knobs().reads_per_round = 3;
    item_get(market, number);
    item_get(market, number);
    EXPECT_EQ(market.source_moves().rounds(), 0);
    item_get(market, number);
    EXPECT_EQ(market.source_moves().rounds(), 1);
    for (int i = 0; i < 3; ++i)
        item_get(market, number);
    // The count starts again after each round, so three more reads bring exactly one more.
    EXPECT_EQ(market.source_moves().rounds(), 2);
}

TEST(SourceMoves, TheControlEndpointAnswersOnly127001) {
    Marketplace market(options());
    const std::string base = "http://127.0.0.1:" + std::to_string(market.port());
    PageOptions post;
    post.method = "POST";
    post.post_data = "go";  // an empty POST would carry no length
    const Reply moved = fetch_reply(base + "/sandbox/move-sources?items=3&move=price", post);
    EXPECT_EQ(moved.status, 200);
    // The answer has one line for each moved item: its number, a space and the way it moved.
    EXPECT_EQ(std::count(moved.body.begin(), moved.body.end(), '\n'), 3);
    EXPECT_NE(moved.body.find(" price\n"), std::string::npos);
    EXPECT_EQ(market.source_moves().rounds(), 1);
    // A GET, and counts or ways it does not know, move nothing.
    EXPECT_EQ(fetch_reply(base + "/sandbox/move-sources?items=3").status, 405);
    // A count of 0 is refused as a bad request, not answered as a round that moves nothing.
    EXPECT_EQ(fetch_reply(base + "/sandbox/move-sources?items=0", post).status, 400);
    EXPECT_EQ(fetch_reply(base + "/sandbox/move-sources?items=2&move=title", post).status, 400);
    // Still the one round from the first POST, so the refused requests did not count as rounds
    // either.
    EXPECT_EQ(market.source_moves().rounds(), 1);

    // A deleted item: both reads say it does not exist, and it is not drawn again.
    const Reply deleted = fetch_reply(base + "/sandbox/move-sources?items=1&move=delete", post);
    ASSERT_EQ(deleted.status, 200);
    // The number is all that stands before the first space; the next check rebuilds the whole line
    // from it.
    const std::string number = deleted.body.substr(0, deleted.body.find(' '));
    EXPECT_EQ(deleted.body, number + " delete\n");
    EXPECT_NE(item_get(market, number).text_at("@1/sub_code").find("item-not-exist"),
              std::string::npos);
    // Asks for as many items as the catalog holds. With one deleted, 30 are asked for and 29 come
    // back, so a count larger than what is left is cut down, not refused.
    const auto all = std::to_string(market.catalog().items().size());
    const Reply rest =
        fetch_reply(base + "/sandbox/move-sources?items=" + all + "&move=content", post);
    EXPECT_EQ(std::count(rest.body.begin(), rest.body.end(), '\n'),
              static_cast<long>(market.catalog().items().size()) - 1);
    // The space keeps a longer number that merely begins with the same digits from matching.
    EXPECT_EQ(rest.body.find(number + " "), std::string::npos);
    // The rounds so far are the price, delete and content moves.
    EXPECT_EQ(market.source_moves().rounds(), 3);

    // From another address of this machine: refused, nothing moved.
    EXPECT_EQ(post_from("127.0.0.1", market.port(), "/sandbox/move-sources?items=1"), 200);
    EXPECT_EQ(post_from("127.0.0.2", market.port(), "/sandbox/move-sources?items=1"), 403);
    // One more than before: the accepted request moved items and the refused one did not.
    EXPECT_EQ(market.source_moves().rounds(), 4);
}

}  // namespace
}  // namespace corvena::sandbox

/*
 * Starts a marketplace server in process and reads it back over loopback with the same fetch,
 * signing, XML and regex helpers that real reads use. Expected values come from the catalog of the
 * very server being asked, so the checks follow whatever its seed produced. Each test that needs a
 * server makes its own, which keeps fault settings and the request log from leaking between tests.
 * Faults are set on the running server and act on the fetches that follow, so the order of setting
 * and fetching matters. One test compares two catalogs without a server, and one goes below HTTP
 * to send bytes that no proper client would.
 */
#include "sandbox/marketplace.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <map>

#include "platform/request_signing.h"
#include "support/gbk_literal.h"
#include "util/regex.h"
#include "util/xml_document.h"
#include "web/fetch_document.h"
#include "web/fetch_page.h"
#include "web/picture_read.h"

namespace corvena::sandbox {
namespace {

using test::gbk;

// The path @1 takes the root by position, so @1/msg can be asked of an item reply and of an error
// reply alike; it is empty when the call succeeded.
TEST(Marketplace, GatewayChecksTheSignatureAndServesItems) {
    Marketplace market;
    const HostSettings hosts = market.host_settings();
    const SandboxItem& item = market.catalog().items().at(0);
    XmlDocument doc;
    const std::string address =
        item_get_address(hosts.gateway_host, item.num_iid, "10001", "sandbox-secret-1");
    ASSERT_TRUE(doc.load(fetch_page(address)));
    EXPECT_EQ(doc.text_at("@1/msg"), "");
    // Texts arrive entity-escaped and stay so in the document.
    std::string escaped = replace_all(item.title, "&", "&amp;");
    // The ampersand has to be replaced first. Done last, it would escape the ampersands of the
    // entities that the other replacements had just put in.
    escaped = replace_all(replace_all(escaped, "<", "&lt;"), ">", "&gt;");
    EXPECT_EQ(doc.text_at("item_get_response/item/title"), replace_all(escaped, "\"", "&quot;"));
    EXPECT_EQ(doc.text_at("item_get_response/item/price"), item.price);
    EXPECT_EQ(doc.child_count_at("item_get_response/item/skus"),
              static_cast<int>(item.skus.size()));
    // Texts read through the document are GBK, although the reply itself travels as UTF-8.
    EXPECT_EQ(doc.text_at("item_get_response/item/location/city"), gbk("杭州"));

    // One wrong byte of the signature.
    std::string wrong = address;
    // Swaps the last character for one that surely differs: A becomes B, and anything else becomes
    // A. Writing A without looking would leave a signature that already ends in A valid.
    wrong.back() = wrong.back() == 'A' ? 'B' : 'A';
    ASSERT_TRUE(doc.load(fetch_page(wrong)));
    EXPECT_EQ(doc.text_at("@1/msg"), "Invalid signature");
    EXPECT_EQ(doc.root_name(), "error_response");

    // The wrong secret, and a pair that refuses.
    ASSERT_TRUE(
        doc.load(fetch_page(item_get_address(hosts.gateway_host, item.num_iid, "10001", "x"))));
    EXPECT_EQ(doc.text_at("@1/msg"), "Invalid signature");
    // The address refused below is the one answered at the start of the test, so only the knob can
    // explain the change.
    market.faults().refuse_percent = 100;
    ASSERT_TRUE(doc.load(fetch_page(address)));
    EXPECT_EQ(doc.text_at("@1/msg"), "Insufficient isv permissions");
}

// The catalog holds titles as typed; each reply escapes them once, as the
// platform does, so that a reader that decodes once gets the typed text.
TEST(Marketplace, EveryReplyEscapesATitleOnce) {
    // One shop holds all 200 items, and the search lookups below count on five pages being enough
    // to show every marked title, which takes 40 items a page.
    SandboxOptions options;
    options.catalog.items = 200;
    options.catalog.shops = 1;
    Marketplace market(options);
    const HostSettings hosts = market.host_settings();
    std::string search;
    for (int page = 1; page <= 5; ++page)
        search += fetch_page(market.shop_address(0) +
                             "search.htm?search=y&pageNum=" + std::to_string(page));
    // How many titles carry each mark. The loop over the items only proves something about marks
    // that occur, so each count is required to be above zero at the end.
    int seen[4] = {};
    for (int i = 0; i < 200; ++i) {
        const SandboxItem& item = market.catalog().items()[static_cast<std::size_t>(i)];
        const std::string& title = item.title;
        const char marks[] = {'&', '<', '"', '\''};
        bool marked = false;
        // The comma keeps both steps under the one condition. A title counts once for each kind of
        // mark it holds, however often the mark is repeated.
        for (int m = 0; m < 4; ++m)
            if (title.find(marks[m]) != std::string::npos) ++seen[m], marked = true;
        // A title without marks reads the same escaped or not, so fetching its pages would show
        // nothing.
        if (!marked) continue;
        EXPECT_EQ(title.find("&amp;"), std::string::npos) << "typed text, not markup";
        // The apostrophe is among the marks counted but is not replaced here: the replies are
        // expected to carry it as typed.
        std::string once = replace_all(title, "&", "&amp;");
        once = replace_all(replace_all(once, "<", "&lt;"), ">", "&gt;");
        once = replace_all(once, "\"", "&quot;");
        const std::string reply = fetch_page(
            item_get_address(hosts.gateway_host, item.num_iid, "10001", "sandbox-secret-1"));
        // The raw gateway reply is UTF-8, so the GBK title is converted before the search; the
        // item page and the search pages are compared in GBK as they come.
        EXPECT_NE(reply.find("<title>" + gbk_to_utf8(once) + "</title>"), std::string::npos) << i;
        EXPECT_NE(fetch_page(market.item_address(i)).find("<h1>" + once + "</h1>"),
                  std::string::npos)
            << i;
        EXPECT_NE(search.find(once), std::string::npos) << i;
    }
    for (int m = 0; m < 4; ++m)
        EXPECT_GT(seen[m], 0) << m;
    for (const char* twice : {"&amp;amp;", "&amp;lt;", "&amp;quot;"})
        EXPECT_EQ(search.find(twice), std::string::npos) << twice;
}

// With missing-secret the document still lists three pairs, and only the second lacks its
// appsecret. The other two broken variants yield no children at all.
TEST(Marketplace, CredentialDocumentVariants) {
    struct Case {
        std::string variant;
        int children;
    } cases[] = {{"pairs", 3}, {"missing-secret", 3}, {"empty-root", 0}, {"error-page", 0}};
    for (const Case& c : cases) {
        SandboxOptions options;
        options.credential_variant = c.variant;
        options.catalog.items = 4;
        Marketplace market(options);
        XmlDocument doc;
        // The result of load is left unchecked because an error page need not parse; the child
        // count has to be 0 either way.
        doc.load(fetch_document(market.host_settings().service_base + "/app3.xml"));
        EXPECT_EQ(doc.child_count_at("@1"), c.children) << c.variant;
        std::string secret;
        if (c.variant == "missing-secret") {
            EXPECT_FALSE(doc.attribute_at("@1/@2", "appsecret", secret));
        }
    }
}

// The position of a pattern is the number of the shop whose template it reads, so the two orders
// must stay in step.
TEST(Marketplace, SearchPagesMatchTheirTemplatePatterns) {
    const char* const patterns[] = {
        "<a target=\"_blank\" href=\"(.*?)\" class=\"permalink\" style=\"\">\n(.*?)\n\\s*</a>",
        "<a class=\"item-name\" href=\".*?id=(.*?)\" target=\"_blank\">(.*?)</a>",
        "<a title=\"(.*?)\"  href=\".*?id=(.*?)\" target=\"_blank\">",
        "<a class=\"item-name\" .*? href=\".*?id=(.*?)\" target=\"_blank\">(.*?)</a>",
    };
    SandboxOptions options;
    // Four shops share 120 items, which gives the 30 that both the page's own count and the number
    // of matches must show.
    options.catalog.items = 120;
    Marketplace market(options);
    for (int shop = 0; shop < 4; ++shop) {
        const std::string page =
            fetch_page(market.shop_address(shop) + "search.htm?search=y&pageNum=1");
        ASSERT_NE(page.find(gbk("共搜索到<span>30</span>个符合条件的商品。")), std::string::npos);
        // Keeps only the stretch between the two markers, so that links elsewhere on the page
        // cannot add to the 30 matches.
        const std::string area = text_between(text_between(page, gbk("排序"), ""), "", gbk("到第"));
        Regex re;
        // The dot has to match line breaks too, since a lazy group may need to run over more than
        // one line of the markup.
        ASSERT_TRUE(re.compile(patterns[shop], {.dot_matches_newline = true}));
        EXPECT_EQ(re.execute(area), 30) << shop;
        // Only earlier patterns are tried on a later shop's page. That is enough for a reader that
        // tries them in this order, and the reverse is not claimed: the fourth pattern is a looser
        // form of the second.
        for (int other = 0; other < shop; ++other) {  // earlier templates do not match
            ASSERT_TRUE(re.compile(patterns[other], {.dot_matches_newline = true}));
            EXPECT_EQ(re.execute(area), 0) << shop << " " << other;
        }
    }
}

TEST(Marketplace, ItemPagesAndPictures) {
    SandboxOptions options;
    options.catalog.items = 20;
    Marketplace market(options);
    for (int i = 0; i < 20; ++i) {
        const SandboxItem& item = market.catalog().items()[static_cast<std::size_t>(i)];
        const std::string page = fetch_page(market.item_address(i));
        // Tmall items write the id after a single quote and the others after a double quote, so a
        // reader has to accept both.
        EXPECT_NE(page.find("itemId:" + std::string(item.tmall ? "'" : "\"") + item.num_iid),
                  std::string::npos);
        for (const std::string& url : item.item_images) {
            const std::string bytes = fetch_page(url);
            // The first bytes tell the format: FF D8 opens a JPEG, and 89 followed by PNG opens a
            // PNG.
            EXPECT_TRUE(bytes.starts_with("\xFF\xD8") || bytes.starts_with("\x89PNG")) << url;
        }
    }
    // The request log keeps arrival order, and the first fetch of this test was an item page.
    EXPECT_EQ(market.requests().front().path, "/item.htm");
}

TEST(Marketplace, CategoryQueryFormsNameTheSameItems) {
    SandboxOptions options;
    options.catalog.items = 160;
    Marketplace market(options);
    const std::string shop = market.shop_address(1);
    // Category 0 stands for the whole shop. If category 2 were just as large, the count below
    // could not tell a filtered page from an unfiltered one.
    ASSERT_LT(market.catalog().shop_items(1, 2).size(), market.catalog().shop_items(1, 0).size());
    const std::string expected = gbk("共搜索到<span>") +
                                 std::to_string(market.catalog().shop_items(1, 2).size()) +
                                 "</span>";
    // The category may stand in scid, in catId, in the page name or in categoryp. The parameters
    // around it, and a fragment at the end, must not change the count.
    for (const std::string& form : {
             shop + "search.htm?search=y&scid=2&viewType=grid",
             shop + "search.htm?search=y&catId=2",
             shop + "category-2.htm?search=y&orderType=hotsell_desc",
             shop + "search.htm?categoryp=2&searcy_type=item&pageNum=1#anchor",
         }) {
        EXPECT_NE(fetch_page(form).find(expected), std::string::npos) << form;
    }
}

TEST(Marketplace, FaultKnobsPerPairAndPerRoute) {
    SandboxOptions options;
    options.catalog.items = 8;
    Marketplace market(options);
    const HostSettings hosts = market.host_settings();
    const std::string id = market.catalog().items().at(0).num_iid;
    // Only pair 10002 is set to refuse, so the read with 10001 shows that the setting stays with
    // its pair.
    market.faults().set_pair_refuse_percent("10002", 100);
    XmlDocument doc;
    ASSERT_TRUE(doc.load(
        fetch_page(item_get_address(hosts.gateway_host, id, "10001", "sandbox-secret-1"))));
    EXPECT_EQ(doc.root_name(), "item_get_response");
    ASSERT_TRUE(doc.load(
        fetch_page(item_get_address(hosts.gateway_host, id, "10002", "sandbox-secret-2"))));
    EXPECT_EQ(doc.text_at("@1/msg"), "Insufficient isv permissions");

    // A 404 on pictures only leaves the item pages alone.
    market.faults().on(Route::picture).not_found_percent = 100;
    const SandboxItem* with_picture = nullptr;
    // Not every item need have pictures; the last one that has some is kept.
    for (const SandboxItem& item : market.catalog().items())
        if (!item.item_images.empty()) with_picture = &item;
    // Must stop the test on failure, as the pointer is dereferenced next.
    ASSERT_NE(with_picture, nullptr);
    EXPECT_EQ(read_picture(with_picture->item_images.front()), "");
    EXPECT_NE(fetch_page(market.item_address(0)).find("itemId:"), std::string::npos);

    // A slow body still arrives whole.
    market.faults().on(Route::picture).not_found_percent = 0;
    // Fetched before the body is slowed, to have the full page to compare with.
    const std::string whole = fetch_page(market.item_address(0));
    market.faults().slow_body_percent = 100;
    market.faults().slow_body_pause_ms = 2;
    EXPECT_EQ(fetch_page(market.item_address(0)), whole);
}

// Bans come after every K answered calls of a pair, with the platform's reply
// shape; a pair's own setting comes before the one for every pair.
TEST(Marketplace, BansAfterEveryKCallsOfAPair) {
    SandboxOptions options;
    options.catalog.items = 2;
    Marketplace market(options);
    const HostSettings hosts = market.host_settings();
    const std::string id = market.catalog().items().at(0).num_iid;
    // For every pair: two answered calls, then a ban of 30 seconds.
    market.faults().set_pair_ban("", 2, 30);
    market.faults().set_pair_ban("10002", 1, 0);  // "banned" for no time: always answered
    // Folds a reply into one string to compare: code, sub_code and sub_msg for an error, otherwise
    // just the name of the root.
    auto root_after = [&](const char* key, const char* secret) {
        XmlDocument doc;
        EXPECT_TRUE(doc.load(fetch_page(item_get_address(hosts.gateway_host, id, key, secret))));
        return doc.root_name() == "error_response"
                   ? doc.text_at("@1/code") + " " + doc.text_at("@1/sub_code") + " " +
                         doc.text_at("@1/sub_msg")
                   : doc.root_name();
    };
    EXPECT_EQ(root_after("10001", "sandbox-secret-1"), "item_get_response");
    EXPECT_EQ(root_after("10001", "sandbox-secret-1"), "item_get_response");
    EXPECT_EQ(root_after("10001", "sandbox-secret-1"),
              "7 accesscontrol.limited-by-api-access-count This ban will last for 30 more seconds");
    // Some of the 30 seconds may have passed by now, so only the error code is compared and not
    // the time left.
    EXPECT_EQ(root_after("10001", "sandbox-secret-1").substr(0, 2), "7 ");
    // Under the general setting the third of these calls would be refused, so three answers in a
    // row show that the pair's own setting wins.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(root_after("10002", "sandbox-secret-2"), "item_get_response");

    market.faults().platform_failure_percent = 100;
    // Pair 10003 has made no calls yet, so no ban can stand in front of the platform failure.
    EXPECT_EQ(root_after("10003", "sandbox-secret-3"),
              "15 isp.remote-service-timeout the service did not answer in time");
}

// The fault rolls follow the seed: a failing run can be replayed.
TEST(Marketplace, TheSameSeedRollsTheSameFaults) {
    // The pictures read one after the other: "." read, "x" not found.
    auto picture_reads = [](std::uint64_t seed) {
        // Each run gets a fresh server, so its rolls start again from the seed and do not carry on
        // from the run before.
        SandboxOptions options;
        options.catalog.seed = seed;
        options.catalog.items = 4;
        Marketplace market(options);
        market.faults().on(Route::picture).not_found_percent = 50;
        std::string reads;
        // The reads go strictly one after the other. The string records the order of the rolls,
        // which parallel reads could shuffle.
        for (int i = 0; i < 40; ++i) {
            const std::string address =
                "http://" + market.catalog().base() + "/imgextra/" + std::to_string(i) + ".jpg";
            reads += read_picture(address).empty() ? 'x' : '.';
        }
        return reads;
    };
    const std::string first = picture_reads(7);
    // Both outcomes have to occur: two runs that only failed, or only succeeded, would be equal
    // without showing anything about the seed.
    EXPECT_NE(first.find('x'), std::string::npos) << first;
    EXPECT_NE(first.find('.'), std::string::npos) << first;
    EXPECT_EQ(picture_reads(7), first);
    EXPECT_NE(picture_reads(8), first);
}

// Today's picture schemes change the schemes and nothing else of the catalog:
// a seed gives the same items either way.
TEST(Marketplace, PictureSchemesChangeOnlyTheSchemes) {
    // No server runs here; the two ports only appear as text in the addresses, where they tell
    // http (1000) from https (2000).
    CatalogOptions options;
    options.items = 60;
    options.port = 1000;
    options.tls_port = 2000;
    const Catalog http(options);
    options.picture_schemes = PictureSchemes::mixed;
    const Catalog mixed(options);
    // How often each scheme is written in the descriptions.
    std::map<std::string, int> schemes;
    for (std::size_t i = 0; i < http.items().size(); ++i) {
        const SandboxItem& a = http.items()[i];
        const SandboxItem& b = mixed.items()[i];
        EXPECT_EQ(a.num_iid, b.num_iid);
        EXPECT_EQ(a.title, b.title);
        // The loop below indexes both lists by the same k, so a difference in length has to end
        // the test.
        ASSERT_EQ(a.item_images.size(), b.item_images.size());
        for (std::size_t k = 0; k < a.item_images.size(); ++k)
            EXPECT_EQ(
                replace_all(a.item_images[k], "http://127.0.0.1:1000", "https://127.0.0.1:2000"),
                b.item_images[k]);
        // The description with its addresses rewritten to plain http, which must then equal the
        // http catalog's description byte for byte.
        std::string unified = b.desc;
        // The https form goes first. Once rewritten it carries port 1000, so the second pass,
        // looking for port 2000, counts only addresses written without a scheme.
        for (const char* written : {"https://127.0.0.1:2000", "//127.0.0.1:2000"})
            for (std::size_t at = 0; (at = unified.find(written, at)) != std::string::npos;) {
                if (at > 0 && unified[at - 1] == ':') {  // inside "https://"
                    ++at;
                    continue;
                }
                ++schemes[written];
                // The search resumes at the same place, but the text put there has port 1000 and
                // cannot match again, so the loop ends.
                unified.replace(at, std::strlen(written), "http://127.0.0.1:1000");
            }
        // Plain http is counted in b.desc, because in the rewritten copy every address looks like
        // this.
        for (std::size_t at = 0;
             (at = b.desc.find("\"http://127.0.0.1:1000", at)) != std::string::npos; ++at)
            ++schemes["http"];
        // A plain comparison, so that a failure names the item without printing two whole
        // descriptions.
        EXPECT_TRUE(unified == a.desc) << "item " << i;
    }
    const int total =
        schemes["https://127.0.0.1:2000"] + schemes["//127.0.0.1:2000"] + schemes["http"];
    // Keeps the divisions below away from zero and the sample large enough for percentages to mean
    // something.
    ASSERT_GT(total, 500);
    // Most are https or "//", some still http.
    EXPECT_GT(schemes["https://127.0.0.1:2000"] * 100 / total, 30);
    // The division drops the fraction, so above 25 really asks for 26 percent or more: 259 of 1000
    // gives 25 and fails, 260 passes.
    EXPECT_GT(schemes["//127.0.0.1:2000"] * 100 / total, 25);
    EXPECT_GT(schemes["http"] * 100 / total, 5);
    EXPECT_LT(schemes["http"] * 100 / total, 30);
}

// Sends raw bytes to the server and returns whatever it answers before closing.
std::string raw_exchange(int port, const std::string& bytes) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        // This text does not begin like an HTTP answer, so the caller's check fails on it.
        return "connect failed";
    }
    (void)!::write(fd, bytes.data(), bytes.size());
    ::shutdown(fd, SHUT_WR);
    // The sending side is closed by now, so the server sees the end of the input and need not wait
    // for more.
    std::string reply;
    char buffer[4096];
    // Limits each read to five seconds. A timeout makes read return -1, which ends the loop and
    // keeps what has arrived so far.
    timeval timeout{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        reply.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return reply;
}

TEST(Marketplace, MalformedRequestsGetA400AndTheServerGoesOn) {
    SandboxOptions options;
    options.catalog.items = 4;
    Marketplace market(options);
    struct Case {
        std::string bytes;
        bool unparsable;  // no request at all can be read from it
    } cases[] = {
        {"GARBAGE\r\n\r\n", true},
        {"GET /item.htm HTTP/9.9\r\nHost: x\r\n\r\n", true},
        // Readable in part (the server may skip a header line without a
        // colon): it may answer what it could read.
        {"GET /item.htm?id=1 HTTP/1.1\r\nNo colon here\r\n\r\n", false},
        {"POST /router/rest HTTP/1.1\r\nHost: x\r\nContent-Length: zz\r\n\r\n", false},
        {std::string("GET /%zz%00 HTTP/1.1\r\nHost: x\r\n\r\n") + std::string(1, '\0'), false},
    };
    for (const Case& c : cases) {
        const std::string reply = raw_exchange(market.port(), c.bytes);
        // Closing without a word is accepted for every case. If there is an answer, it must be a
        // 400 where nothing could be read, and any HTTP/1.1 status otherwise.
        EXPECT_TRUE(reply.empty() || reply.starts_with(c.unparsable ? "HTTP/1.1 400" : "HTTP/1.1 "))
            << c.bytes << "\n"
            << reply;
    }
    // Asked of the same server after all the bad input, to show that it still serves.
    EXPECT_NE(fetch_page(market.item_address(0)).find("itemId:"), std::string::npos);
}

}  // namespace
}  // namespace corvena::sandbox

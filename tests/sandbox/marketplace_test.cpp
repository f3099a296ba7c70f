#include "marketplace.h"

#include <gtest/gtest.h>

#include "platform/request_signing.h"
#include "support/gbk_literal.h"
#include "util/regex.h"
#include "util/xml_document.h"
#include "web/fetch_document.h"
#include "web/fetch_page.h"

namespace corvena::sandbox {
namespace {

using test::gbk;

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
    escaped = replace_all(replace_all(escaped, "<", "&lt;"), ">", "&gt;");
    EXPECT_EQ(doc.text_at("item_get_response/item/title"), replace_all(escaped, "\"", "&quot;"));
    EXPECT_EQ(doc.text_at("item_get_response/item/price"), item.price);
    EXPECT_EQ(doc.child_count_at("item_get_response/item/skus"),
              static_cast<int>(item.skus.size()));
    EXPECT_EQ(doc.text_at("item_get_response/item/location/city"), gbk("杭州"));

    // One wrong byte of the signature.
    std::string wrong = address;
    wrong.back() = wrong.back() == 'A' ? 'B' : 'A';
    ASSERT_TRUE(doc.load(fetch_page(wrong)));
    EXPECT_EQ(doc.text_at("@1/msg"), "Invalid signature");
    EXPECT_EQ(doc.root_name(), "error_response");

    // The wrong secret, and a pair that refuses.
    ASSERT_TRUE(
        doc.load(fetch_page(item_get_address(hosts.gateway_host, item.num_iid, "10001", "x"))));
    EXPECT_EQ(doc.text_at("@1/msg"), "Invalid signature");
    market.faults().refuse_percent = 100;
    ASSERT_TRUE(doc.load(fetch_page(address)));
    EXPECT_EQ(doc.text_at("@1/msg"), "App Call Limited");
}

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
        doc.load(fetch_document(market.host_settings().service_base + "/app3.xml"));
        EXPECT_EQ(doc.child_count_at("@1"), c.children) << c.variant;
        std::string secret;
        if (c.variant == "missing-secret") {
            EXPECT_FALSE(doc.attribute_at("@1/@2", "appsecret", secret));
        }
    }
}

TEST(Marketplace, SearchPagesMatchTheirTemplatePatterns) {
    const char* const patterns[] = {
        "<a target=\"_blank\" href=\"(.*?)\" class=\"permalink\" style=\"\">\n(.*?)\n\\s*</a>",
        "<a class=\"item-name\" href=\".*?id=(.*?)\" target=\"_blank\">(.*?)</a>",
        "<a title=\"(.*?)\"  href=\".*?id=(.*?)\" target=\"_blank\">",
        "<a class=\"item-name\" .*? href=\".*?id=(.*?)\" target=\"_blank\">(.*?)</a>",
    };
    SandboxOptions options;
    options.catalog.items = 120;
    Marketplace market(options);
    for (int shop = 0; shop < 4; ++shop) {
        const std::string page =
            fetch_page(market.shop_address(shop) + "search.htm?search=y&pageNum=1");
        ASSERT_NE(page.find(gbk("共搜索到<span>30</span>个符合条件的商品。")), std::string::npos);
        const std::string area = text_between(text_between(page, gbk("排序"), ""), "", gbk("到第"));
        Regex re;
        ASSERT_TRUE(re.compile(patterns[shop], true, true, true, true));
        EXPECT_EQ(re.execute(area), 30) << shop;
        for (int other = 0; other < shop; ++other) {  // earlier templates do not match
            ASSERT_TRUE(re.compile(patterns[other], true, true, true, true));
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
        EXPECT_NE(page.find("itemId:" + std::string(item.tmall ? "'" : "\"") + item.num_iid),
                  std::string::npos);
        for (const std::string& url : item.item_images) {
            const std::string bytes = fetch_page(url);
            EXPECT_TRUE(bytes.starts_with("\xFF\xD8") || bytes.starts_with("\x89PNG")) << url;
        }
    }
    EXPECT_EQ(market.requests().front().path, "/item.htm");
}

}  // namespace
}  // namespace corvena::sandbox

/*
 * Follows a seller's sign-in from the authorize page to an access token, then uses that token for
 * signed gateway calls on the seller's own items. The sign-in steps call OwnShops directly, while
 * the gateway calls go over HTTP to the same market, so a token given out by one side must be
 * known to the other. The order is fixed: authorize or decide gives a code inside a redirect
 * address, token trades the code for tokens, and revoke_tokens ends them. Sellers are numbered
 * from 1 in requests, but shops and user_id count from 0.
 */
#include "sandbox/own_shops.h"

#include <gtest/gtest.h>

#include "platform/request_signing.h"
#include "sandbox/marketplace.h"
#include "sandbox/pages.h"
#include "support/gbk_literal.h"
#include "util/xml_document.h"
#include "web/fetch_page.h"

namespace corvena::sandbox {
namespace {

using test::gbk;

// The value of `name` in an address's query ("" when absent).
std::string query_value(const std::string& address, const std::string& name) {
    // Takes the first "name=" anywhere in the address, even as the end of a longer name, so it
    // suits only addresses where the name is unambiguous.
    const std::size_t at = address.find(name + "=");
    if (at == std::string::npos) return {};
    const std::size_t start = at + name.size() + 1;
    // For the last parameter find gives npos; the length is then huge, and substr cuts it at the
    // end of the address.
    return address.substr(start, address.find('&', start) - start);
}

// Enough for the flat JSON of the token endpoint: a quoted value ends at the next quote, with no
// regard to escapes, and any other value at a comma or closing brace.
std::string json_value(const std::string& json, const std::string& name) {
    const std::size_t at = json.find("\"" + name + "\":");
    if (at == std::string::npos) return {};
    // The 3 covers the two quotes and the colon around the name; a space after the colon would
    // become part of the value.
    std::size_t start = at + name.size() + 3;
    if (json[start] == '"') return json.substr(start + 1, json.find('"', start + 1) - start - 1);
    return json.substr(start, json.find_first_of(",}", start) - start);
}

// The same address has to be sent when asking for the code and when trading it in.
const std::string loopback = "http://127.0.0.1:5555/cb";

Params authorize_params(const std::string& state) {
    return {{"response_type", "code"},
            {"client_id", "10001"},
            {"redirect_uri", loopback},
            {"state", state},
            {"view", "web"}};
}

// By default this is the exchange that should succeed for the first pair. A test passes another
// secret or redirect to spoil just that one part.
Params code_exchange(const std::string& code, const std::string& secret = "sandbox-secret-1",
                     const std::string& redirect = loopback) {
    return {{"grant_type", "authorization_code"},
            {"code", code},
            {"client_id", "10001"},
            {"client_secret", secret},
            {"redirect_uri", redirect}};
}

TEST(OwnShops, SignInByTheAuthorizePageAndTheTokenEndpoint) {
    Marketplace market;
    OwnShops& shops = market.own_shops();
    const OAuthAnswer page = shops.authorize(authorize_params("s1"));
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("id=\"agree\""), std::string::npos);
    EXPECT_NE(page.body.find("id=\"decline\""), std::string::npos);
    // The nick is held in GBK while the page is UTF-8, so it is converted before the search.
    EXPECT_NE(page.body.find(gbk_to_utf8(shops.nick(3))), std::string::npos);

    Params agree = authorize_params("s1");
    agree.emplace("choice", "agree");
    // The second seller in the form's count from 1, which is why user_id(1) is expected below.
    agree.emplace("seller", "2");
    const OAuthAnswer agreed = shops.decide(agree);
    // A redirect is needed to go on: its address holds the code that the following steps trade in.
    ASSERT_EQ(agreed.status, 302);
    EXPECT_EQ(agreed.location.rfind(loopback + "?code=", 0), 0u) << agreed.location;
    EXPECT_EQ(query_value(agreed.location, "state"), "s1");
    const std::string code = query_value(agreed.location, "code");

    // The wrong secret is refused before the code is looked at; a code is
    // good once.
    EXPECT_EQ(shops.token(code_exchange(code, "wrong")).status, 401);
    const OAuthAnswer granted = shops.token(code_exchange(code));
    ASSERT_EQ(granted.status, 200) << granted.body;
    EXPECT_EQ(json_value(granted.body, "taobao_user_id"), shops.user_id(1));
    // The nick arrives percent-encoded as UTF-8 bytes, with the seller's number 2 left plain at
    // its end.
    EXPECT_EQ(json_value(granted.body, "taobao_user_nick"),
              "%E6%B2%99%E7%9B%92%E5%8D%96%E5%AE%B62");
    EXPECT_EQ(json_value(granted.body, "expires_in"), "86400");
    const OAuthAnswer reused = shops.token(code_exchange(code));
    EXPECT_EQ(reused.status, 400);
    EXPECT_EQ(json_value(reused.body, "error"), "invalid_grant");

    Params at_once = authorize_params("s2");
    // Agrees as seller 1 without the page, so authorize itself answers with the redirect and its
    // code.
    at_once.emplace("sandbox_agree", "1");
    const std::string other = query_value(shops.authorize(at_once).location, "code");
    // The code is fresh and the secret right, which leaves the changed redirect address as the
    // reason for the refusal.
    EXPECT_EQ(shops.token(code_exchange(other, "sandbox-secret-1", "http://127.0.0.1:1/x")).status,
              400);

    // A refresh gives a new access token; without refreshes it is refused.
    const Params refresh = {{"grant_type", "refresh_token"},
                            {"refresh_token", json_value(granted.body, "refresh_token")},
                            {"client_id", "10001"},
                            {"client_secret", "sandbox-secret-1"}};
    EXPECT_EQ(shops.token(refresh).status, 200);
    // Ends refresh tokens along with access tokens: the request answered with 200 above now gets
    // 400.
    shops.revoke_tokens();
    EXPECT_EQ(shops.token(refresh).status, 400);
}

TEST(OwnShops, DeclineRedirectsWithAccessDeniedAndTheKnobAgreesAtOnce) {
    Marketplace market;
    OwnShops& shops = market.own_shops();
    Params decline = authorize_params("s3");
    decline.emplace("choice", "decline");
    const OAuthAnswer declined = shops.decide(decline);
    ASSERT_EQ(declined.status, 302);
    // The refusal travels in the redirect like a code would, and the state comes back with it so
    // that the client can match it to its request.
    EXPECT_EQ(query_value(declined.location, "error"), "access_denied");
    EXPECT_EQ(query_value(declined.location, "state"), "s3");

    // The knob holds a seller's number, not a flag: 3 means the third seller, whose index is 2.
    // The same authorize request that showed a page in the test above then redirects at once.
    shops.knobs().agree_at_once = 3;
    const OAuthAnswer at_once = shops.authorize(authorize_params("s4"));
    ASSERT_EQ(at_once.status, 302);
    const OAuthAnswer granted = shops.token(code_exchange(query_value(at_once.location, "code")));
    EXPECT_EQ(json_value(granted.body, "taobao_user_id"), shops.user_id(2));
}

// A signed gateway call of a seller's method with a session.
std::string seller_call(const Marketplace& market, const std::string& method,
                        std::vector<ApiParam> params, const std::string& session) {
    // An empty session is passed on as it is; the signer drops empty values, so the call then goes
    // out without a session parameter.
    SignedRequest request;
    request.gateway_host = market.host_settings().gateway_host;
    request.app_key = "10001";
    request.app_secret = "sandbox-secret-1";
    request.session_key = session;
    request.method = method;
    request.params = std::move(params);
    return fetch_page(signed_request_address(request));
}

// Runs the whole sign-in for a seller, numbered from 1, and returns the access token. A failed
// step shows up as an empty token, not as a failure here.
std::string signed_in_token(OwnShops& shops, int seller) {
    Params at_once = authorize_params("s");
    at_once.emplace("sandbox_agree", std::to_string(seller));
    const OAuthAnswer granted =
        shops.token(code_exchange(query_value(shops.authorize(at_once).location, "code")));
    return json_value(granted.body, "access_token");
}

TEST(OwnShops, SellerMethodsAnswerOnlyTheTokenOwnersItems) {
    SandboxOptions options;
    options.catalog.items = 40;
    // Puts part of the items in the warehouse, so that both listings below have something to show.
    options.catalog.warehouse_percent = 30;
    options.catalog.spread_modified = true;
    Marketplace market(options);
    OwnShops& shops = market.own_shops();
    const std::string token = signed_in_token(shops, 1);
    // The token belongs to seller 1, whose shop has index 0; the foreign item comes from the next
    // shop.
    const SandboxItem* own = market.catalog().shop_items(0, 0).front();
    const SandboxItem* foreign = market.catalog().shop_items(1, 0).front();

    // Asked for every field, the item is the item.get reply's item.
    const std::string seller_reply =
        seller_call(market, "taobao.item.seller.get",
                    {{"fields", std::string(ITEM_FIELDS)}, {"num_iid", own->num_iid}}, token);
    std::string expected = item_response(*own);
    for (const char* root : {"<item_get_response>", "</item_get_response>"}) {
        // Swaps the 8 characters of "item_get" for the seller method's name, so
        // "<item_get_response>" becomes "<item_seller_get_response>". The search finds the spot in
        // the closing tag as well, one character further on.
        const std::string renamed =
            std::string(root).replace(std::string(root).find("item_get"), 8, "item_seller_get");
        expected.replace(expected.find(root), std::string(root).size(), renamed);
    }
    EXPECT_EQ(seller_reply, expected);
    // Only the fields asked for.
    XmlDocument doc;
    doc.load(seller_call(market, "taobao.item.seller.get",
                         {{"fields", "title,sku"}, {"num_iid", own->num_iid}}, token));
    // The field asked for is "sku" but the element is called "skus", and it comes before the title
    // although it was asked for last. An item without any leaves the element out.
    EXPECT_EQ(doc.child_names_at("item_seller_get_response/item"),
              (own->skus.empty() ? std::vector<std::string>{"title"}
                                 : std::vector<std::string>{"skus", "title"}));

    // Three ways to be turned down, each with its own code: 15 when the session is valid but the
    // item is another seller's, 26 when no session is sent, and 27 when the session is not known.
    struct Case {
        const char* name;
        std::string num_iid;
        std::string session;
        std::string code;
    } cases[] = {{"another seller's item", foreign->num_iid, token, "15"},
                 {"no session", own->num_iid, "", "26"},
                 {"unknown session", own->num_iid, "6201abc", "27"}};
    for (const Case& c : cases) {
        doc.load(seller_call(market, "taobao.item.seller.get",
                             {{"fields", "title"}, {"num_iid", c.num_iid}}, c.session));
        EXPECT_EQ(doc.text_at("error_response/code"), c.code) << c.name;
    }

    // The listings: on sale and in the warehouse split the shop's items.
    const std::size_t shop_items = market.catalog().shop_items(0, 0).size();
    doc.load(seller_call(
        market, "taobao.items.onsale.get",
        {{"fields", "num_iid,title,modified"}, {"page_no", "1"}, {"page_size", "200"}}, token));
    // An error reply has no such element, and stoi throws on the empty text, which fails the test.
    const int onsale = std::stoi(doc.text_at("items_onsale_get_response/total_results"));
    doc.load(seller_call(market, "taobao.items.inventory.get",
                         {{"fields", "num_iid"},
                          {"banner", "for_shelved,sold_out"},
                          {"page_no", "1"},
                          {"page_size", "200"}},
                         token));
    const int inventory = std::stoi(doc.text_at("items_inventory_get_response/total_results"));
    // Without this the sum below could also hold with an empty warehouse, and the split would go
    // untested.
    EXPECT_GT(inventory, 0);
    // The sum comes out right when no item is missing from both listings or counted in both.
    EXPECT_EQ(static_cast<std::size_t>(onsale + inventory), shop_items);

    // Past the page limit, and a token revoked mid-job.
    shops.knobs().page_limit = 4;
    doc.load(seller_call(market, "taobao.items.onsale.get",
                         {{"fields", "num_iid"}, {"page_no", "2"}, {"page_size", "3"}}, token));
    EXPECT_EQ(doc.text_at("error_response/sub_code"), "isv.invalid-parameter:page_no");
    // The token string is unchanged and worked for the same item before, so the refusal comes from
    // the revocation.
    shops.revoke_tokens();
    doc.load(seller_call(market, "taobao.item.seller.get",
                         {{"fields", "title"}, {"num_iid", own->num_iid}}, token));
    EXPECT_EQ(doc.text_at("error_response/msg"), "Invalid session");
}

}  // namespace
}  // namespace corvena::sandbox

/*
 * Checks the addresses of signed gateway requests: the order of the parameters, the text that is
 * hashed, the time stamp and the handling of missing parts. Where the whole address matters, the
 * test passes a fixed time to signed_request_address and compares exact text. item_get_address
 * takes the current time itself, so the tests that use it compare parts that do not depend on the
 * clock, or bracket the call between two clock readings.
 */
#include "platform/request_signing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "support/environment.h"
#include "util/md5_hex.h"

namespace corvena {
namespace {

// 2011-03-07 09:05:03 China time.
constexpr std::time_t march_7_2011 = 1299459903;

// Without a '?' find gives npos, and npos + 1 wraps to 0, so the whole address comes back, and an
// empty address gives an empty query.
std::string query_of(const std::string& address) {
    return address.substr(address.find('?') + 1);
}

// The cast to unsigned char is needed because toupper is undefined for negative values, which a
// plain char above 127 can be.
std::string upper(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

TEST(RequestSigning, ItemRequestOrderSignatureAndBytes) {
    SignedRequest request;
    request.gateway_host = "gw.example:8080";
    request.app_key = "12345";
    request.app_secret = "secret";
    request.method = "taobao.item.get";
    request.params = {{"fields", std::string(ITEM_FIELDS)}, {"num_iid", "987"}};
    const std::string address = signed_request_address(request, march_7_2011);

    // The space in the stamp is expected unescaped, both in the address and in the signed text.
    const std::string stamp = "2011-03-07 09:05:03";
    const std::string pairs = "app_key=12345&fields=" + std::string(ITEM_FIELDS) +
                              "&format=xml&method=taobao.item.get&num_iid=987&sign_method=md5"
                              "&timestamp=" +
                              stamp + "&v=2.0";
    // The signed text is the secret, then each name directly followed by its value in name order,
    // then the secret again. It uses the same pairs as the query but without '=' and '&'. The sign
    // itself is added last and is not part of what it signs.
    const std::string sign_text = "secretapp_key12345fields" + std::string(ITEM_FIELDS) +
                                  "formatxmlmethodtaobao.item.getnum_iid987sign_methodmd5"
                                  "timestamp" +
                                  stamp + "v2.0secret";
    EXPECT_EQ(address,
              "http://gw.example:8080/router/rest?" + pairs + "&sign=" + upper(md5_hex(sign_text)));
    // The trailing space belongs to the value and is signed with it, so trimming the list would
    // change every signature. The length catches a field lost or added by accident.
    EXPECT_EQ(ITEM_FIELDS.size(), 383u);
    EXPECT_EQ(ITEM_FIELDS.back(), ' ');
}

TEST(RequestSigning, SessionSortsBeforeSignMethodAndEmptyValuesDrop) {
    SignedRequest request;
    request.gateway_host = "gw";
    request.app_key = "k";
    request.app_secret = "s";
    request.session_key = "sess";
    request.method = "m";
    request.params = {{"num_iid", "1"}, {"empty", ""}, {"", "novalue"}};
    const std::string query = query_of(signed_request_address(request, march_7_2011));
    // "session" comes before "sign_method" because 'e' sorts before 'i', although the session is
    // set apart from the params.
    EXPECT_NE(query.find("num_iid=1&session=sess&sign_method=md5"), std::string::npos);
    // A parameter goes when either its value or its name is empty.
    EXPECT_EQ(query.find("empty"), std::string::npos);
    EXPECT_EQ(query.find("novalue"), std::string::npos);
    EXPECT_TRUE(std::regex_search(query, std::regex("&sign=[0-9A-F]{32}$")));
}

TEST(RequestSigning, AGatewayHostMayCarryItsScheme) {
    const struct {
        const char* gateway_host;
        const char* address_start;
    } cases[] = {
        {"gw.example:8080", "http://gw.example:8080/router/rest?app_key=k&"},
        {"https://eco.example:443", "https://eco.example:443/router/rest?app_key=k&"},
        {"HTTPS://eco.example", "HTTPS://eco.example/router/rest?app_key=k&"},
        {"http://gw.example", "http://gw.example/router/rest?app_key=k&"},
    };
    for (const auto& c : cases) {
        // The two addresses compared below are signed at slightly different moments. Their first
        // 40 characters are "app_key=k&fields=", which is 17, and 23 of the field list, so they
        // end well before the timestamp.
        const std::string address = item_get_address(c.gateway_host, "1", "k", "s");
        EXPECT_TRUE(address.starts_with(c.address_start)) << address;
        // The signature covers the query alone: the same whatever the scheme.
        EXPECT_EQ(query_of(address).substr(0, 40),
                  query_of(item_get_address("gw", "1", "k", "s")).substr(0, 40));
    }
}

TEST(RequestSigning, EmptyCredentialsGiveNoAddress) {
    // Either half of the pair missing is enough to get an empty string in place of an address.
    EXPECT_EQ(item_get_address("gw", "1", "", "s"), "");
    EXPECT_EQ(item_get_address("gw", "1", "k", ""), "");
    // An empty item number just leaves num_iid out.
    const std::string address = item_get_address("gw", "", "k", "s");
    EXPECT_EQ(address.find("num_iid"), std::string::npos);
    EXPECT_NE(address.find("method=taobao.item.get"), std::string::npos);
}

TEST(RequestSigning, StampIsChinaTimeWhateverTheZone) {
    EXPECT_EQ(china_time_stamp(march_7_2011), "2011-03-07 09:05:03");
    EXPECT_EQ(china_time_stamp(1322755147), "2011-12-01 23:59:07");  // no 12-hour clock

    // getenv returns a pointer into the environment, which the next change may invalidate. The
    // text is therefore copied now, and old_tz is afterwards only tested for null.
    const char* old_tz = std::getenv("TZ");
    const std::string saved = old_tz ? old_tz : "";
    test::set_environment("TZ", "America/New_York");
    test::reread_time_zone();
    // The call may cross a second, so its stamp must equal that of the reading just before or just
    // after it.
    const std::time_t before = std::time(nullptr);
    const std::string address = item_get_address("gw", "1", "k", "s");
    const std::time_t after = std::time(nullptr);
    // The zone is restored before the ASSERT below, which returns on failure and would leave later
    // tests in New York time. A TZ that was unset is removed again, since an empty TZ does not
    // mean the same as none.
    if (old_tz)
        test::set_environment("TZ", saved.c_str());
    else
        test::unset_environment("TZ");
    test::reread_time_zone();

    std::smatch m;
    const std::string query = query_of(address);
    ASSERT_TRUE(std::regex_search(query, m, std::regex("timestamp=([^&]*)")));
    EXPECT_TRUE(m[1] == china_time_stamp(before) || m[1] == china_time_stamp(after)) << m[1];
}

}  // namespace
}  // namespace corvena

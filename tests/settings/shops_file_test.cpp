/*
 * Checks the file of shop records and the sealing of the tokens in it. Records go through
 * save_shop and load_shops in a temporary home, and many tests also read the raw bytes, since a
 * token may be stored as itself, as an encrypted blob or as a marker for the system's keyring,
 * depending on the platform and session. Tests that need the keyring out of reach clear or
 * redirect the session bus address before the first save. The last test covers the UTC times the
 * records carry.
 */
#include "settings/shops_file.h"
#include "settings/ini_file.h"
#include "settings/token_vault.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "support/gbk_literal.h"
#include "support/temp_folder.h"
#include "util/file_io.h"

namespace corvena {
namespace {

using test::gbk;

TEST(ShopsFile, ShopsAreAddedReplacedByNickAndRemoved) {
    test::TempFolder home;
    // A home without a shops file is an empty list, not an error.
    EXPECT_TRUE(load_shops(home.path()).empty());
    // The fields by position: nick, user id, app key, expiry of the access token, expiry of the
    // refresh token, access token, refresh token.
    const ShopRecord first{gbk("小店"), "1", "10001", "2026-12-18T01:02:03Z", "", "a1", ""};
    const ShopRecord second{"Shop-B", "2", "10002", "2026-12-19T00:00:00Z", "2027-01-01T00:00:00Z",
                            "a2",     "r2"};
    ASSERT_TRUE(save_shop(home.path(), first));
    ASSERT_TRUE(save_shop(home.path(), second));
    ShopRecord renewed = second;
    renewed.nick = "shop-b";  // the same shop, letter case aside
    renewed.access_token = "a3";
    ASSERT_TRUE(save_shop(home.path(), renewed));
    const std::vector<ShopRecord> shops = load_shops(home.path());
    // Two and not three: shop-b replaced Shop-B and kept its place after the first shop.
    ASSERT_EQ(shops.size(), 2u);
    EXPECT_EQ(shops[0].nick, gbk("小店"));
    EXPECT_EQ(shops[0].expires_at, "2026-12-18T01:02:03Z");
    EXPECT_EQ(shops[1].access_token, "a3");
    EXPECT_EQ(shops[1].refresh_token, "r2");

    // A nick that would break the file is refused; an unknown one is not removed.
    EXPECT_FALSE(save_shop(home.path(), {"a]b", "", "", "", "", "", ""}));
    // The result tells a removal from a nick that was not found, so a caller can report the
    // difference.
    EXPECT_FALSE(remove_shop(home.path(), "nobody"));
    EXPECT_TRUE(remove_shop(home.path(), gbk("小店")));
    EXPECT_EQ(load_shops(home.path()).size(), 1u);
}

TEST(ShopsFile, TokensAreKeptAsTheSystemKeepsSecrets) {
    test::TempFolder home;
#ifndef _WIN32
    // No Secret Service: the test never touches the keyring of whoever runs it.
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
#endif
    const ShopRecord shop{gbk("小店"),
                          "1",
                          "10001",
                          "2026-12-18T01:02:03Z",
                          "2027-01-01T00:00:00Z",
                          "6201a0c9access",
                          "6202b1d8refresh"};
    ASSERT_TRUE(save_shop(home.path(), shop));
    // Read past load_shops on purpose: it would return the token itself whichever way it was
    // stored.
    std::string bytes;
    ASSERT_TRUE(read_whole_file(shops_file(home.path()), bytes));
#ifdef _WIN32
    // Encrypted for this user (DPAPI): the file never holds a token as it is.
    EXPECT_EQ(bytes.find("6201a0c9access"), std::string::npos) << bytes;
    EXPECT_EQ(bytes.find("6202b1d8refresh"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("access_token=dpapi:"), std::string::npos) << bytes;
#else
    // The owner-only file holds them.
    EXPECT_NE(bytes.find("access_token=6201a0c9access\r\n"), std::string::npos) << bytes;
    // Masked with all permission bits and compared for equality, so any access for group or others
    // fails the test, not just a missing owner right.
    EXPECT_EQ(std::filesystem::status(shops_file(home.path())).permissions() &
                  std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
#endif
    // Whatever form the file holds, a normal load gives the tokens back as they were saved.
    const std::vector<ShopRecord> shops = load_shops(home.path());
    ASSERT_EQ(shops.size(), 1u);
    EXPECT_EQ(shops[0].access_token, "6201a0c9access");
    EXPECT_EQ(shops[0].refresh_token, "6202b1d8refresh");
    // Shown without them.
    const std::vector<ShopRecord> shown = load_shops(home.path(), false);
    // Passing false leaves out the tokens but keeps the other fields, so a list of shops can show
    // expiry times without holding secrets.
    EXPECT_TRUE(shown[0].access_token.empty());
    EXPECT_EQ(shown[0].refresh_expires_at, "2027-01-01T00:00:00Z");
    // A file written before the tokens were sealed still reads.
    ASSERT_TRUE(
        write_whole_file(shops_file(home.path()), "[old]\r\nuser_id=2\r\naccess_token=plain\r\n"));
    // A stored text with no known marker is taken as the token itself.
    EXPECT_EQ(load_shops(home.path()).at(0).access_token, "plain");
}

#ifndef _WIN32
// Run by its own test (tests/settings/CMakeLists.txt) inside a throwaway
// session bus with a fresh keyring daemon, where one is installed.
TEST(ShopsFile, TokensGoToTheSecretServiceWhenTheSessionHasOne) {
    // Skipped unless the variable is set, so an ordinary test run does not write to a personal
    // keyring.
    if (!std::getenv("CORVENA_THROWAWAY_KEYRING")) GTEST_SKIP() << "no throwaway keyring";
    test::TempFolder home;
    const ShopRecord shop{gbk("小店"), "1", "10001", "2026-12-18T01:02:03Z", "", "6201secret", ""};
    ASSERT_TRUE(save_shop(home.path(), shop));
    std::string bytes;
    ASSERT_TRUE(read_whole_file(shops_file(home.path()), bytes));
    EXPECT_EQ(bytes.find("6201secret"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("access_token=secret-service\r\n"), std::string::npos) << bytes;
    // An empty token is stored as empty rather than as a marker, so there is no keyring entry to
    // look for later.
    EXPECT_NE(bytes.find("refresh_token=\r\n"), std::string::npos) << bytes;
    ASSERT_EQ(load_shops(home.path()).at(0).access_token, "6201secret");
    // Removing the shop removes its token from the keyring too.
    ASSERT_TRUE(remove_shop(home.path(), gbk("小店")));
    // The shop is gone from the file, so the keyring is asked directly under the name the token
    // had: file path, nick and key. The answer must be absent, which differs from a keyring that
    // cannot be reached.
    const UnsealedToken gone =
        unseal_token({shops_file(home.path()), gbk("小店"), "access_token"}, "secret-service");
    EXPECT_EQ(gone.token, "");
    EXPECT_EQ(gone.error, VaultError::absent);
}
#endif

// A stored token text that the keeper cannot turn into a token here: a
// Secret Service marker without a session bus, a DPAPI blob that is none.
#ifdef _WIN32
const std::string unreadable_token = "dpapi:00ff";
// DPAPI is there and turns the blob down.
constexpr VaultError unreadable_error = VaultError::refused;
#else
const std::string unreadable_token = "secret-service";
// The keeper could not be asked at all, so the marker may still lead to a token in another
// session.
constexpr VaultError unreadable_error = VaultError::unavailable;
#endif

// An unreadable token loads as empty. If saving one shop wrote all loaded records back, that
// emptiness would replace the stored text of the others and lose their tokens for good.
TEST(ShopsFile, SavingOrRemovingAShopKeepsEveryOtherShopsStoredTokensByteForByte) {
    test::TempFolder home;
#ifndef _WIN32
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
#endif
    // Placed first in the file and written with the keys and line ends the file uses, so the final
    // check can compare it as a plain prefix.
    const std::string kept =
        "[kept]\r\nuser_id=1\r\napp_key=10001\r\nexpires_at=2030-01-01T00:00:00Z\r\n"
        "refresh_expires_at=2030-02-01T00:00:00Z\r\naccess_token=" +
        unreadable_token + "\r\nrefresh_token=" + unreadable_token + "\r\n";
    ASSERT_TRUE(make_folder(home.file("options")));
    ASSERT_TRUE(write_whole_file(shops_file(home.path()),
                                 kept + "[other]\r\nuser_id=2\r\naccess_token=6201o\r\n"));
    const std::vector<ShopRecord> loaded = load_shops(home.path());
    ASSERT_EQ(loaded.size(), 2u);
    // The error sits on the one record; the other shop's token still reads.
    EXPECT_EQ(loaded[0].token_error, unreadable_error);
    EXPECT_EQ(loaded[0].access_token, "");
    EXPECT_EQ(loaded[1].token_error, VaultError::none);

    // Adding, removing and replacing are run one after the other, since each rewrites the file and
    // could damage the kept section.
    const ShopRecord added{"new", "3", "10001", "2030-01-01T00:00:00Z", "", "6201n", ""};
    ASSERT_TRUE(save_shop(home.path(), added));
    ASSERT_TRUE(remove_shop(home.path(), "other"));
    ShopRecord renewed = added;
    renewed.access_token = "6201m";
    ASSERT_TRUE(save_shop(home.path(), renewed));
    std::string bytes;
    ASSERT_TRUE(read_whole_file(shops_file(home.path()), bytes));
    EXPECT_TRUE(bytes.starts_with(kept)) << bytes;
    const std::vector<ShopRecord> shops = load_shops(home.path());
    ASSERT_EQ(shops.size(), 2u);
    EXPECT_EQ(shops[0].token_error, unreadable_error);
    EXPECT_EQ(shops[1].access_token, "6201m");
}

// Values that would end a line, open a section or be trimmed when read back. A value in a pair of
// quotes is refused, as is one that is one character over the limit. Every refusal must leave the
// file as it was.
TEST(ShopsFile, AValueThatWouldNotReadBackAsItIsIsRefusedAndNothingWritten) {
    test::TempFolder home;
    const ShopRecord good{"shop", "1", "10001", "2030-01-01T00:00:00Z", "", "6201a", "6202r"};
    ASSERT_TRUE(save_shop(home.path(), good));
    std::string before;
    ASSERT_TRUE(read_whole_file(shops_file(home.path()), before));
    struct Case {
        // A pointer to the member a row changes, so one loop can spoil any text field of a good
        // record.
        std::string ShopRecord::*field;
        // The row with a NUL splits its literal so that the digits after \0 are not read as part
        // of the escape, and passes the length 5 because the text would otherwise end at the NUL.
        std::string value;
        const char* key;
    } cases[] = {
        {&ShopRecord::access_token, "6201a\r\n[victim]\r\naccess_token=x", "access_token"},
        {&ShopRecord::refresh_token, "6202\n", "refresh_token"},
        {&ShopRecord::refresh_token,
         std::string("62\0"
                     "02",
                     5),
         "refresh_token"},
        {&ShopRecord::user_id, "1\x7F", "user_id"},
        {&ShopRecord::user_id, "'1'", "user_id"},
        {&ShopRecord::expires_at, "2030-01-01T00:00:00Z ", "expires_at"},
        {&ShopRecord::app_key, std::string(ini_value_limit + 1, '1'), "app_key"},
        {&ShopRecord::nick, "a]b", "nick"},
        {&ShopRecord::nick, "[a", "nick"},
        {&ShopRecord::nick, "a\tb", "nick"},
        {&ShopRecord::nick, " a", "nick"},
        {&ShopRecord::nick, "", "nick"},
    };
    for (const Case& c : cases) {
        ShopRecord shop = good;
        shop.*c.field = c.value;
        // Null means that everything can be stored; otherwise it names the first key that cannot.
        // It is asserted before the text comparison that uses it.
        ASSERT_NE(unstorable_value(shop), nullptr) << c.key;
        EXPECT_STREQ(unstorable_value(shop), c.key);
        const ShopsWrite written = save_shop(home.path(), shop);
        EXPECT_FALSE(written) << c.key;
        // save_shop names the same key in its own message, so the caller can point to the field.
        EXPECT_NE(written.problem.find(c.key), std::string::npos) << c.key;
        std::string after;
        ASSERT_TRUE(read_whole_file(shops_file(home.path()), after));
        EXPECT_EQ(after, before) << c.key;
    }
    // The other side of each limit: all stored as they are.
    ShopRecord edge = good;
    // Exactly at the limit, one character less than the refused app key above.
    edge.app_key = std::string(ini_value_limit, '1');
    // A single quote at the start is no pair, so it is stored and comes back as it is.
    edge.user_id = "'1";
    edge.access_token = "a b";
    EXPECT_EQ(unstorable_value(edge), nullptr);
    ASSERT_TRUE(save_shop(home.path(), edge));
    const std::vector<ShopRecord> shops = load_shops(home.path());
    // The nick did not change, so the edge record replaced the good one.
    ASSERT_EQ(shops.size(), 1u);
    EXPECT_EQ(shops[0].app_key, edge.app_key);
    EXPECT_EQ(shops[0].user_id, "'1");
    EXPECT_EQ(shops[0].access_token, "a b");
}

#if defined(CORVENA_HAVE_LIBSECRET)
TEST(ShopsFile, ASecretServiceThatCannotBeAskedIsSaidApartAndTheFileKeepsTheToken) {
    test::TempFolder home;
    // A session bus that is not there: the Secret Service cannot be asked.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + home.file("no-bus")).c_str(), 1);
    const TokenName name{shops_file(home.path()), "shop", "access_token"};
    const SealedToken sealed = seal_token(name, "6201a");
    EXPECT_EQ(sealed.error, VaultError::none);
    // Falling back is no error: the token itself becomes the stored text, and the flag is what
    // tells the caller.
    EXPECT_TRUE(sealed.fell_back_to_file);
    EXPECT_EQ(sealed.stored, "6201a");
    // The marker needs the service and fails, while a plain stored token is returned without it.
    EXPECT_EQ(unseal_token(name, "secret-service").error, VaultError::unavailable);
    EXPECT_EQ(unseal_token(name, "6201a").token, "6201a");

    const ShopsWrite written =
        save_shop(home.path(), {"shop", "1", "10001", "2030-01-01T00:00:00Z", "", "6201a", ""});
    ASSERT_TRUE(written);
    // The save succeeds, but its one note names the file that now holds the token, so the owner
    // can be told.
    ASSERT_EQ(written.notes.size(), 1u);
    EXPECT_NE(written.notes[0].find(shops_file(home.path())), std::string::npos);
    EXPECT_EQ(load_shops(home.path()).at(0).access_token, "6201a");
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
}
#endif

TEST(ShopsFile, TimesAreUtcIso8601) {
    EXPECT_EQ(iso_utc_text(0), "1970-01-01T00:00:00Z");
    // One hour, two minutes and three seconds: 3600 + 120 + 3 = 3723.
    EXPECT_EQ(iso_utc_moment("2026-12-18T01:02:03Z"),
              iso_utc_moment("2026-12-18T00:00:00Z") + 3723);
    EXPECT_EQ(iso_utc_moment(iso_utc_text(1800000000)), 1800000000);
    // Text that is not a full date and time with its closing Z gives -1, so callers must check for
    // it before comparing moments.
    for (const char* bad : {"", "2026-12-18", "2026-12-18T01:02:03", "soon"})
        EXPECT_EQ(iso_utc_moment(bad), -1) << bad;
}

}  // namespace
}  // namespace corvena

/*
 * Checks md5_hex against known digests; the short form is digits 9 to 24 of the 32.
 */
#include "util/md5_hex.h"

#include <gtest/gtest.h>

namespace corvena {
namespace {

TEST(Md5Hex, KnownDigestsAndShortForm) {
    EXPECT_EQ(md5_hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(md5_hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(md5_hex("abc", true), "3cd24fb0d6963f7d");
}

}  // namespace
}  // namespace corvena

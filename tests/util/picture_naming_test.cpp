/*
 * Checks how leading bytes become hexadecimal text and a picture type, and how percent_encode_all
 * escapes bytes.
 */
#include "util/picture_naming.h"

#include <gtest/gtest.h>

namespace corvena {
namespace {

TEST(PictureType, RenderingAndTable) {
    struct Case {
        std::string bytes;
        // A byte from 1 to 15 gives one digit but a zero byte gives two, so 0D 0A 1A 0A reads
        // DA1AA and 00 00 01 reads 00001.
        std::string rendering;  // of the first 10 bytes
        // Content that matches no known type gets its leading digits plus ".JPG": 0A 05 01 08
        // gives A518.JPG, and empty content just .JPG.
        std::string type;
    } cases[] = {
        {std::string("\xFF\xD8\xFF\xE0\x00\x10\x4A\x46\x49\x46\x00", 11), "FFD8FFE000104A464946",
         "jpg"},
        {"\x89PNG\r\n\x1A\n", "89504E47DA1AA", "png"},
        {"GIF89a", "474946383961", "gif"},
        {"GIF87a", "474946383761", "gif"},
        {"BM", "424D", "bmp"},
        {"II*", "49492A", "tiff"},
        {"MM", "4D4D", "tiff"},
        {std::string("\x00\x00\x01\x00\x00\x00", 6), "00001000000", "tga"},
        {std::string("\x00\x00\x01\x00\x01\x00\x20\x20", 8), "00001001002020", "ico"},
        {"FORM", "464F524D", "iff"},
        {"RIFFxxxxWEBP", "52494646787878785745", "ani"},
        {"\x0A\x05\x01\x08", "A518", "A518.JPG"},
        {"<html><body>", "3C68746D6C3E3C626F64", "3C68746D6C.JPG"},
        {"", "", ".JPG"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bytes_hex_rendering(c.bytes.substr(0, 10)), c.rendering) << c.type;
        EXPECT_EQ(picture_type(c.bytes), c.type) << c.rendering;
    }
}

// Letters are escaped too, unlike in percent_encode.
TEST(PercentEncodeAll, EveryByte) {
    EXPECT_EQ(percent_encode_all("ab"), "%61%62");
    EXPECT_EQ(percent_encode_all("\xD6\xD0"), "%D6%D0");
    EXPECT_EQ(percent_encode_all(std::string("\0/", 2)), "%00%2F");
    EXPECT_EQ(percent_encode_all(""), "");
}

}  // namespace
}  // namespace corvena

/*
 * Checks that a digest is written as 32 upper-case hexadecimal digits, first byte first and the
 * high half of each byte before the low one, so 0xAB at the front gives "AB".
 */
#include <vesk/map/navmesh/md5tohexstring.h>

#include <gtest/gtest.h>

using VESK::Common::Crypto::MD5Sum;

TEST(Md5ToHexString, TwoUpperCaseDigitsPerByteInStoredOrder) {
    MD5Sum digest;
    EXPECT_STREQ("00000000000000000000000000000000", VESK::Map::md5ToHexString(digest).getCString());
    for (unsigned int i = 0; i < MD5Sum::SIZE; ++i) {
        digest.mDigest[i] = static_cast<uint8_t>(i);
    }
    EXPECT_STREQ("000102030405060708090A0B0C0D0E0F", VESK::Map::md5ToHexString(digest).getCString());
    digest.mDigest[0] = 0xAB;
    digest.mDigest[15] = 0xF0;
    EXPECT_STREQ("AB0102030405060708090A0B0C0D0EF0", VESK::Map::md5ToHexString(digest).getCString());
}

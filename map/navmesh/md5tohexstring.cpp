/*
 * Writes an MD5 digest as upper-case hexadecimal text, high half of each byte first, so 0x3F
 * becomes 3F.
 */
#include <vesk/map/navmesh/md5tohexstring.h>

namespace VESK {
namespace Map {

Common::BasicString<char> md5ToHexString(Common::Crypto::MD5Sum const& digest) {
    static char const DIGITS[] = "0123456789ABCDEF";
    char text[2 * Common::Crypto::MD5Sum::SIZE];
    for (unsigned int i = 0; i < Common::Crypto::MD5Sum::SIZE; ++i) {
        text[2 * i] = DIGITS[digest.mDigest[i] >> 4];
        text[2 * i + 1] = DIGITS[digest.mDigest[i] & 0x0F];
    }
    // The length is passed because text has no terminating null.
    return Common::BasicString<char>(text, sizeof(text));
}

}  // namespace Map
}  // namespace VESK

#ifndef VESK_COMMON_CRYPTO_MD5SUM_H
#define VESK_COMMON_CRYPTO_MD5SUM_H

#include <cstdint>
#include <cstring>

namespace VESK {
namespace Common {
namespace Crypto {

/// An MD5 digest: the 16 bytes in the order RFC 1321 defines (the order of its usual
/// hexadecimal form). A default MD5Sum holds 16 zero bytes, which the kit uses for
/// "no digest".
struct MD5Sum {
    static constexpr unsigned int SIZE = 16;

    uint8_t mDigest[SIZE];

    MD5Sum() : mDigest{} {}

    /// Byte-wise equality.
    bool operator==(MD5Sum const& o) const { return std::memcmp(mDigest, o.mDigest, SIZE) == 0; }
    bool operator!=(MD5Sum const& o) const { return !(*this == o); }
};

}  // namespace Crypto
}  // namespace Common
}  // namespace VESK

#endif

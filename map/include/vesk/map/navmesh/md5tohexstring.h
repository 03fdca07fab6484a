#ifndef VESK_MAP_NAVMESH_MD5TOHEXSTRING_H
#define VESK_MAP_NAVMESH_MD5TOHEXSTRING_H

#include <vesk/common/crypto/md5sum.h>
#include <vesk/common/utility/basicstring.h>
#include <vesk/map/api.h>

namespace VESK {
namespace Map {

/// The 16 bytes of `digest` in their stored order as 32 upper-case hexadecimal digits
/// ("000102...0F"); names the sector resources of mesh files and sector caches.
VESKMAP_API Common::BasicString<char> md5ToHexString(Common::Crypto::MD5Sum const& digest);

}  // namespace Map
}  // namespace VESK

#endif

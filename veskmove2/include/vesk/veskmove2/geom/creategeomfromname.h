#ifndef VESK_VESKMOVE2_GEOM_CREATEGEOMFROMNAME_H
#define VESK_VESKMOVE2_GEOM_CREATEGEOMFROMNAME_H

#include <vesk/common/utility/basicstring.h>
#include <vesk/veskmove2/api.h>

namespace VESK {
namespace VeskMove2 {

class Geom;

/// The shape of a configuration's shape word, default-made from the library's resource
/// allocator, for the caller to fill (Geom::initFromXML) and own: "CIRCLE" a GeomCircle,
/// "AABB" a GeomAABB, "WHISKERS" a GeomWhiskers for the movement mesh's main up axis
/// (getMovementUpAxis), "SECTOR" a GeomSector; the words are compared exactly.
///
/// Any other word throws Exceptions::ArgumentException "unknown geom : " followed by the
/// word, argument "name". Without a started library: the assertion
/// "ResourceInterface::getInstance() != NULL" and null. Memory::OutOfMemoryException when
/// the allocator has no room.
VESKMOVE2_API Geom* createGeomFromName(Common::BasicString<char> const& name);

}  // namespace VeskMove2
}  // namespace VESK

#endif

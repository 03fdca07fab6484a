#ifndef VESK_MAP_NAVMESH_SURFACETYPE_H
#define VESK_MAP_NAVMESH_SURFACETYPE_H

#include <vesk/common/utility/basicstring.h>

#include <cstdint>

namespace VESK {
namespace Map {

/// A named kind of ground (grass, road, water ...). Nodes carry the id; searches price
/// their costs by it.
struct SurfaceType {
    Common::BasicString<char> mName;
    uint16_t mID;

    SurfaceType() : mID(0) {}
    SurfaceType(Common::BasicString<char> const& name, uint16_t id) : mName(name), mID(id) {}
};

}  // namespace Map
}  // namespace VESK

#endif

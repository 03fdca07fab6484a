#ifndef VESK_MAP_NAVMESH_NAVMESHSECTORLAYOUT_H
#define VESK_MAP_NAVMESH_NAVMESHSECTORLAYOUT_H

#include <vesk/common/container/vector.h>
#include <vesk/common/geom/aabb2d.h>
#include <vesk/common/math/vec2.h>
#include <vesk/map/api.h>
#include <vesk/map/navmesh/sectorgridinfo.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace Serialize {
class SerializeStorage;
}
}  // namespace Common

namespace Map {

/// How a navigation mesh is cut into sectors: the mapping between ground-plane positions
/// and sector ids. All coordinates are ground-plane coordinates (the mesh's 3D points with
/// the main up axis dropped); the first is called x, the second y.
///
/// The list queries write sector ids into `out`, which must have room for getNumSectors()
/// ids, and answer how many they wrote; they allocate nothing. Queries have no failure
/// path: a point outside gives INVALID_SECTOR, a region outside an empty list.
///
/// A layout is owned by its container and read by any number of threads at once; it never
/// changes after construction or reading.
class VESKMAP_API NavMeshSectorLayout {
public:
    /// The sector id of "no sector".
    static constexpr uint32_t INVALID_SECTOR = 0xFFFFFFFF;

    virtual ~NavMeshSectorLayout();

    /// The cell of `sectorID` (which the caller keeps below getNumSectors()).
    virtual SectorGridInfo getSectorGridInfo(uint32_t sectorID) const = 0;
    virtual uint32_t getNumSectors() const = 0;
    /// The sector that holds `point`, or INVALID_SECTOR.
    virtual uint32_t getSectorID(Common::Math::Vec2<float> const& point) const = 0;
    /// The sectors that the ray from `start` through `end` crosses, in the order it crosses
    /// them. The ray is not cut at `end`: the list runs on to the border of the layout.
    virtual uint32_t getSectorsOnLine(uint32_t* out, Common::Math::Vec2<float> const& start,
                                      Common::Math::Vec2<float> const& end) const = 0;
    /// The sectors that the circle of `radius` around `center` touches.
    virtual uint32_t getSectorsInRadius(uint32_t* out, Common::Math::Vec2<float> const& center,
                                        float radius) const = 0;
    /// The sectors that `box` covers.
    virtual uint32_t getSectorsInBox(uint32_t* out, Common::Geom::AABB2D<float> const& box) const = 0;
    /// The bounds of all sectors together.
    virtual Common::Geom::AABB2D<float> getFullBoundingBox() const = 0;
    /// The edge length of a sector.
    virtual float getSectorSize() const = 0;
    /// The sectors that share an edge with `sectorID`, in a new vector.
    virtual Common::Container::Vector<uint32_t> getSectorNeighbours(uint32_t sectorID) const = 0;
    /// Writes the layout as one class of `storage`.
    virtual void writeToStorage(Common::Serialize::SerializeStorage* storage) const = 0;
    /// Reads the items that writeToStorage wrote (after the class enter); true when it could.
    virtual bool readFromStorage(Common::Serialize::SerializeStorage* storage) = 0;

protected:
    NavMeshSectorLayout() {}
};

}  // namespace Map
}  // namespace VESK

#endif

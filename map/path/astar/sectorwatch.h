#ifndef VESK_MAP_PATH_ASTAR_SECTORWATCH_H
#define VESK_MAP_PATH_ASTAR_SECTORWATCH_H

#include <vesk/common/container/vector.h>
#include <vesk/common/crypto/md5sum.h>
#include <vesk/common/memory/allocator.h>
#include <vesk/common/memory/sharedptr.h>
#include <vesk/map/api.h>
#include <vesk/map/navmesh/globalnodeid.h>

#include <cstdint>

namespace VESK {
namespace Map {

class NavMeshContainer;
class NavMeshSector;

namespace Path {

/// Remembers which sectors a search has entered, so that the search can tell, before it
/// goes on, whether they are all still in place. A search spread over several calls keeps
/// node ids of every sector it reached; when the host unloads or replaces one of them
/// between two calls, those ids name freed or different nodes, and the search must stop
/// instead of reading them.
///
/// A sector counts as in place while its slot holds the same object with the same unique
/// id (content digest) as when it was entered; the digest tells a new version apart from
/// the old one even when the allocator hands the new sector the old one's address.
///
/// Memory from the allocator given at construction. Not locked.
class VESKMAP_API SectorWatch {
public:
    explicit SectorWatch(Common::SharedPtr<Common::Memory::Allocator> const& allocator);

    /// Forgets every sector entered so far; from now on sectors of `navMesh` are watched.
    /// With a null mesh nothing is watched and the watch always reads intact.
    void reset(NavMeshContainer const* navMesh);
    /// Watches the sector of `node`, a node of a loaded sector that the search reached.
    /// Entering the sector entered last costs one comparison.
    void enter(GlobalNodeID node) {
        if (node.getSectorID() != mLastSectorID) {
            enterSector(node.getSectorID());
        }
    }
    /// Whether every sector entered since reset is still loaded, as the same version.
    bool isIntact() const;

private:
    struct Entry {
        uint32_t mSectorID;
        NavMeshSector const* mSector;
        Common::Crypto::MD5Sum mUniqueID;
    };

    void enterSector(uint32_t sectorID);

    NavMeshContainer const* mNavMesh;
    Common::Container::Vector<Entry> mEntries;
    Common::Container::Vector<uint8_t> mEntered;  ///< per sector id: 1 once it has an entry
    uint32_t mLastSectorID;
};

}  // namespace Path
}  // namespace Map
}  // namespace VESK

#endif

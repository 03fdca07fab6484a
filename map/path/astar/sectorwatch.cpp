/*
 * Keeps one entry per sector entered, plus a flag per sector id that stops a second entry;
 * isIntact later compares the entries with what the mesh's slots hold by then.
 */
#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/map/navmesh/navmeshsector.h>

#include "path/astar/sectorwatch.h"

namespace VESK {
namespace Map {
namespace Path {

namespace {
constexpr uint32_t NO_SECTOR = 0xFFFFFFFF;
}

SectorWatch::SectorWatch(Common::SharedPtr<Common::Memory::Allocator> const& allocator)
    : mNavMesh(nullptr), mEntries(allocator), mEntered(allocator), mLastSectorID(NO_SECTOR) {}

void SectorWatch::reset(NavMeshContainer const* navMesh) {
    // Must run before mEntries is cleared: the entries tell which flags are set, so the cost
    // follows the sectors entered, not the size of the mesh.
    for (Entry const& entry : mEntries) {
        mEntered[entry.mSectorID] = 0;
    }
    mEntries.clear();
    mNavMesh = navMesh;
    mLastSectorID = NO_SECTOR;
    if (navMesh != nullptr && mEntered.size() < navMesh->getNumSectors()) {
        mEntered.resize(navMesh->getNumSectors(), 0);
    }
}

void SectorWatch::enterSector(uint32_t sectorID) {
    mLastSectorID = sectorID;
    if (mNavMesh == nullptr || sectorID >= mNavMesh->getNumSectors() || sectorID >= mEntered.size() ||
        mEntered[sectorID] != 0) {
        return;
    }
    NavMeshSector const* sector = mNavMesh->getSector(sectorID);
    // An empty slot is recorded as null with a default digest; isIntact then answers false once a
    // sector appears there.
    mEntries.push_back(Entry{sectorID, sector, sector != nullptr ? sector->getUniqueID() : Common::Crypto::MD5Sum()});
    mEntered[sectorID] = 1;
}

bool SectorWatch::isIntact() const {
    // The body can use mNavMesh unchecked: enterSector adds no entry while it is null.
    for (Entry const& entry : mEntries) {
        // The old sector may be freed: compare its address before reading through it.
        if (entry.mSectorID >= mNavMesh->getNumSectors()) {
            return false;
        }
        NavMeshSector const* sector = mNavMesh->getSector(entry.mSectorID);
        if (sector != entry.mSector || (sector != nullptr && !(sector->getUniqueID() == entry.mUniqueID))) {
            return false;
        }
    }
    return true;
}

}  // namespace Path
}  // namespace Map
}  // namespace VESK

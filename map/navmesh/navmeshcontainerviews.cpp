/*
 * Manages which version of each sector is in memory. A view maps sector ids to digests; the
 * current view and a sector id give the resource name under which the dictionary holds the data.
 * Loading goes from that name through readSector to installSector, which checks the sector against
 * its loaded neighbours, links both sides, adds it to the high level graph and notifies;
 * unloadSector undoes this. A view has to be current before sectors can be installed.
 */
#include <vesk/common/debug/assert.h>
#include <vesk/common/debug/logreporter.h>
#include <vesk/common/exceptions/exception.h>
#include <vesk/common/io/packedstreamdictionary.h>
#include <vesk/common/library.h>
#include <vesk/map/navmesh/highlevelgraph.h>
#include <vesk/map/navmesh/md5tohexstring.h>
#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/map/navmesh/navmeshsector.h>
#include <vesk/map/navmesh/navmeshsectorlayout.h>

#include "memory/mapallocator.h"
#include "navmesh/heldgraphupdates.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace VESK {
namespace Map {

using Common::BasicString;
using Common::Container::Vector;
using Common::Crypto::MD5Sum;
using Common::Math::Vec2;

namespace {

bool isZero(MD5Sum const& id) { return id == MD5Sum(); }

Common::Debug::LogReporter* log() { return Common::Library::getLogReporter(); }

}  // namespace

// --- views ------------------------------------------------------------------------------------

bool NavMeshContainer::addView(BasicString<char> const& name) {
    if (findView(name) != INVALID_VIEWID) {
        VESK_LOG(log(), Common::Debug::LT_ERROR, "There is already a view with name: " << name.getCString());
        return false;
    }
    mViews.push_back(View(allocatorOf(*this), name, mNumSectors));
    return true;
}

// The first match wins. addView refuses a name that exists, while views read from a stream are
// added without this check.
uint32_t NavMeshContainer::findView(BasicString<char> const& name) const {
    for (uint32_t i = 0; i < mViews.size(); ++i) {
        if (mViews[i].mName == name) {
            return i;
        }
    }
    return INVALID_VIEWID;
}

// Unloads what does not fit the new view and appends to toLoad what the caller has to load. If
// sector 7 is loaded with another digest than the new view has, it is unloaded and queued even
// without loadAll; with the same digest it stays loaded. An empty slot is queued only with
// loadAll.
bool NavMeshContainer::switchView(BasicString<char> const& name, Vector<uint32_t>& toLoad, bool loadAll) {
    uint32_t viewID = findView(name);
    if (viewID == INVALID_VIEWID) {
        VESK_LOG(log(), Common::Debug::LT_ERROR, "Unknown view: " << name.getCString());
        return false;
    }
    // Nothing is queued here, even with loadAll set.
    if (viewID == mCurrViewID) {
        return true;
    }
    View const& view = mViews[viewID];
    for (uint32_t sectorID = 0; sectorID < mNumSectors; ++sectorID) {
        MD5Sum const& id = view.mSectorIDs[sectorID];
        NavMeshSector const* loaded = mSectors[sectorID];
        if (isZero(id)) {
            unloadSector(sectorID);
        } else if (loaded != nullptr && loaded->getUniqueID() != id) {
            unloadSector(sectorID);
            toLoad.push_back(sectorID);
        } else if (loaded == nullptr && loadAll) {
            toLoad.push_back(sectorID);
        }
    }
    // Set after the loop, so listeners told of the unloads still see the old view. The queued
    // sectors must be loaded after this, as their resource names come from the current view.
    mCurrViewID = viewID;
    return true;
}

// The result tells whether the view was switched; a sector that fails to load is logged but does
// not change it. The batch spans both the unloads and the loads.
bool NavMeshContainer::switchView(BasicString<char> const& name, bool loadAll) {
    HeldGraphUpdates batch(*this);
    Vector<uint32_t> toLoad(allocatorOf(*this));
    bool switched = switchView(name, toLoad, loadAll);
    if (switched) {
        for (uint32_t sectorID : toLoad) {
            loadSector(sectorID);
        }
    }
    return switched;
}

// Tells whether the current view has the sector, not whether it is loaded.
bool NavMeshContainer::isSectorAvailable(uint32_t sectorID) const {
    VESK_ASSERT_COND(sectorID < mNumSectors, "sectorID < mNumSectors", "sectorID out of range");
    if (sectorID >= mNumSectors || mCurrViewID == INVALID_VIEWID) {
        return false;
    }
    return !isZero(mViews[mCurrViewID].mSectorIDs[sectorID]);
}

// Sector 12 gives "sector_12_" followed by the digest in hex, so versions of one sector can lie
// side by side in a dictionary. The longest prefix has 7 + 10 + 1 characters and fits the buffer.
BasicString<char> NavMeshContainer::resourceName(uint32_t sectorID, MD5Sum const& uniqueID) const {
    char prefix[32];
    std::snprintf(prefix, sizeof(prefix), "sector_%u_", sectorID);
    return BasicString<char>(prefix) + md5ToHexString(uniqueID);
}

BasicString<char> NavMeshContainer::getSectorResourceName(uint32_t sectorID) const {
    VESK_ASSERT_COND(mCurrViewID != INVALID_VIEWID, "mCurrViewID != INVALID_VIEWID", "No view set");
    VESK_ASSERT_COND(sectorID < mNumSectors, "sectorID < mNumSectors", "SectorID out of range");
    if (mCurrViewID == INVALID_VIEWID || sectorID >= mNumSectors) {
        return BasicString<char>();
    }
    return resourceName(sectorID, mViews[mCurrViewID].mSectorIDs[sectorID]);
}

// --- loading and unloading --------------------------------------------------------------------

void NavMeshContainer::loadSector(uint32_t sectorID) { loadSectorFromDictionary(sectorID); }

// True means that nothing is damaged, not that the sector is now loaded: a sector the current view
// lacks also gives true. This lets initFromContainer treat false as a reason to refuse the file.
bool NavMeshContainer::loadSectorFromDictionary(uint32_t sectorID) {
    VESK_ASSERT(mNavMeshDict,
                "You cannot use loadSector(uint32) without using initFromContainer, stream dictionary missing");
    VESK_ASSERT_COND(sectorID < mNumSectors, "sectorID < mNumSectors", "sectorID out of range");
    if (mNavMeshDict == nullptr || sectorID >= mNumSectors) {
        return false;
    }
    if (mSectors[sectorID] != nullptr) {
        VESK_LOG(log(), Common::Debug::LT_DBGMSG, "The sector '" << sectorID << "' is already loaded !");
        return true;
    }
    if (!isSectorAvailable(sectorID)) {
        VESK_LOG(log(), Common::Debug::LT_DBGMSG,
                 "The requested sector '" << sectorID
                                          << "' is not part of the current navmesh view. Sector not loaded !");
        return true;
    }
    BasicString<char> name = getSectorResourceName(sectorID);
    std::unique_ptr<Common::IO::Stream> stream(mNavMeshDict->getStream(name));
    if (!stream) {
        VESK_LOG(log(), Common::Debug::LT_ERROR,
                 "Navmesh container stream is missing resource for sector "
                     << sectorID << " (resourcename: " << name.getCString() << "), stream corrupted!");
        return false;
    }
    NavMeshSector* sector = nullptr;
    try {
        sector = readSector(stream.get());
    } catch (Common::Exceptions::Exception* e) {
        // Damaged content is refused by the sector's reader; this is the stream beneath
        // failing, reported below like a damaged resource.
        VESK_LOG(log(), Common::Debug::LT_ERROR, "Cannot read sector " << sectorID << ": " << e->mMessage.getCString());
        delete e;
    }
    stream.reset();
    // A resource that holds another sector than its name says is as damaged as an unreadable
    // one: it must not take another sector's slot.
    if (sector != nullptr && sector->getID() != sectorID) {
        delete sector;
        sector = nullptr;
    }
    // No delete is needed when installSector fails, because it has already destroyed the sector.
    if (sector == nullptr || !installSector(sector)) {
        VESK_LOG(log(), Common::Debug::LT_ERROR,
                 "Could not load the sector " << sectorID << " from its stream, navmesh container stream is corrupted!");
        return false;
    }
    return true;
}

// The id comes from the stream itself, and a sector already loaded under it is replaced. An
// exception from reading passes on to the caller, unlike in loadSectorFromDictionary.
uint32_t NavMeshContainer::loadSector(Common::IO::Stream* sectorStream) {
    VESK_ASSERT(sectorStream, "Parameter: 'sectorStream' cannot be NULL");
    if (sectorStream == nullptr) {
        return 0xFFFFFFFF;
    }
    NavMeshSector* sector = readSector(sectorStream);
    if (sector == nullptr) {
        return 0xFFFFFFFF;
    }
    // Fetched before installSector, which deletes the sector when it refuses it.
    uint32_t sectorID = sector->getID();
    return installSector(sector) ? sectorID : 0xFFFFFFFF;
}

NavMeshSector* NavMeshContainer::readSector(Common::IO::Stream* sectorStream) {
    NavMeshSector* sector = checkedNew(new (allocatorOf(*this)) NavMeshSector(this));
    bool read = false;
    try {
        read = sector->initFromStream(sectorStream);
    } catch (...) {
        delete sector;
        throw;
    }
    if (!read) {
        delete sector;
        return nullptr;
    }
    return sector;
}

bool NavMeshContainer::connectionsFit(NavMeshSector const* sector, NavMeshSector const* neighbour) const {
    // The records were checked against their own sector when it was read; what the other side
    // holds is known only now. Only the first record to a sector is ever activated.
    NavMeshSector const* sides[2][2] = {{sector, neighbour}, {neighbour, sector}};
    // The second pass swaps the roles, so links are checked in both directions.
    for (auto const& side : sides) {
        for (uint32_t i = 0; i < side[0]->getNumSectorConnections(); ++i) {
            SectorConnection const* connection = side[0]->getSectorConnection(i);
            if (connection->mSectorB != side[1]->getID()) {
                continue;
            }
            for (SectorConnectionEdge const& link : connection->mEdges) {
                // With 40 nodes on the other side, index 39 passes and 40 is refused.
                if (link.mNeighbour.getNodeIndex() >= side[1]->getNumNodes()) {
                    return false;
                }
            }
            break;
        }
    }
    return true;
}

// Takes ownership of the sector: it ends up in its slot or is deleted. The checks come before
// anything is changed, so a refused sector leaves the one already loaded in place.
bool NavMeshContainer::installSector(NavMeshSector* sector) {
    uint32_t const sectorID = sector->getID();
    Vector<uint32_t> neighbours(allocatorOf(*this));
    getSectorNeighbours(neighbours, sectorID);
    for (uint32_t neighbourID : neighbours) {
        NavMeshSector const* neighbour = neighbourID < mNumSectors ? mSectors[neighbourID] : nullptr;
        if (neighbour != nullptr && !connectionsFit(sector, neighbour)) {
            VESK_LOG(log(), Common::Debug::LT_ERROR,
                     "The links of sector " << sectorID << " and sector " << neighbourID << " do not match");
            delete sector;
            return false;
        }
    }
    VESK_ASSERT_COND(mCurrViewID != INVALID_VIEWID, "mCurrViewID != INVALID_VIEWID", "No view set");
    if (mCurrViewID == INVALID_VIEWID) {
        delete sector;
        return false;
    }

    unloadSector(sectorID);
    setSector(sectorID, sector);
    for (uint32_t neighbourID : neighbours) {
        if (neighbourID < mNumSectors && mSectors[neighbourID] != nullptr) {
            // Both sides are activated, since each sector keeps its own connection records.
            sector->activateSectorConnection(neighbourID);
            mSectors[neighbourID]->activateSectorConnection(sectorID);
        }
    }
    sector->initNodeSearch(true);
    mHighLevelGraph->addSector(sectorID);
    // Comes last, so listeners find the sector linked and in the graph.
    notify(SECTOR_LOADED, sectorID);
    return true;
}

// Does nothing, and notifies nobody, if the slot is empty. The first notification comes while the
// sector still exists, the second when it is gone. Neighbours drop their connection before the
// delete, so no active link is left to a destroyed sector.
void NavMeshContainer::unloadSector(uint32_t sectorID) {
    VESK_ASSERT_COND(sectorID < mNumSectors, "sectorID < mNumSectors", "sectorID out of range");
    if (sectorID >= mNumSectors || mSectors[sectorID] == nullptr) {
        return;
    }
    notify(SECTOR_UNLOADING, sectorID);
    Vector<uint32_t> neighbours(allocatorOf(*this));
    getSectorNeighbours(neighbours, sectorID);
    for (uint32_t neighbourID : neighbours) {
        if (neighbourID < mNumSectors && mSectors[neighbourID] != nullptr) {
            mSectors[neighbourID]->deactivateSectorConnection(sectorID);
        }
    }
    delete mSectors[sectorID];
    mSectors[sectorID] = nullptr;
    mHighLevelGraph->removeSector(sectorID);
    notify(SECTOR_UNLOADED, sectorID);
}

void NavMeshContainer::getSectorsToLoad(Vector<uint32_t>& out, Vec2<float> const& center, float radius) const {
    out.clear();
    if (mLayout == nullptr || mNumSectors == 0) {
        return;
    }
    // The layout writes ids into the raw buffer and returns how many it wrote, so the vector first
    // gets room for every sector and is then cut down. With 100 sectors and 9 hits it goes from
    // 100 entries to 9.
    out.resize(mNumSectors);
    out.resize(mLayout->getSectorsInRadius(out.data(), center, radius));
}

void NavMeshContainer::getSectorsToLoad(Vector<uint32_t>& out, Common::Geom::AABB2D<float> const& box) const {
    out.clear();
    if (mLayout == nullptr || mNumSectors == 0) {
        return;
    }
    out.resize(mNumSectors);
    out.resize(mLayout->getSectorsInBox(out.data(), box));
}

void NavMeshContainer::loadSectors(Vec2<float> const& center, float radius, bool unloadOthers) {
    Vector<uint32_t> toLoad(allocatorOf(*this));
    getSectorsToLoad(toLoad, center, radius);
    std::sort(toLoad.begin(), toLoad.end());
    // The sentinel keeps toLoad[cursor] valid after the last hit. With 10 sectors and hits 3 and 7
    // the list is 3, 7, 10; after 7 the cursor rests on 10, which sectorID does not reach. The
    // walk relies on the list being sorted and free of duplicates.
    toLoad.push_back(mNumSectors);
    HeldGraphUpdates batch(*this);
    uint32_t cursor = 0;
    for (uint32_t sectorID = 0; sectorID < mNumSectors; ++sectorID) {
        if (sectorID == toLoad[cursor]) {
            loadSector(sectorID);
            ++cursor;
        } else if (unloadOthers) {
            unloadSector(sectorID);
        }
    }
}

// Appends to out without clearing it, unlike getSectorsToLoad.
void NavMeshContainer::getSectorNeighbours(Vector<uint32_t>& out, uint32_t sectorID) const {
    VESK_ASSERT_COND(sectorID < mNumSectors, "sectorID < mNumSectors", "sectorID out of range");
    if (sectorID >= mNumSectors || mLayout == nullptr) {
        return;
    }
    Vector<uint32_t> neighbours = mLayout->getSectorNeighbours(sectorID);
    out.insert(out.end(), neighbours.begin(), neighbours.end());
}

uint32_t NavMeshContainer::getSectorID(Vec2<float> const& groundPoint) const {
    return mLayout != nullptr ? mLayout->getSectorID(groundPoint) : NavMeshSectorLayout::INVALID_SECTOR;
}

void NavMeshContainer::setUpdateEnable(bool enable) {
    mHighLevelGraph->setUpdateEnabled(enable);
    // Switching updates back on also runs updateComponents, after the graph has been enabled;
    // switching them off runs nothing more.
    if (enable) {
        mHighLevelGraph->updateComponents();
    }
}

}  // namespace Map
}  // namespace VESK

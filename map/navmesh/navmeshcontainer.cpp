/*
 * Answers questions about a navigation mesh split into sectors: which node holds a point, how high
 * the ground is, what a ray hits and whether two nodes are connected. A point search drops the up
 * axis, asks the layout for the sector and the sector for the node, and packs both into a
 * GlobalNodeID. Slots of the sector table are null while no sector is loaded there. noteLayout has
 * to run once the layout is set, because the search near borders uses what it stores. The
 * container owns its sectors, layout, graph and dictionary.
 */
#include <vesk/common/debug/assert.h>
#include <vesk/common/debug/logreporter.h>
#include <vesk/common/io/packedstreamdictionary.h>
#include <vesk/common/library.h>
#include <vesk/map/build/navmeshbuildconfig.h>
#include <vesk/map/navmesh/highlevelgraph.h>
#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/map/navmesh/navmeshsector.h>
#include <vesk/map/navmesh/navmeshsectorlayout.h>

#include "memory/mapallocator.h"
#include "navmesh/vec3axis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace VESK {
namespace Map {

using Common::BasicString;
using Common::Container::Vector;
using Common::Geom::AABB2D;
using Common::Geom::AABB3D;
using Common::Math::Vec2;
using Common::Math::Vec3;

namespace {

HighLevelGraph* makeGraph(NavMeshContainer* container) {
    return checkedNew(new (allocatorOf(*container)) HighLevelGraph(container));
}

}  // namespace

// Keeps one unique ID per sector slot, indexed like the sector table; setSector writes the entry
// of the current view.
NavMeshContainer::View::View(Common::SharedPtr<Common::Memory::Allocator> const& allocator,
                             BasicString<char> const& name, uint32_t numSectors)
    : mName(name), mSectorIDs(allocator) {
    mSectorIDs.resize(numSectors);
}

// --- construction -----------------------------------------------------------------------------

NavMeshContainer::NavMeshContainer()
    : mListeners{Common::Container::List<SectorListener>(allocatorOf(*this)),
                 Common::Container::List<SectorListener>(allocatorOf(*this)),
                 Common::Container::List<SectorListener>(allocatorOf(*this))},
      mHighLevelGraph(nullptr),
      mLayout(nullptr),
      mLayoutReach(Vec2<float>(1.0f, 1.0f), Vec2<float>(-1.0f, -1.0f)),
      mCellSlack(0.0f),
      mSectors(allocatorOf(*this)),
      mNumSectors(0),
      mViews(allocatorOf(*this)),
      mCurrViewID(INVALID_VIEWID),
      mHeights(allocatorOf(*this)),
      mNumHeightMapping(0),
      mUpDirection(0.0f, 0.0f, 1.0f),
      mCubeSize(0.0f),
      mCharacters(allocatorOf(*this)),
      mSurfaceTypes(allocatorOf(*this)),
      mNavMeshDict(nullptr) {
    // The graph's constructor just stores the container pointer; it reads the container later, in
    // init() and addSector().
    mHighLevelGraph = makeGraph(this);
}

NavMeshContainer::NavMeshContainer(Build::NavMeshBuildConfig const& config, NavMeshSectorLayout* layout)
    : NavMeshContainer() {
    // Delegated construction: from here on the destructor cleans up whatever throws.
    mLayout = layout;
    // Has to follow the assignment of the layout: the border reach and slack kept for the point
    // search are computed from it.
    noteLayout();
    mXAxis = config.mXAxis;
    mYAxis = config.mYAxis;
    mCubeSize = config.mCubeSize;
    createSectorArray(layout != nullptr ? layout->getNumSectors() : 0);
    mCharacters.insert(mCharacters.end(), config.mCharacters.begin(), config.mCharacters.end());
    mSurfaceTypes.insert(mSurfaceTypes.end(), config.mSurfaceTypes.begin(), config.mSurfaceTypes.end());
    if (config.mHeightClassifier != nullptr) {
        // The map is ordered by height, so class i is the i-th smallest height.
        for (auto const& heightClass : config.mHeightClassifier->getHeightClasses()) {
            mHeights.push_back(heightClass.first);
        }
    }
    mNumHeightMapping = static_cast<uint32_t>(mHeights.size());
    VESK_ASSERT(config.mMainAxis >= 0 && config.mMainAxis < 6, "Invalid up axis index " << config.mMainAxis);
    // Only 0 to 5 selects an axis; for anything else the up direction stays (0, 0, 1), as the
    // delegated constructor set it.
    if (config.mMainAxis >= 0 && config.mMainAxis < 6) {
        mUpDirection = Build::NavMeshBuildConfig::MAIN_AXES[config.mMainAxis];
    }
    // setSector refuses to store anything without a current view, so there is one from the start.
    addView("default");
    mCurrViewID = 0;
    // No sector is loaded yet, but this sizes the graph's table; without it addSector would reject
    // each sector ID.
    mHighLevelGraph->init();
}

// Deletes the layout handed to the constructor as well. The graph can go last because its
// destructor frees its own nodes and reads no sector.
NavMeshContainer::~NavMeshContainer() {
    for (NavMeshSector* sector : mSectors) {
        delete sector;
    }
    delete mLayout;
    // The dictionary reads from the source stream, so it goes first.
    delete mNavMeshDict;
    mSourceStream.reset();
    delete mHighLevelGraph;
}

// --- settings ---------------------------------------------------------------------------------

Vec2<float> NavMeshContainer::getGroundPoint(Vec3<float> const& point) const {
    // The up axis is left out: (3, 4, 5) becomes (4, 5) for axis 0, (3, 5) for axis 1 and (3, 4)
    // otherwise.
    switch (getMainAxis()) {
        case 0:
            return Vec2<float>(point.mY, point.mZ);
        case 1:
            return Vec2<float>(point.mX, point.mZ);
        default:
            return Vec2<float>(point.mX, point.mY);
    }
}

// An ID past the last class gives 0, which may also be a real height, so the result alone does not
// show that the ID was wrong.
float NavMeshContainer::getHeightClassHeight(uint32_t heightClassID) const {
    VESK_ASSERT_COND(heightClassID < mNumHeightMapping, "heightClassID < mNumHeightMapping",
                     "Height class id is out of range");
    return heightClassID < mNumHeightMapping ? mHeights[heightClassID] : 0.0f;
}

uint32_t NavMeshContainer::getMaxHeightClassID() const {
    VESK_ASSERT_COND(mNumHeightMapping > 0, "mNumHeightMapping > 0", "Container uninitialized");
    return mNumHeightMapping > 0 ? mNumHeightMapping - 1 : 0;
}

// The result points into mCharacters and can go stale when that vector changes. If a name occurs
// twice, the first entry wins.
CharacterInfo const* NavMeshContainer::findCharacter(BasicString<char> const& name) const {
    for (CharacterInfo const& character : mCharacters) {
        if (character.mName == name) {
            return &character;
        }
    }
    return nullptr;
}

CharacterInfo const* NavMeshContainer::findCharacter(int64_t userID) const {
    for (CharacterInfo const& character : mCharacters) {
        if (character.mUserID == userID) {
            return &character;
        }
    }
    return nullptr;
}

SurfaceType const* NavMeshContainer::findSurfaceType(BasicString<char> const& name) const {
    for (SurfaceType const& surfaceType : mSurfaceTypes) {
        if (surfaceType.mName == name) {
            return &surfaceType;
        }
    }
    return nullptr;
}

// The pointer can go stale when addMissingSurfaceTypes appends to the vector, so look the type up
// again afterwards.
SurfaceType const* NavMeshContainer::findSurfaceType(uint16_t id) const {
    for (SurfaceType const& surfaceType : mSurfaceTypes) {
        if (surfaceType.mID == id) {
            return &surfaceType;
        }
    }
    return nullptr;
}

// Asked for class 2, this returns characters whose own maximum is class 0, 1 or 2 and leaves out
// those with 3. The pointers refer to the entries in mCharacters, not to copies.
Vector<CharacterInfo const*> NavMeshContainer::getCharactersByHeightClassID(uint32_t heightClassID) const {
    Vector<CharacterInfo const*> result(allocatorOf(*this));
    for (CharacterInfo const& character : mCharacters) {
        if (character.mMaxHeightClassID <= heightClassID) {
            result.push_back(&character);
        }
    }
    return result;
}

// Adds a named entry for each surface type ID that nodes use but the list lacks. Each such node
// contributes its ID, so the IDs are sorted and stripped of repeats: 7, 3, 7 becomes 3, 7 and
// yields two entries. A second call finds them and adds nothing.
void NavMeshContainer::addMissingSurfaceTypes() {
    Vector<uint16_t> missing(allocatorOf(*this));
    for (NavMeshSector const* sector : mSectors) {
        if (sector == nullptr) {
            continue;
        }
        for (uint32_t i = 0; i < sector->getNumNodes(); ++i) {
            uint16_t id = sector->getNode(i).mSurfaceTypeID;
            if (findSurfaceType(id) == nullptr) {
                missing.push_back(id);
            }
        }
    }
    std::sort(missing.begin(), missing.end());
    missing.erase(std::unique(missing.begin(), missing.end()), missing.end());
    for (uint16_t id : missing) {
        // The fixed text takes 25 characters and a 16-bit ID at most 5, so 48 leaves room for the
        // terminating null.
        char name[48];
        std::snprintf(name, sizeof(name), "__::unnamed_surfacetype__%d", static_cast<int>(id));
        mSurfaceTypes.push_back(SurfaceType(name, id));
    }
}

float NavMeshContainer::getMaxSectorSize() const { return mLayout != nullptr ? mLayout->getSectorSize() : 0.0f; }

AABB2D<float> NavMeshContainer::getFullBoundingBox() const {
    return mLayout != nullptr ? mLayout->getFullBoundingBox() : AABB2D<float>(Vec2<float>(), Vec2<float>());
}

AABB3D<float> NavMeshContainer::getBoundingBox() const {
    bool first = true;
    AABB3D<float> box{Vec3<float>(), Vec3<float>()};
    for (NavMeshSector const* sector : mSectors) {
        if (sector == nullptr) {
            continue;
        }
        AABB3D<float> const& bounds = sector->getBoundingBox();
        // The first loaded sector replaces the starting box instead of being merged with it:
        // merging bounds of 10 to 20 with a box at 0 would give 0 to 20.
        if (first) {
            box = bounds;
            first = false;
            continue;
        }
        for (uint32_t axis = 0; axis < 3; ++axis) {
            axisComponent(box.mMin, axis) = std::min(axisComponent(box.mMin, axis), axisComponent(bounds.mMin, axis));
            axisComponent(box.mMax, axis) = std::max(axisComponent(box.mMax, axis), axisComponent(bounds.mMax, axis));
        }
    }
    return box;
}

uint32_t NavMeshContainer::getNumNodes() const {
    uint32_t count = 0;
    for (NavMeshSector const* sector : mSectors) {
        count += sector != nullptr ? sector->getNumNodes() : 0;
    }
    return count;
}

// An estimate from element counts, not reserved capacity. Each view counts 16 bytes per sector
// slot, the size of an MD5 digest: two views over 100 sectors add 2 * (sizeof(View) + 1600).
// Listeners and the high-level graph are not included.
uint32_t NavMeshContainer::getMemoryUsage() const {
    uint32_t bytes = static_cast<uint32_t>(sizeof(NavMeshContainer));
    bytes += static_cast<uint32_t>(mViews.size()) * (static_cast<uint32_t>(sizeof(View)) + 16 * mNumSectors);
    bytes += static_cast<uint32_t>(mSurfaceTypes.size() * sizeof(SurfaceType));
    bytes += static_cast<uint32_t>(mCharacters.size() * sizeof(CharacterInfo));
    bytes += 4 * mNumHeightMapping;
    for (NavMeshSector const* sector : mSectors) {
        bytes += sector != nullptr ? sector->getMemoryUsage() : 0;
    }
    return bytes;
}

uint32_t NavMeshContainer::getMemoryUsage(uint32_t sectorID) const {
    VESK_ASSERT_COND(sectorID < mNumSectors, "sectorID < mNumSectors", "Invalid sectorid");
    if (sectorID >= mNumSectors || mSectors[sectorID] == nullptr) {
        return 0;
    }
    return mSectors[sectorID]->getMemoryUsage();
}

// --- sector table -----------------------------------------------------------------------------

void NavMeshContainer::reportSectorOutOfRange() {
    VESK_ASSERT_COND(false, "sectorID < mNumSectors", "SectorID out of range");
}

bool NavMeshContainer::isSectorLoaded(uint32_t sectorID) const {
    VESK_ASSERT_COND(sectorID < mNumSectors, "sectorID < mNumSectors", "sectorID out of range");
    return sectorID < mNumSectors && mSectors[sectorID] != nullptr;
}

// Stores the sector and its unique ID together, so that the current view matches the table. A
// refused call changes nothing. The sector previously in the slot is not deleted here; a caller
// replacing one has to keep hold of it. The graph is not told either: HighLevelGraph::addSector
// comes after this, as it fetches the sector from the table.
void NavMeshContainer::setSector(uint32_t sectorID, NavMeshSector* sector) {
    VESK_ASSERT_COND(sectorID < mNumSectors, "sectorID < mNumSectors", "SectorID out of range");
    if (sectorID >= mNumSectors) {
        return;
    }
    VESK_ASSERT_COND(sector == nullptr || sector->getID() == sectorID, "(sector == NULL) || (sector->getID() == sectorID)",
                     "sector has wrong sector id");
    if (sector != nullptr && sector->getID() != sectorID) {
        return;
    }
    VESK_ASSERT_COND(mCurrViewID != INVALID_VIEWID, "mCurrViewID != INVALID_VIEWID", "No view set");
    if (mCurrViewID == INVALID_VIEWID) {
        return;
    }
    mSectors[sectorID] = sector;
    mViews[mCurrViewID].mSectorIDs[sectorID] = sector != nullptr ? sector->getUniqueID() : Common::Crypto::MD5Sum();
}

// Works on an empty table only, so a new size needs deleteAllSectors first; otherwise the call
// leaves the table as it is.
void NavMeshContainer::createSectorArray(uint32_t count) {
    VESK_ASSERT_COND(mSectors.empty() && mNumSectors == 0, "mSectors == NULL", "There is already a sector array");
    if (!mSectors.empty() || mNumSectors != 0) {
        return;
    }
    mSectors.resize(count, nullptr);
    mNumSectors = count;
}

// Afterwards the table has no slots, so createSectorArray must run before sectors can be set
// again. The graph keeps its own table, which follows when its init() runs.
void NavMeshContainer::deleteAllSectors() {
    for (NavMeshSector*& sector : mSectors) {
        delete sector;
        sector = nullptr;
    }
    mSectors.clear();
    mNumSectors = 0;
}

// --- spatial queries --------------------------------------------------------------------------

GlobalNodeID NavMeshContainer::searchNode(Vec3<float> const& point) const {
    if (mLayout == nullptr) {
        return GlobalNodeID::INVALID_NODEID;
    }
    Vec2<float> const ground = getGroundPoint(point);
    uint32_t const sectorID = mLayout->getSectorID(ground);
    if (sectorID < mNumSectors && mSectors[sectorID] != nullptr) {
        uint32_t const node = mSectors[sectorID]->searchNode(point);
        if (node != NavMeshSector::INVALID_NODE_INDEX) {
            return GlobalNodeID(sectorID, node);
        }
    }
    // A point within the tolerance of its sector's border may have its node across it, in
    // any sector the tolerance reaches, the diagonal ones included.
    if (!nearOtherSector(ground, sectorID)) {
        return GlobalNodeID::INVALID_NODEID;
    }
    return searchNodeAcross(point, ground, sectorID);
}

// Apart, so that the frame of its lookups is not set up for every search.
__attribute__((noinline)) GlobalNodeID NavMeshContainer::searchNodeAcross(Vec3<float> const& point,
                                                                          Vec2<float> const& ground,
                                                                          uint32_t sectorID) const {
    // Sides first, then corners: a point near one border only finds its node in the first
    // two or four lookups.
    float const tolerance = getPointTolerance(point);
    Vec2<float> const offsets[8] = {Vec2<float>(-tolerance, 0.0f),       Vec2<float>(tolerance, 0.0f),
                                    Vec2<float>(0.0f, -tolerance),       Vec2<float>(0.0f, tolerance),
                                    Vec2<float>(-tolerance, -tolerance), Vec2<float>(tolerance, -tolerance),
                                    Vec2<float>(-tolerance, tolerance),  Vec2<float>(tolerance, tolerance)};
    // The loop makes eight tries, so eight entries suffice. The list avoids searching a sector
    // twice: near the left border the offsets (-tolerance, 0) and (-tolerance, -tolerance) often
    // fall into the same one.
    uint32_t tried[8];
    uint32_t numTried = 0;
    for (Vec2<float> const& offset : offsets) {
        uint32_t const neighbour = mLayout->getSectorID(ground + offset);
        if (neighbour == sectorID || neighbour >= mNumSectors || mSectors[neighbour] == nullptr ||
            std::find(tried, tried + numTried, neighbour) != tried + numTried) {
            continue;
        }
        tried[numTried++] = neighbour;
        uint32_t const node = mSectors[neighbour]->searchNode(point);
        if (node != NavMeshSector::INVALID_NODE_INDEX) {
            return GlobalNodeID(neighbour, node);
        }
    }
    return GlobalNodeID::INVALID_NODEID;
}

namespace {

/// Twice the point tolerance at a ground point: the plane coordinates are the ground
/// coordinates, in some order and sign.
// The point tolerance at plane coordinates (x, y): 2^-20, about ten float steps of the
// coordinates (a float carries 24 bits).
float toleranceAt(float x, float y) {
    // At (100, -2048) the larger magnitude gives 2048 / 2^20, about 0.002. Magnitudes below 1
    // count as 1, so the tolerance does not shrink to nothing at the origin.
    return std::max(1.0f, std::max(std::fabs(x), std::fabs(y))) * (1.0f / static_cast<float>(1 << 20));
}

float twiceTheTolerance(Vec2<float> const& ground) { return 2.0f * toleranceAt(ground.mX, ground.mY); }

}  // namespace

bool NavMeshContainer::nearOtherSector(Vec2<float> const& ground, uint32_t sectorID) const {
    // Twice the tolerance, and the rounding of the cell arithmetic on top: the layout finds
    // a point's cell by a division, its cells' corners by a product and a sum, and near the
    // origin of a layout that lies far from it those differ by more than the tolerance of a
    // point there. A point with a NaN or infinite coordinate lies in no cell and, failing
    // the comparisons below, near none.
    if (sectorID < mNumSectors) {
        float const reach = twiceTheTolerance(ground) + mCellSlack;
        // The cell of a loaded sector is at hand; the layout works it out with divisions.
        NavMeshSector const* sector = mSectors[sectorID];
        SectorGridInfo const cell = sector != nullptr ? sector->getGridInfo() : mLayout->getSectorGridInfo(sectorID);
        // Near means less than reach inside at least one of the four sides. For a cell from 0 to
        // 100 and a reach of 0.01, x = 50 is clear of the borders while x = 99.995 is near.
        return !(ground.mX >= cell.mMinX + reach && ground.mX <= cell.mMinX + cell.mEdgeLength - reach &&
                 ground.mY >= cell.mMinY + reach && ground.mY <= cell.mMinY + cell.mEdgeLength - reach);
    }
    // The point has no cell in the table here, but it may still lie just outside the layout,
    // within tolerance of a sector at its edge.
    AABB2D<float> const& box = mLayoutReach;
    return ground.mX >= box.mMin.mX && ground.mX <= box.mMax.mX && ground.mY >= box.mMin.mY && ground.mY <= box.mMax.mY;
}

// Has to be called again whenever mLayout changes, or the search would go by the old bounds.
void NavMeshContainer::noteLayout() {
    if (mLayout == nullptr) {
        // A minimum above the maximum makes a box that holds no point: x cannot be at least 1 and
        // at most -1 at once.
        mLayoutReach = AABB2D<float>(Vec2<float>(1.0f, 1.0f), Vec2<float>(-1.0f, -1.0f));
        mCellSlack = 0.0f;
        return;
    }
    // The layout's cells are found by truncation toward zero, so a point less than a cell
    // below its corner still lands in its first row or column.
    AABB2D<float> const box = mLayout->getFullBoundingBox();
    float const cellSize = mLayout->getSectorSize();
    Vec2<float> const low(box.mMin.mX - cellSize, box.mMin.mY - cellSize);
    float const farthest = std::max(std::max(std::fabs(low.mX), std::fabs(low.mY)),
                                    std::max(std::fabs(box.mMax.mX), std::fabs(box.mMax.mY)));
    // The cell arithmetic rounds a few times at the magnitude of the layout's coordinates:
    // twice the tolerance there is 16 float steps of them.
    mCellSlack = twiceTheTolerance(Vec2<float>(farthest, farthest));
    // A point outside the box grown by twice the tolerance of its farthest corner, and the
    // slack, lies beyond its own tolerance and the slack of every cell (a point within r of
    // the box lies no farther from the origin than the box's farthest corner plus r).
    float const reach = 3.0f * mCellSlack;
    // Example: a square box from 0 to 400 with cells of 100 gives low = -100 and farthest = 400, a
    // slack of 800 / 2^20, about 0.00076, and a stored box from about -100.0023 to 400.0023.
    mLayoutReach = AABB2D<float>(low - Vec2<float>(reach, reach), box.mMax + Vec2<float>(reach, reach));
}

float NavMeshContainer::getPointTolerance(Vec3<float> const& point) const {
    return toleranceAt(mXAxis.dot(point), mYAxis.dot(point));
}

// Replaces the point's coordinate along the up axis and keeps the other two; if no node is found
// the point stays as it was.
bool NavMeshContainer::setToGroundHeight(Vec3<float>& point) const {
    GlobalNodeID id = searchNode(point);
    if (!id.isValid()) {
        return false;
    }
    // The slot needs no null check: the search returns valid IDs from loaded sectors only.
    NavMeshSector const* sector = mSectors[id.getSectorID()];
    // A node found by the search has corners: the point test refuses nodes without.
    uint32_t const nodeIndex = id.getNodeIndex();
    uint32_t const axis = getMainAxis();
    // A flat node has one height throughout, so the vertex of its first edge is enough; otherwise
    // the ground is computed at the point.
    if (sector->isNodeFlat(nodeIndex)) {
        // Every moving entity asks this every frame: the terraced mesh's nodes in one load.
        axisComponent(point, axis) = axisComponent(sector->getVertex(sector->getNode(nodeIndex).mEdges[0].mVertexID), axis);
        return true;
    }
    float const ground = sector->getGroundCoordinate(point, nodeIndex);
    axisComponent(point, axis) = ground;
    return true;
}

// The caller names the node, so no search is made; height is written only when the result is true.
bool NavMeshContainer::getGroundHeight(Vec3<float> const& point, GlobalNodeID id, float& height) const {
    NavMeshSector const* sector = findLoadedSector(id);
    if (sector == nullptr) {
        return false;
    }
    height = sector->getGroundHeight(point, id.getNodeIndex());
    return true;
}

bool NavMeshContainer::intersect(Common::Geom::Ray3D<GlobalNodeID, float>& ray) const {
    // Cleared first, because the return value is read from this ID and a leftover from an earlier
    // query would count as a hit.
    ray.mID = GlobalNodeID::INVALID_NODEID;
    if (mLayout == nullptr || mNumSectors == 0) {
        return false;
    }
    Common::SharedPtr<Common::Memory::Allocator> allocator = allocatorOf(*this);
    uint32_t* sectorIDs = allocateArray<uint32_t>(allocator.get(), mNumSectors);
    uint32_t count = mLayout->getSectorsOnLine(sectorIDs, getGroundPoint(ray.mStart), getGroundPoint(ray.mEnd));
    Common::Geom::Ray3D<unsigned int, float> sectorRay(ray.mStart, ray.mEnd, NavMeshSector::INVALID_NODE_INDEX);
    sectorRay.mFraction = ray.mFraction;
    // The first sector with a hit ends the loop, so getting the nearest hit depends on
    // getSectorsOnLine listing sectors from the ray's start onwards.
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t sectorID = sectorIDs[i];
        if (sectorID < mNumSectors && mSectors[sectorID] != nullptr && mSectors[sectorID]->intersectSector(sectorRay)) {
            ray.mID = GlobalNodeID(sectorID, sectorRay.mID);
            ray.mFraction = sectorRay.mFraction;
            // Leaves the loop rather than the method, so that the array is still freed.
            break;
        }
    }
    allocator->free(sectorIDs);
    return ray.mID.isValid();
}

// A sector that is not loaded counts as the caller's mistake here and asserts, whereas
// isPointNearNode just answers false. A node index out of range gives false without an assertion.
bool NavMeshContainer::isPointInsideNode(Vec3<float> const& point, GlobalNodeID id) const {
    NavMeshSector const* sector =
        id.getSectorID() < mNumSectors ? mSectors[id.getSectorID()] : nullptr;
    VESK_ASSERT_COND(sector != nullptr, "sector != NULL", "Invalid nodeIndex");
    if (sector == nullptr || id.getNodeIndex() >= sector->getNumNodes()) {
        return false;
    }
    return sector->isPointInsideNode(point, id.getNodeIndex());
}

bool NavMeshContainer::isPointNearNode(Vec3<float> const& point, GlobalNodeID id) const {
    NavMeshSector const* sector = findLoadedSector(id);
    return sector != nullptr && sector->isPointNearNode(point, id.getNodeIndex());
}

// An ID marked invalid is refused silently, since it names no node; the other refusals log their
// reason.
bool NavMeshContainer::isValidNodeID(GlobalNodeID id) const {
    if (!id.isValid()) {
        return false;
    }
    Common::Debug::LogReporter* log = Common::Library::getLogReporter();
    uint32_t sectorID = id.getSectorID();
    if (sectorID >= mNumSectors) {
        // The 64-bit cast lets an empty table print a maximum of -1 rather than 4294967295.
        VESK_LOG(log, Common::Debug::LT_MESSAGE,
                 "SectorID out of range: " << sectorID << " (max: " << static_cast<int64_t>(mNumSectors) - 1 << ")");
        return false;
    }
    NavMeshSector const* sector = mSectors[sectorID];
    if (sector == nullptr) {
        VESK_LOG(log, Common::Debug::LT_MESSAGE, "SectorID " << sectorID << " invalid - no sector loaded");
        return false;
    }
    if (id.getNodeIndex() < sector->getNumNodes()) {
        return true;
    }
    VESK_LOG(log, Common::Debug::LT_MESSAGE,
             "SectorNodeID out of range: " << id.getNodeIndex() << " (max: " << sector->getNumNodes()
                                           << ") in sector: " << sectorID);
    return false;
}

// Does not stop at the first bad edge, so the log shows the others too. A missing sector is no
// error by itself, but an edge leading into one is, so a partly loaded map can fail.
bool NavMeshContainer::validateNavMesh() const {
    Common::Debug::LogReporter* log = Common::Library::getLogReporter();
    bool valid = true;
    for (uint32_t sectorID = 0; sectorID < mNumSectors; ++sectorID) {
        NavMeshSector const* sector = mSectors[sectorID];
        if (sector == nullptr) {
            VESK_LOG(log, Common::Debug::LT_MESSAGE, "No sector loaded at id: " << sectorID);
            continue;
        }
        VESK_LOG(log, Common::Debug::LT_MESSAGE, "Verify sector id: " << sectorID);
        for (uint32_t n = 0; n < sector->getNumNodes(); ++n) {
            NavMeshNode const& node = sector->getNode(n);
            for (uint32_t e = 0; e < node.mNumEdges; ++e) {
                NodeEdge const& edge = node.mEdges[e];
                if (edge.mNeighbour.isValid() && !isValidNodeID(edge.mNeighbour)) {
                    valid = false;
                }
                if (edge.mVertexID >= sector->getNumVertices()) {
                    VESK_LOG(log, Common::Debug::LT_MESSAGE,
                             "VertexID out of range: " << edge.mVertexID << " (max: "
                                                       << static_cast<int64_t>(sector->getNumVertices()) - 1 << ")");
                    valid = false;
                }
            }
        }
    }
    return valid;
}

uint32_t NavMeshContainer::getConnectedComponentID(GlobalNodeID id) const {
    // Ids that name no node, and nodes outside the graph, are unlabelled rather than errors:
    // callers ask before they know whether both ends of a search exist.
    NavMeshNode const* node = findNode(id);
    if (node == nullptr) {
        return UNLABELLED_COMPONENT;
    }
    GlobalNodeID component = node->mComponentID;
    SectorGraph const* graph = mHighLevelGraph->getSectorGraph(component.getSectorID());
    // The sector graph is checked here because getHighNode asserts when it is missing.
    if (!component.isValid() || graph == nullptr) {
        return UNLABELLED_COMPONENT;
    }
    HighLevelNode const* highNode = mHighLevelGraph->getHighNode(component);
    return highNode != nullptr ? static_cast<uint32_t>(highNode->mGlobalComponentID) : UNLABELLED_COMPONENT;
}

// Compares labels from the last update. Two unlabelled nodes compare equal and give false, so
// false does not prove that a path exists; one labelled and one unlabelled node give true.
bool NavMeshContainer::isNotConnected(GlobalNodeID a, GlobalNodeID b) const {
    return getConnectedComponentID(a) != getConnectedComponentID(b);
}

// --- listeners --------------------------------------------------------------------------------

void NavMeshContainer::addSectorListener(SectorEvent event, SectorListenerFunc function, void* userData) {
    mListeners[event].push_back(SectorListener{function, userData});
}

// Both function and user data must match, and one entry goes per call, so a pair added twice needs
// two removals. The return directly after the erase matters, as the iterator is no longer valid.
bool NavMeshContainer::removeSectorListener(SectorEvent event, SectorListenerFunc function, void* userData) {
    Common::Container::List<SectorListener>& list = mListeners[event];
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->mFunction == function && it->mUserData == userData) {
            list.erase(it);
            return true;
        }
    }
    return false;
}

// Calls the listeners in the order they were added. A listener must not remove itself from this
// event during the call, since the loop still stands on its entry.
void NavMeshContainer::notify(SectorEvent event, uint32_t sectorID) {
    for (SectorListener const& listener : mListeners[event]) {
        listener.mFunction(listener.mUserData, this, sectorID);
    }
}

}  // namespace Map
}  // namespace VESK

/*
 * Turns a search configuration and a mesh into surface cost tables, one table pointer per height
 * class, and the jump and fall heights that all known agents manage. The constructor runs
 * compileTables, which gives the classes below the lowest one a known state fits in a default
 * table and the classes from there up a table of the highest factors. Classes with the same table
 * hold the same pointer in one unbroken run, and deleteTables relies on this to free each table
 * once.
 */
#include <vesk/common/debug/assert.h>
#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/map/navmesh/navmeshsector.h>
#include <vesk/map/path/compiledsearchconfig.h>
#include <vesk/map/path/searchconfig.h>


#include <algorithm>
#include <cfloat>

namespace VESK {
namespace Map {
namespace Path {

// --- surface cost table --------------------------------------------------------------------

CompiledSearchConfig::SurfaceCostTable::SurfaceCostTable(float missingFactor)
    : mEntries(MapMemoryPool::getLowAllocThreadSafeAllocator()),
      mDirect(MapMemoryPool::getLowAllocThreadSafeAllocator()),
      mMissingFactor(missingFactor) {}

// Keeps mEntries sorted by id with one entry per id; the binary searches and makeDirect's use of
// back() depend on it.
void CompiledSearchConfig::SurfaceCostTable::setFactor(uint16_t surfaceTypeID, float factor) {
    auto position = std::lower_bound(mEntries.begin(), mEntries.end(), surfaceTypeID,
                                     [](Entry const& entry, uint16_t id) { return entry.mSurfaceTypeID < id; });
    if (position != mEntries.end() && position->mSurfaceTypeID == surfaceTypeID) {
        position->mFactor = factor;
    } else {
        // Inserting at the lower bound keeps the order: with ids 2 and 7 held, id 5 goes in before
        // 7.
        mEntries.insert(position, Entry{surfaceTypeID, factor});
    }
}

// Spreads the entries into an array indexed by id, so it must run after the last setFactor. Ids 1
// and 4 give five slots, with 0, 2 and 3 at mMissingFactor.
void CompiledSearchConfig::SurfaceCostTable::makeDirect() {
    mDirect.clear();
    // The last entry has the highest id, so this check bounds the array's size.
    if (mEntries.empty() || mEntries.back().mSurfaceTypeID >= MAX_DIRECT_ID) {
        return;
    }
    mDirect.assign(mEntries.back().mSurfaceTypeID + 1u, mMissingFactor);
    for (Entry const& entry : mEntries) {
        mDirect[entry.mSurfaceTypeID] = entry.mFactor;
    }
}

// Searches mEntries, not mDirect, so it also answers when makeDirect left the array empty.
float CompiledSearchConfig::SurfaceCostTable::findFactor(uint16_t surfaceTypeID) const {
    auto position = std::lower_bound(mEntries.begin(), mEntries.end(), surfaceTypeID,
                                     [](Entry const& entry, uint16_t id) { return entry.mSurfaceTypeID < id; });
    return position != mEntries.end() && position->mSurfaceTypeID == surfaceTypeID ? position->mFactor
                                                                                    : mMissingFactor;
}

// --- compilation -----------------------------------------------------------------------------

namespace {

/// The weight the searches take: `weight` as set, or for the automatic one, the coarse
/// mesh's when a loaded sector holds a node that follows its corners, else 1.
float resolveHeuristicWeight(NavMeshContainer const& navMesh, float weight) {
    if (weight != SearchConfig::AUTOMATIC_HEURISTIC_WEIGHT) {
        return weight;
    }
    for (uint32_t sectorID = 0; sectorID < navMesh.getNumSectors(); ++sectorID) {
        NavMeshSector const* sector = navMesh.getSector(sectorID);
        // The first such sector settles the weight; sectors that are not loaded have no say.
        if (sector != nullptr && sector->hasCornerHeights()) {
            return SearchConfig::COARSE_MESH_HEURISTIC_WEIGHT;
        }
    }
    return 1.0f;
}

}  // namespace

// navMesh must not be null, as the weight is resolved from it right here. The heights start at
// FLT_MAX so that std::min can lower them, and stay there when the mesh knows no agent.
CompiledSearchConfig::CompiledSearchConfig(NavMeshContainer const* navMesh, SearchConfig const& config)
    : mCharacters(config.getCharacters()),
      mSurfaceCostTables(MapMemoryPool::getLowAllocThreadSafeAllocator()),
      mSmallestJumpHeight(FLT_MAX),
      mSmallestFallHeight(FLT_MAX),
      mLowestHeightClass(0),
      mNavMesh(navMesh),
      mStraightPaths(config.getStraightPaths()),
      mStraightPathClearance(config.getStraightPathClearance()),
      mHeuristicWeight(resolveHeuristicWeight(*navMesh, config.getHeuristicWeight())) {
    // The destructor does not run for a constructor that throws, so the tables made so far are
    // freed here.
    try {
        compileTables();
    } catch (...) {
        deleteTables();
        throw;
    }
}

CompiledSearchConfig::~CompiledSearchConfig() { deleteTables(); }

void CompiledSearchConfig::deleteTables() {
    // Neighbouring classes share tables: delete each run of equal pointers once.
    SurfaceCostTable* previous = nullptr;
    for (SurfaceCostTable* table : mSurfaceCostTables) {
        if (table != previous) {
            delete table;
            previous = table;
        }
    }
    // With the pointers gone, a second call finds nothing to delete.
    mSurfaceCostTables.clear();
}

void CompiledSearchConfig::compileTables() {
    uint32_t numClasses = mNavMesh->getMaxHeightClassID() + 1;
    // The lowest class a known state fits in; classes from there up are passable.
    uint32_t lowestHeightClass = numClasses;
    bool anyKnown = false;
    for (MultiStateCharacter const& character : mCharacters) {
        // The agent manages a step when its most capable known state does.
        float jumpHeight = 0.0f;
        float fallHeight = 0.0f;
        bool known = false;
        for (CharacterConfig const& state : character.getStates()) {
            CharacterInfo const* info = mNavMesh->findCharacter(state.getName());
            if (info != nullptr) {
                // Maximum over an agent's states, then minimum over agents: states jumping 0.5 and
                // 1.0 beside an agent jumping 0.8 give 0.8.
                jumpHeight = std::max(jumpHeight, info->mJumpHeight);
                fallHeight = std::max(fallHeight, info->mFallHeight);
                lowestHeightClass = std::min(lowestHeightClass, info->mMaxHeightClassID);
                known = true;
            }
        }
        // An agent the mesh does not know cannot limit the steps (it would lower them to 0).
        if (known) {
            anyKnown = true;
            mSmallestJumpHeight = std::min(mSmallestJumpHeight, jumpHeight);
            mSmallestFallHeight = std::min(mSmallestFallHeight, fallHeight);
        }
    }

    mSurfaceCostTables.reserve(numClasses);  // so that filling it cannot fail
    // FLT_MAX makes a class impassable; when the mesh knows no state, a plain 1 keeps every class
    // open instead.
    SurfaceCostTable* defaultTable = createSurfaceCostTable(anyKnown ? FLT_MAX : 1.0f);
    mSurfaceCostTables.resize(numClasses, defaultTable);
    if (lowestHeightClass >= numClasses) {
        return;
    }
    mLowestHeightClass = lowestHeightClass;
    if (lowestHeightClass == 0) {
        // No class is left impassable.
        mSurfaceCostTables.assign(numClasses, nullptr);
        // The nulls are in place before this delete, so if createPassableTable throws,
        // deleteTables does not free the table again.
        delete defaultTable;
    }
    SurfaceCostTable* passable = createPassableTable();
    // With four classes and a lowest class of 2, classes 0 and 1 keep the default table and 2 and
    // 3 get this one.
    std::fill(mSurfaceCostTables.begin() + lowestHeightClass, mSurfaceCostTables.end(), passable);
}

// Takes the highest factor of any state for each surface, but at least 1: states at 0.5 and 3 give
// 3, a lone 0.5 gives 1. Surface ids the mesh does not list get the highest default factor.
CompiledSearchConfig::SurfaceCostTable* CompiledSearchConfig::createPassableTable() const {
    // Every state counts here, also those the mesh does not know by name.
    float missingFactor = 1.0f;
    for (MultiStateCharacter const& character : mCharacters) {
        for (CharacterConfig const& state : character.getStates()) {
            missingFactor = std::max(missingFactor, state.getDefaultFactor());
        }
    }
    SurfaceCostTable* table = new SurfaceCostTable(missingFactor);
    try {
        for (SurfaceType const& surfaceType : mNavMesh->getSurfaceTypes()) {
            float factor = 1.0f;
            for (MultiStateCharacter const& character : mCharacters) {
                for (CharacterConfig const& state : character.getStates()) {
                    factor = std::max(factor, state.getSurfaceCostFactor(surfaceType.mName));
                }
            }
            table->setFactor(surfaceType.mID, factor);
        }
        table->makeDirect();
    } catch (...) {
        // No member holds the table yet, so deleteTables could not free it.
        delete table;
        throw;
    }
    return table;
}

CompiledSearchConfig::SurfaceCostTable* CompiledSearchConfig::createSurfaceCostTable(float value) const {
    SurfaceCostTable* table = new SurfaceCostTable(value);
    try {
        for (SurfaceType const& surfaceType : mNavMesh->getSurfaceTypes()) {
            table->setFactor(surfaceType.mID, value);
        }
        table->makeDirect();
    } catch (...) {
        delete table;
        throw;
    }
    return table;
}

// Raises the assertion on each call; if execution goes on after it, the node costs FLT_MAX, like
// an impassable one.
float CompiledSearchConfig::reportMissingNode(GlobalNodeID node) {
    VESK_ASSERT_COND(false, "sector != NULL", "Invalid nodeIndex: " << node);
    return FLT_MAX;
}

}  // namespace Path
}  // namespace Map
}  // namespace VESK

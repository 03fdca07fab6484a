/*
 * Gathers the characters and options of a path search and compiles them against one navmesh. Each
 * addCharacter form appends a MultiStateCharacter, so compile sees a single kind of entry, in the
 * order of the calls.
 */
#include <vesk/common/debug/assert.h>
#include <vesk/map/path/compiledsearchconfig.h>
#include <vesk/map/path/searchconfig.h>

#include <new>

namespace VESK {
namespace Map {
namespace Path {

SearchConfig::SearchConfig()
    : mCharacters(MapMemoryPool::getLowAllocThreadSafeAllocator()), mStraightPaths(false), mStraightPathClearance(0.0f),
      mHeuristicWeight(1.0f) {}

SearchConfig::~SearchConfig() {}

void SearchConfig::addCharacter(MultiStateCharacter const& character) { mCharacters.push_back(character); }

void SearchConfig::addCharacter(CharacterConfig const& character) {
    mCharacters.push_back(MultiStateCharacter(character));
}

void SearchConfig::addCharacter(Common::BasicString<char> const& name) {
    mCharacters.push_back(MultiStateCharacter(CharacterConfig(name)));
}

CompiledSearchConfigPtr SearchConfig::compile(NavMeshContainer const* navMesh) const {
    VESK_ASSERT(navMesh, "Cannot compile a search configuration without a navmesh");
    if (navMesh == nullptr) {
        // Callers must test for an empty pointer: it reports a missing navmesh as well as a lack
        // of memory.
        return CompiledSearchConfigPtr();
    }
    // Stays null when the configuration's own allocation or constructor throws, and deleting null
    // does nothing.
    CompiledSearchConfig* compiled = nullptr;
    try {
        compiled = new CompiledSearchConfig(navMesh, *this);
        return CompiledSearchConfigPtr(compiled);
    } catch (std::bad_alloc&) {
        // Either the configuration or the pointer's counter found no memory.
        delete compiled;
        return CompiledSearchConfigPtr();
    }
}

}  // namespace Path
}  // namespace Map
}  // namespace VESK

#ifndef VESK_MAP_PATH_MULTISTATECHARACTER_H
#define VESK_MAP_PATH_MULTISTATECHARACTER_H

#include <vesk/common/container/vector.h>
#include <vesk/map/api.h>
#include <vesk/map/mapmemorypool.h>
#include <vesk/map/path/characterconfig.h>

namespace VESK {
namespace Map {
namespace Path {

/// The states one agent can take (standing, crouching ...), each a CharacterConfig. The
/// agent can take a step when its most capable state can: a search uses the largest step
/// heights of the states and, per surface, the largest factor any state gives it.
///
/// A plain value: copies are deep. Lives in the map allocator. One thread at a time.
class VESKMAP_API MultiStateCharacter : public MapMemoryManaged {
public:
    /// No states.
    MultiStateCharacter();
    /// One state, a copy of `character`.
    explicit MultiStateCharacter(CharacterConfig const& character);
    ~MultiStateCharacter() override;

    /// Appends a copy of `character` as a further state.
    void addCharacter(CharacterConfig const& character);
    Common::Container::Vector<CharacterConfig> const& getStates() const { return mStates; }

private:
    Common::Container::Vector<CharacterConfig> mStates;
};

}  // namespace Path
}  // namespace Map
}  // namespace VESK

#endif

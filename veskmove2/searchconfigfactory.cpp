/*
 * Merges the search configurations of a group's members into one and compiles it for the
 * navigation mesh of the running Movement. The result carries the characters of all members that
 * have a configuration, and the stricter choice wherever a single value must serve the group.
 */
#include <vesk/common/debug/assert.h>
#include <vesk/map/path/compiledsearchconfig.h>
#include <vesk/map/path/searchconfig.h>
#include <vesk/veskmove2/entityinfo.h>
#include <vesk/veskmove2/entitymanager.h>
#include <vesk/veskmove2/movement.h>
#include <vesk/veskmove2/searchconfigfactory.h>

#include <algorithm>

namespace VESK {
namespace VeskMove2 {

using Map::Path::CompiledSearchConfigPtr;
using Map::Path::MultiStateCharacter;

SearchConfigFactory::SearchConfigFactory() = default;

SearchConfigFactory::~SearchConfigFactory() = default;

CompiledSearchConfigPtr SearchConfigFactory::getSearchConfig(
    unsigned int, Common::Container::Vector<unsigned int> const& memberEntityIDs) {
    Movement* core = Movement::getInstance();
    bool const started = core != nullptr && core->getNavMesh() != nullptr;
    VESK_ASSERT_COND(started, "Movement::getInstance() != NULL",
                     "Make a call to VESK::VeskMove2::Interface::initMovement(...) first !");
    // Without a Movement or its mesh there is nothing to compile against, so the result is a null
    // pointer.
    if (!started) {
        return CompiledSearchConfigPtr();
    }
    Map::Path::SearchConfig joined;
    for (unsigned int id : memberEntityIDs) {
        EntityInfo* entity = core->getEntityManager()->getEntity(static_cast<int>(id));
        VESK_ASSERT_COND(entity != nullptr, "entity != NULL", "invalid entityID");
        // A member that is unknown or has no configuration adds nothing; the others are still
        // merged.
        if (entity == nullptr || entity->mSearchConfig.isNull()) {
            continue;
        }
        for (MultiStateCharacter const& character : entity->mSearchConfig->getCharacters()) {
            joined.addCharacter(character);
        }
        // A group follows straight paths when one of its members does,
        joined.setStraightPaths(joined.getStraightPaths() || entity->mSearchConfig->getStraightPaths());
        // and keeps as far off corners as the most careful member.
        joined.setStraightPathClearance(
            std::max(joined.getStraightPathClearance(), entity->mSearchConfig->getStraightPathClearance()));
    }
    // Clearances of 0.3 and 0.8 have become 0.8 by now. An empty group, or one whose members were
    // all skipped, compiles a default configuration instead of returning null.
    return joined.compile(core->getNavMesh());
}

}  // namespace VeskMove2
}  // namespace VESK

#ifndef VESK_VESKMOVE2_SEARCHCONFIGFACTORY_H
#define VESK_VESKMOVE2_SEARCHCONFIGFACTORY_H

#include <vesk/common/container/vector.h>
#include <vesk/common/memory/memorymanaged.h>
#include <vesk/common/memory/sharedptr.h>
#include <vesk/map/path/compiledsearchconfigptr.h>
#include <vesk/veskmove2/api.h>

namespace VESK {
namespace VeskMove2 {

/// Makes the compiled search configuration of a group of entities (a formation): the
/// group's leader asks it with its own entity ID and its members' IDs in ascending order
/// and plans the group's paths with the answer.
///
/// The default joins the members' configurations: every character that each member's
/// compiled configuration (EntityInfo::mSearchConfig) was compiled from, member by member
/// in the order given, compiled anew for the movement core's mesh, so the group goes only
/// where every member can. A host derives from it and overrides getSearchConfig for other
/// rules, and hands its factory to a formation or group in a SearchConfigFactoryPtr.
///
/// Made from any allocator; the holders of a SearchConfigFactoryPtr share it. Used on the
/// host's thread only.
class VESKMOVE2_API SearchConfigFactory : public Common::Memory::MemoryManaged {
public:
    SearchConfigFactory();
    ~SearchConfigFactory() override;

    SearchConfigFactory(SearchConfigFactory const&) = delete;
    SearchConfigFactory& operator=(SearchConfigFactory const&) = delete;

    /// The configuration of group `groupID` (the leader's entity ID; the default does not
    /// use it) with the members `memberEntityIDs`. The default: the characters of each
    /// member's configuration in order (a member whose configuration is still empty adds
    /// none), compiled for the core's mesh, with straight paths when any member's has them;
    /// an empty list compiles an empty configuration.
    /// An ID the registry does not hold raises the assertion "entity != NULL" / "invalid
    /// entityID" and adds nothing. Without a movement core with a mesh: the assertion
    /// "Movement::getInstance() != NULL" / "Make a call to
    /// VESK::VeskMove2::Interface::initMovement(...) first !" and an empty pointer; an empty
    /// pointer also when memory runs out.
    virtual Map::Path::CompiledSearchConfigPtr getSearchConfig(
        unsigned int groupID, Common::Container::Vector<unsigned int> const& memberEntityIDs);
};

/// How factories are shared between the movement core, formations and groups.
typedef Common::SharedPtr<SearchConfigFactory, Common::SimpleReferenceCount, Common::StandartObjectPolicy>
    SearchConfigFactoryPtr;

}  // namespace VeskMove2
}  // namespace VESK

#endif

#ifndef VESK_COMMON_DEBUGGER_OBJECTGROUP_H
#define VESK_COMMON_DEBUGGER_OBJECTGROUP_H

#include <vesk/common/api.h>
#include <vesk/common/debugger/nodemaps.h>
#include <vesk/common/memory/memorymanaged.h>
#include <vesk/common/utility/basicstring.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace Debugger {

class BreakpointInstance;
class ClientInfo;
class Module;
class ObjectInstance;
class ObjectType;

/// A folder of a module's object tree that a debugging client sees: it holds object types and
/// further groups.
///
///     ObjectGroup* units = module->createObjectGroup("Units");        // a root group
///     ObjectGroup* tanks = units->registerSubObjectGroup("Tanks");     // null: asserted
///     ObjectType* tank = tanks->createObjectType("Tank");              // then declare, attach
///
/// Root groups are owned by their module, sub-groups and object types by their group; each is
/// made from its owner's allocator and deleted with it (a group's sub-groups first, then its
/// types). No message tells the client of a group's removal. The ID is the group's slot in the
/// module's table of groups (one numbering for the whole module, from 0, the last freed first).
///
/// Threads: registerSubObjectGroup, createObjectType and destroyObjectType hold the server lock
/// for their whole run and announce from inside it; the lookups take no lock.
///
/// Failures are assertions (source `common/debugger/objectgroup`), texts with each operation.
class VESKCOMMON_API ObjectGroup : public Memory::MemoryManaged {
public:
    /// The ID of a group that has none yet.
    static constexpr uint32_t INVALID_OBJECT_GROUP_ID = 0xFFFFFFFFu;

    /// A group `name` ([in], copied) under `parent` ([in], null for a root group) of `module`
    /// ([in]). Made by Module::createObjectGroup and registerSubObjectGroup only.
    ObjectGroup(BasicString<char> const& name, ObjectGroup* parent, Module* module);
    /// Deletes the sub-groups, then the object types, freeing each one's ID in the module.
    ~ObjectGroup() override;

    ObjectGroup(ObjectGroup const&) = delete;
    ObjectGroup& operator=(ObjectGroup const&) = delete;

    /// A new sub-group `name` ([in], copied), announced at once when this group has a client.
    /// Null for a name already used by a sub-group of this group ("Tried to register new
    /// subGroup that has the same name (<name>) as an already known subGroup within ObjectGroup
    /// (<group>)").
    ObjectGroup* registerSubObjectGroup(BasicString<char> const& name);
    /// A new, unattached object type `name` ([in], copied); nothing is announced until it is
    /// attached. Null for a name already used by a type of this group ("Tried to add a new
    /// ObjectType (<name>) that has the same name as an already known ObjectType within
    /// ObjectGroup (<group>)").
    ObjectType* createObjectType(BasicString<char> const& name);
    /// Deletes this group's type `id` with its breakpoints, instances (and their history
    /// entries) and variables (an attached type tells the client of its removal once). False,
    /// without an assertion, when this group has no type of that ID.
    bool destroyObjectType(uint32_t id);

    /// The direct sub-group `id`; null with "Tried to get unknown subGroup (<id>) from
    /// ObjectGroup (<group>)" when there is none.
    ObjectGroup* getSubGroup(uint32_t id) const;
    /// The direct sub-group `name` ([in]); null with "Tried to get unknown subGroup (<name>) from
    /// ObjectGroup (<group>)" when there is none.
    ObjectGroup* getSubGroup(BasicString<char> const& name) const;
    /// This group's type `name` ([in]) into `out` ([out]): true; false without an assertion
    /// when unknown, `out` unchanged.
    bool getObjectType(ObjectType*& out, BasicString<char> const& name) const;

    /// A breakpoint of a type below this group holds now.
    bool isBreakpointHolding() const;
    /// A group above holds, this one holds, this module holds or any breakpoint of the server
    /// holds.
    bool isBreakpointActivated() const;

    BasicString<char> const& getName() const { return mName; }
    uint32_t getID() const { return mID; }
    /// Null for a root group.
    ObjectGroup* getParent() const { return mParent; }
    Module* getModule() const { return mModule; }

    // ---- used inside the debugger ----

    /// Makes a group `name` under `parent` (null: root) of `module` from `allocator`, gives it
    /// the next group ID of the module and enters name and ID in `names` (the owner's map).
    static ObjectGroup* make(BasicString<char> const& name, ObjectGroup* parent, Module* module,
                             SharedPtr<Memory::Allocator> const& allocator, NodeNameMap& names);
    /// Sets the ID once: "Tried to set ObjectGroupID for second time", "Tried to set
    /// ObjectGroupID with INVALID_OBJECT_GROUP_ID"; the ID is kept.
    void setID(uint32_t id);
    /// Checks a type of this group that has just been attached ("Tried to attach an ObjectType
    /// (<type>) that hasn't its attached flag set", "Tried to attach ObjectType (<type>) that
    /// isn't created within ObjectGroup (<group>)"; both go on) and announces it when the group
    /// has a client.
    void attachObjectType(ObjectType* type);
    /// A breakpoint `breakpoint` of `type` (a type of this group) holds `instance`: marks the
    /// group and passes the hold up. False when a breakpoint below holds already ("Another
    /// BreakpointInstance is already holding (NOT holding additional BreakpointInstances)") or
    /// the level above refused ("Can't hold on Breakpoint because parent ObjectGroup found
    /// error", "Can't hold on Breakpoint because module found error").
    bool holdBreakpointFromType(ObjectType* type, BreakpointInstance* breakpoint, ObjectInstance* instance);
    /// As holdBreakpointFromType, for a hold that comes from the sub-group `subGroup`.
    bool holdBreakpointFromSubGroup(ObjectGroup* subGroup, BreakpointInstance* breakpoint, ObjectInstance* instance);
    /// Announces the group to `client` ([in]), then its attached types (with their attached
    /// instances) in ID order, then its sub-groups in ID order. A group that cannot be sent hides
    /// everything below it ("Couldn't send (late)bound message to client").
    void connectClient(ClientInfo* client);
    /// Forgets the client here and below (sub-groups, then attached types); nothing is sent.
    void disconnectClient();
    /// The client the group has been announced to; null when none.
    ClientInfo* getClient() const { return mClientConnected; }

private:
    bool holdFrom(uint32_t& marker, uint32_t id, BreakpointInstance* breakpoint, ObjectInstance* instance);

    BasicString<char> const mName;
    uint32_t mID;
    ObjectGroup* mParent;
    Module* mModule;
    NodeIDMap<ObjectGroup> mSubGroups;
    NodeIDMap<ObjectType> mObjectTypeList;
    NodeNameMap mObjectTypeNames;
    NodeNameMap mSubGroupNames;
    uint32_t mHoldingObjectTypeID;
    uint32_t mHoldingSubGroupID;
    ClientInfo* mClientConnected;
};

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK

#endif

/*
 * Implements one node of a module's tree, which owns sub-groups and object types and finds them by
 * ID or by name. Each child is listed in the module's registry as well as in its group's own maps,
 * so adding and removing have to keep these in step. Client connections travel down the tree, from
 * a group to its attached types and sub-groups. Breakpoint holds travel up, from a type through
 * its groups to the module, and leave a marker in each group on the way.
 */
#include "debugger/idsetter.h"
#include "debugger/messageids.h"
#include "debugger/servermessage.h"
#include "debugger/treenode.h"

#include <vesk/common/debug/assert.h>
#include <vesk/common/debugger/clientinfo.h>
#include <vesk/common/debugger/module.h>
#include <vesk/common/debugger/objectgroup.h>
#include <vesk/common/debugger/objecttype.h>
#include <vesk/common/debugger/server.h>
#include <vesk/common/memory/checkednew.h>

#include <mutex>

namespace VESK {
namespace Common {
namespace Debugger {

// The ID stays invalid until make hands the new group the one it was entered under. A null parent
// makes this a root group.
ObjectGroup::ObjectGroup(BasicString<char> const& name, ObjectGroup* parent, Module* module)
    : mName(name),
      mID(INVALID_OBJECT_GROUP_ID),
      mParent(parent),
      mModule(module),
      mSubGroups(NodeIDMap<ObjectGroup>::allocator_type(getAllocatorOrTemp())),
      mObjectTypeList(NodeIDMap<ObjectType>::allocator_type(getAllocatorOrTemp())),
      mObjectTypeNames(NodeNameMap::allocator_type(getAllocatorOrTemp())),
      mSubGroupNames(NodeNameMap::allocator_type(getAllocatorOrTemp())),
      mHoldingObjectTypeID(ObjectType::INVALID_OBJECT_TYPE_ID),
      mHoldingSubGroupID(INVALID_OBJECT_GROUP_ID),
      mClientConnected(nullptr) {}

// Clears the children out of the module's registries too, so mModule and those registries must
// still exist when a group is destroyed. The destructor does not take the tree lock itself, unlike
// the methods that add or remove a child.
ObjectGroup::~ObjectGroup() {
    deleteTreeNodes(mModule->mObjectGroups, mSubGroups);
    mSubGroupNames.clear();
    deleteTreeNodes(mModule->mObjectTypes, mObjectTypeList);
    mObjectTypeNames.clear();
}

// Creates a group and enters it in the module's registry and in `names`, the name map of whoever
// will own it: for a sub-group that is the parent's mSubGroupNames. There is no check for
// duplicates here, so the caller has to make it first, as registerSubObjectGroup does.
ObjectGroup* ObjectGroup::make(BasicString<char> const& name, ObjectGroup* parent, Module* module,
                               SharedPtr<Memory::Allocator> const& allocator, NodeNameMap& names) {
    ObjectGroup* group = Memory::checkedNew(new (allocator) ObjectGroup(name, parent, module));
    return enterTreeNode(
        module->mObjectGroups, group,
        [&](uint32_t id) {
            if (parent != nullptr) {
                enterNamedNode(names, parent->mSubGroups, name, id, group);
            } else {
                // A root group has no parent whose mSubGroups could list it, so only the name is
                // entered. An existing entry of the same name would be overwritten.
                names[name] = id;
            }
        },
        [](ObjectGroup* made, uint32_t id) { made->setID(id); });
}

void ObjectGroup::setID(uint32_t id) {
    setNodeIDOnce(mID, id, "Tried to set ObjectGroupID for second time",
                  "Tried to set ObjectGroupID with INVALID_OBJECT_GROUP_ID");
}

ObjectGroup* ObjectGroup::registerSubObjectGroup(BasicString<char> const& name) {
    std::lock_guard<Threading::Mutex> tree(mModule->treeLock());
    if (mSubGroupNames.find(name) != mSubGroupNames.end()) {
        VESK_ASSERT_ALWAYS("Tried to register new subGroup that has the same name ("
                           << name.getCString() << ") as an already known subGroup within ObjectGroup ("
                           << mName.getCString() << ")");
        return nullptr;
    }
    ObjectGroup* group = make(name, this, mModule, getAllocatorOrTemp(), mSubGroupNames);
    // A connected client has already been told of the existing tree, so a group added later has to
    // be announced at once. This comes after make because the announcement carries the group's ID.
    if (mClientConnected != nullptr) {
        group->connectClient(mClientConnected);
    }
    return group;
}

// Returns null for a name already taken in this group. No client is told of the new type here,
// even if one is connected; that happens in attachObjectType.
ObjectType* ObjectGroup::createObjectType(BasicString<char> const& name) {
    std::lock_guard<Threading::Mutex> tree(mModule->treeLock());
    if (mObjectTypeNames.find(name) != mObjectTypeNames.end()) {
        VESK_ASSERT_ALWAYS("Tried to add a new ObjectType ("
                           << name.getCString() << ") that has the same name as an already known ObjectType within ObjectGroup ("
                           << mName.getCString() << ")");
        return nullptr;
    }
    ObjectType* type = Memory::checkedNew(new (getAllocatorOrTemp()) ObjectType(name, this));
    return enterTreeNode(
        mModule->mObjectTypes, type,
        [&](uint32_t id) { enterNamedNode(mObjectTypeNames, mObjectTypeList, name, id, type); },
        [](ObjectType* made, uint32_t id) { made->setID(id); });
}

// Returns false for an unknown ID, without an assertion.
bool ObjectGroup::destroyObjectType(uint32_t id) {
    std::lock_guard<Threading::Mutex> tree(mModule->treeLock());
    auto found = mObjectTypeList.find(id);
    if (found == mObjectTypeList.end()) {
        return false;
    }
    ObjectType* type = found->second;
    // The name is erased while the type still exists, since the key is read from it. The delete
    // comes last, when neither this group's maps nor the module's registry lead to the type any
    // more.
    mObjectTypeNames.erase(type->getName());
    mObjectTypeList.erase(found);
    mModule->mObjectTypes.remove(id);
    delete type;
    return true;
}

ObjectGroup* ObjectGroup::getSubGroup(uint32_t id) const {
    auto found = mSubGroups.find(id);
    if (found == mSubGroups.end()) {
        VESK_ASSERT_ALWAYS("Tried to get unknown subGroup (" << id << ") from ObjectGroup (" << mName.getCString()
                                                             << ")");
        return nullptr;
    }
    return found->second;
}

// Resolves the name to an ID and then looks that up, so the tree's pointers are kept in one map
// only.
ObjectGroup* ObjectGroup::getSubGroup(BasicString<char> const& name) const {
    auto found = mSubGroupNames.find(name);
    if (found == mSubGroupNames.end()) {
        VESK_ASSERT_ALWAYS("Tried to get unknown subGroup (" << name.getCString() << ") from ObjectGroup ("
                                                             << mName.getCString() << ")");
        return nullptr;
    }
    return getSubGroup(found->second);
}

// Unlike the getSubGroup lookups, this reports an unknown name only by returning false, and `out`
// is then left untouched.
bool ObjectGroup::getObjectType(ObjectType*& out, BasicString<char> const& name) const {
    auto found = mObjectTypeNames.find(name);
    if (found == mObjectTypeNames.end()) {
        return false;
    }
    auto type = mObjectTypeList.find(found->second);
    if (type == mObjectTypeList.end()) {
        return false;
    }
    out = type->second;
    return true;
}

bool ObjectGroup::isBreakpointHolding() const {
    return mHoldingObjectTypeID != ObjectType::INVALID_OBJECT_TYPE_ID || mHoldingSubGroupID != INVALID_OBJECT_GROUP_ID;
}

// True if this group, one of its ancestors or the module is holding. As a hold marks the ancestors
// too, it also shows in siblings: if group A below root R holds, R has A's ID in
// mHoldingSubGroupID, and a second group B below R gets true through its parent.
bool ObjectGroup::isBreakpointActivated() const {
    return (mParent != nullptr && mParent->isBreakpointActivated()) || isBreakpointHolding() ||
           mModule->isBreakpointActivated();
}

void ObjectGroup::attachObjectType(ObjectType* type) {
    VESK_ASSERT_COND(type->isAttached(), "obj->isAttached()",
                     "Tried to attach an ObjectType (" << type->getName().getCString()
                                                       << ") that hasn't its attached flag set");
    VESK_ASSERT_COND(mObjectTypeList.find(type->getID()) != mObjectTypeList.end(),
                     "mObjectTypeList.exists(obj->getID())",
                     "Tried to attach ObjectType (" << type->getName().getCString()
                                                    << ") that isn't created within ObjectGroup ("
                                                    << mName.getCString() << ")");
    // Without a client nothing is sent now; connectClient picks up attached types when one
    // arrives.
    if (mClientConnected != nullptr) {
        type->connectClient(mClientConnected);
    }
}

// Marks this group as holding for `id` and passes the request up, level by level, until the root
// group calls the module. For type 5 in group 3 below root 1, group 3 notes type 5, the root notes
// sub-group 3, and the module is given the root. `marker` refers to one of the two mHolding
// members. A group that is already holding refuses a second hold.
bool ObjectGroup::holdFrom(uint32_t& marker, uint32_t id, BreakpointInstance* breakpoint, ObjectInstance* instance) {
    if (isBreakpointHolding()) {
        VESK_ASSERT_ALWAYS("Another BreakpointInstance is already holding (NOT holding additional BreakpointInstances)");
        return false;
    }
    // Set before the call upwards, so that isBreakpointHolding is true while the hold is being
    // handled.
    marker = id;
    bool held;
    if (mParent != nullptr) {
        held = mParent->holdBreakpointFromSubGroup(this, breakpoint, instance);
        VESK_ASSERT_COND(held, "", "Can't hold on Breakpoint because parent ObjectGroup found error");
    } else {
        held = mModule->holdBreakpoint(instance, this, breakpoint);
        VESK_ASSERT_COND(held, "", "Can't hold on Breakpoint because module found error");
    }
    // Cleared whether or not the hold succeeded. The invalid IDs that isBreakpointHolding compares
    // with have to equal INVALID_NODE_ID, or the group would go on counting as holding.
    marker = INVALID_NODE_ID;
    return held;
}

bool ObjectGroup::holdBreakpointFromType(ObjectType* type, BreakpointInstance* breakpoint, ObjectInstance* instance) {
    return holdFrom(mHoldingObjectTypeID, type->getID(), breakpoint, instance);
}

bool ObjectGroup::holdBreakpointFromSubGroup(ObjectGroup* subGroup, BreakpointInstance* breakpoint,
                                             ObjectInstance* instance) {
    return holdFrom(mHoldingSubGroupID, subGroup->getID(), breakpoint, instance);
}

// Records the client and announces this group, then its attached types, then its sub-groups. The
// group goes first so that the parent ID in a sub-group's message names a group that has already
// been announced.
void ObjectGroup::connectClient(ClientInfo* client) {
    // The texts name an ObjectType here too: clients and tools match them as they are.
    reportNewerClient("ObjectType", mClientConnected, client);
    mClientConnected = client;
    bool const sent = sendModuleMessage(*mModule, getAllocatorOrTemp(), [this](Network::Message::MessageBuilder& b) {
        b.write(static_cast<unsigned int>(MessageIDs::objectGroupRegistration));
        b.write(static_cast<unsigned int>(mModule->getModuleID()));
        b.write(mName);
        b.write(static_cast<unsigned int>(mID));
        // The invalid ID in place of a parent's tells the client that this is a root group.
        b.write(static_cast<unsigned int>(mParent == nullptr ? INVALID_OBJECT_GROUP_ID : mParent->getID()));
    });
    // If the group could not be announced, the walk stops, and nothing below it is announced
    // either.
    if (!sent) {
        VESK_ASSERT_ALWAYS("Couldn't send (late)bound message to client");
        return;
    }
    for (auto it = mObjectTypeList.begin(); it != mObjectTypeList.end(); ++it) {
        // Types not yet attached are skipped; attachObjectType connects them later through the
        // client recorded above.
        if (it->second->isAttached()) {
            it->second->connectClient(client);
        }
    }
    for (auto it = mSubGroups.begin(); it != mSubGroups.end(); ++it) {
        it->second->connectClient(client);
    }
}

// Forgets the client here and in the whole subtree. It builds no message itself, and it visits
// only attached types, the same ones that connectClient reaches.
void ObjectGroup::disconnectClient() {
    reportNoClientToForget(mClientConnected);
    mClientConnected = nullptr;
    for (auto it = mSubGroups.begin(); it != mSubGroups.end(); ++it) {
        it->second->disconnectClient();
    }
    for (auto it = mObjectTypeList.begin(); it != mObjectTypeList.end(); ++it) {
        if (it->second->isAttached()) {
            it->second->disconnectClient();
        }
    }
}

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK

#ifndef VESK_COMMON_DEBUGGER_OBJECTTYPE_H
#define VESK_COMMON_DEBUGGER_OBJECTTYPE_H

#include <vesk/common/api.h>
#include <vesk/common/container/list.h>
#include <vesk/common/debugger/nodemaps.h>
#include <vesk/common/memory/memorymanaged.h>
#include <vesk/common/network/message/streamids.h>
#include <vesk/common/utility/basicstring.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace Debugger {

class BreakpointInstance;
class ClientInfo;
class Module;
class ObjectGroup;
class ObjectInstance;
class VariableType;

/// A kind of object of the host that a debugging client sees: the variables each of its
/// instances exposes, the breakpoints placed in the host's code for it, and a 128-bit unique ID
/// of the host's choosing by which a client may recognise it across sessions.
///
///     ObjectType* tank = group->createObjectType("Tank");
///     tank->registerVariableType(Network::Message::STREAM_TYPE_UINT32, "hp", true);   // variables first,
///     tank->registerBreakpointInstance("Attack", "hit", &storedNames);    // then breakpoints
///     tank->setUniqueID(1, 2, 3, 4);
///     tank->attach();                                  // visible to a client from now on
///     ObjectInstance* t1 = tank->createObjectInstance("T1");  // bind its variables, attach
///     ...
///     tank->destroyObjectInstance(t1->getID());
///
/// Made by its group from the group's allocator and owned by it. The type owns its breakpoints,
/// variable types and instances (all from its allocator) and deletes them, in that order, with
/// itself; an attached type tells a connected client of its removal once, its instances go
/// without messages. IDs of every kind are slots of the module's tables (one numbering per kind
/// for the whole module, from 0, the last freed first): the same variable ID names the variable
/// in every instance of the type.
///
/// A call in the wrong state (declaring after attach, making instances before it) asserts and
/// still acts; what was declared after the type's announcement is not announced again.
///
/// Threads: the operations that declare, make, attach or destroy hold the server lock for their
/// whole run and announce from inside it; the lookups take no lock.
///
/// Failures are assertions (source `common/debugger/objecttype`), texts with each operation.
class VESKCOMMON_API ObjectType : public Memory::MemoryManaged {
public:
    /// The ID of a type that has none yet.
    static constexpr uint32_t INVALID_OBJECT_TYPE_ID = 0xFFFFFFFFu;
    typedef Container::List<BasicString<char>> NameList;

    /// A type `name` ([in], copied) of `group` ([in], the owner). Made by createObjectType only.
    ObjectType(BasicString<char> const& name, ObjectGroup* group);
    /// Tells a connected client of the removal of an attached type, then deletes the
    /// breakpoints, the instances with their history entries and the variable types, freeing
    /// their IDs.
    ~ObjectType() override;

    ObjectType(ObjectType const&) = delete;
    ObjectType& operator=(ObjectType const&) = delete;

    /// Declares the variable `name` ([in], copied) of the value encoding `code`; `readOnly`: the
    /// client may not write it. False for a name the type has ("Tired to registered already
    /// known VariableType (<name>) within objectType (<type>)") and for a code without a variable
    /// class (the factory asserts; no ID is taken). After attach it asserts "Tried to register
    /// new VariableType to already attached ObjectType" and declares all the same.
    bool registerVariableType(Network::Message::StreamIDs code, BasicString<char> const& name, bool readOnly);
    /// Declares a breakpoint `name` ([in], copied, not required to be unique) of the module's
    /// breakpoint type `breakpointTypeName` ([in]); `storedVariables` ([in], may be null, copied)
    /// names variables of this type, declared before, whose values each history entry keeps.
    /// Null for an unknown breakpoint type ("Tired to register Breakpoint (<name>) that has an
    /// unknown BreakpointType (<breakpoint type>) within object (<type>)", after the module's own
    /// assertion) or an unknown stored variable ("Tried to create new BreakpointInstance (<name>)
    /// with a storeVariable (<variable>) that isn't known within this ObjectType (<type>)").
    /// After attach it asserts "Tried to register new BreakpointInstance to already attached
    /// ObjectType" and declares all the same.
    BreakpointInstance* registerBreakpointInstance(BasicString<char> const& breakpointTypeName,
                                                   BasicString<char> const& name, NameList const* storedVariables);
    /// Stores the unique ID words in this order (all 0 until set). After attach it asserts
    /// "Tried to set uniqueID to attached ObjectType" and stores them without a new announcement.
    void setUniqueID(unsigned int a, unsigned int b, unsigned int c, unsigned int d);
    /// The unique ID words into `a` to `d` ([out]).
    void getUniqueID(unsigned int& a, unsigned int& b, unsigned int& c, unsigned int& d) const;
    /// Closes the declaration and announces the type, with its attached instances, to the
    /// group's client. A second call asserts "Tried to attach an ObjectType (<type>) second
    /// time" and goes on.
    void attach();
    bool isAttached() const { return mIsAttached; }

    /// A new, unattached instance `name` ([in], copied; not required to be unique). Before
    /// attach it asserts "Tried to register new ObjectInstance to unattached ObjectType" and
    /// makes it all the same.
    ObjectInstance* createObjectInstance(BasicString<char> const& name);
    /// Deletes this type's instance `id`, first telling a connected client of the removal when
    /// the instance is attached. False with "Tried to remove an unknown ObjectInstance (id:
    /// <id>) from ObjectType (<type>)" when the type has no such instance.
    bool destroyObjectInstance(uint32_t id);

    /// The ID of variable `name` ([in]) into `out` ([out]); false without an assertion when
    /// unknown.
    bool getVarID(uint32_t& out, BasicString<char> const& name) const;
    /// The type has a variable of ID `id`.
    bool existsVariable(uint32_t id) const;
    /// The breakpoint named `name` ([in]) with the lowest ID into `out` ([out]); false when none.
    bool getBreakpoint(BreakpointInstance*& out, BasicString<char> const& name) const;

    /// One of this type's breakpoints holds now.
    bool isBreakpointHolding() const;
    /// This type holds, or its group is activated (ObjectGroup::isBreakpointActivated).
    bool isBreakpointActivated() const;

    BasicString<char> const& getName() const { return mName; }
    uint32_t getID() const { return mID; }
    ObjectGroup* getGroup() const { return mGroup; }

    // ---- used inside the debugger ----

    /// Sets the ID once: "Tried to set ObjectTypeID for second time", "Tried to set ObjectTypeID
    /// with INVALID_OBJECT_TYPE_ID"; the ID is kept.
    void setID(uint32_t id);
    /// The variable type `name` ([in]) into `out` ([out]); false with "Tried to get unknown
    /// VariableType (<name>) within objectType (<type>)" when unknown.
    bool getVariableType(BasicString<char> const& name, VariableType*& out) const;
    /// The number of declared variables.
    uint32_t getVariableCount() const { return static_cast<uint32_t>(mVariableList.size()); }
    /// The variables by ID and by name are as many.
    bool variableTablesAgree() const { return mVariableList.size() == mVarNamesToVarIDs.size(); }
    /// Checks an instance of this type that has just been attached ("Tried to attach
    /// ObjectInstance to unattached ObjectType", "Tried to attach ObjectInstance (<instance>) to
    /// ObjectType (<type>) that has no attach flag set to true"; both go on) and announces it
    /// when the type has a client.
    void attachObjectInstance(ObjectInstance* instance);
    /// The breakpoint `breakpoint` of this type holds `instance`: marks the type and passes the
    /// hold to the group. False when another breakpoint of the type holds ("Another
    /// BreakpointInstance is already holding (NOT holding additional BreakpointInstances)") or a
    /// level above refused.
    bool holdBreakpoint(ObjectInstance* instance, BreakpointInstance* breakpoint);
    /// Announces the type to `client` ([in]) and then each attached instance in ID order.
    void connectClient(ClientInfo* client);
    /// Forgets the client: active breakpoints go inactive and lose their condition, the attached
    /// instances forget it too. Nothing is sent.
    void disconnectClient();
    /// Sends the type's registration to the module's client (true without one). False with
    /// "Couldn't send (late)bound message to client" when it cannot be sent.
    bool sendRegister();
    /// Sends the type's removal to the module's client (true without one). False with
    /// "Couldn't unregister message to client" when it cannot be sent.
    bool sendUnregister();
    /// Sends the removal of `instance` ([in]) to the module's client, when there is one.
    void reportUnregistrationObjectInstance(ObjectInstance* instance);
    Module* getModule() const;
    /// The client the type has been announced to; null when none.
    ClientInfo* getClient() const { return mClientConnected; }

private:
    /// Sends the removal `messageID` of the node `id` to the module's client (true without one);
    /// a refused send raises `refusalText` and answers false.
    bool sendRemoval(uint32_t messageID, uint32_t id, char const* refusalText);

    BasicString<char> const mName;
    uint32_t mID;
    ObjectGroup* mGroup;
    unsigned int mUniqueID[4];
    NodeIDMap<BreakpointInstance> mBreakpoints;
    NodeIDMap<VariableType> mVariableList;
    NodeIDMap<ObjectInstance> mObjectInstances;
    NodeNameMap mVarNamesToVarIDs;
    uint32_t mHoldingBreakpointID;
    bool mIsAttached;
    ClientInfo* mClientConnected;
};

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK

#endif

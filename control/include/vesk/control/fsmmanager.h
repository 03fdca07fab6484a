#ifndef VESK_CONTROL_FSMMANAGER_H
#define VESK_CONTROL_FSMMANAGER_H

#include <vesk/common/container/idvector.h>
#include <vesk/common/container/stringlookup.h>
#include <vesk/common/container/vector.h>
#include <vesk/common/memory/sharedptr.h>
#include <vesk/common/platform/time.h>
#include <vesk/common/reflection/function/functiondeclarationmanager.h>
#include <vesk/common/singleton.h>
#include <vesk/common/threading/spinlock.h>
#include <vesk/common/utility/basicstring.h>
#include <vesk/control/api.h>
#include <vesk/control/fsmids.h>
#include <vesk/control/iterator.h>
#include <vesk/control/memory/fsmvarid.h>

namespace VESK {
namespace Control {

class FSM;
class FSMInstance;
class FSMSet;
class FSMManager;

}  // namespace Control

namespace Common {
extern template class Singleton<Control::FSMManager>;
}  // namespace Common

namespace Control {

/// The host's way to the loaded behaviour logic: the FSM sets with their FSMs and events,
/// their name and ID lookups, the table of running FSM instances and the library-wide game
/// time. Made by Interface::initLibrary and destroyed by closeLibrary; reach it through
/// Interface::getFSMManager.
///
///     FSMManager* manager = Interface::getFSMManager();
///     FSMSetID set = manager->getFSMSetID("soldiers");
///     for (Iterator<FSMEventID> it = manager->getEventIterator(set); !it.reachedEnd(); ++it) { ... }
///     manager->update(gameTime);                 // once per frame
///
/// IDs: sets and FSMs are numbered in loading order, events per set; the invalid value of
/// each is all ones (`InvalidFSMSetID` and the others). Instances live in an ID table: a new
/// instance takes the most recently freed ID, or the next one.
///
/// Owns the set records, made from its allocator (the common library's global allocator).
///
/// Threads: name and ID lookups are plain reads of tables that change only while a set
/// loads. The instance table is guarded by a recursive spin lock, but update walks it
/// without the lock, so instances must not be created or removed on another thread during
/// update. The game time is atomic.
///
/// Lookups with an ID outside the tables never read past them: they answer the invalid ID,
/// an empty name or an empty iterator; the ones that are misuse raise an assertion first,
/// with the texts given below.
class VESKCONTROL_API FSMManager : public Common::Singleton<FSMManager> {
public:
    static FSMID const InvalidFSMID;
    static FSMInstanceID const InvalidFSMInstanceID;
    static FSMEventID const InvalidFSMEventID;
    static FSMSetID const InvalidFSMSetID;
    static FSMVarID const InvalidFSMVarID;

    /// An empty manager whose tables and objects come from `allocator`.
    explicit FSMManager(Common::SharedPtr<Common::Memory::Allocator> const& allocator);
    ~FSMManager() override;

    FSMManager(FSMManager const&) = delete;
    FSMManager& operator=(FSMManager const&) = delete;

    /// The ID of the set loaded as `name`; invalid when none is.
    FSMSetID getFSMSetID(Common::BasicString<char> const& name) const;
    /// The name of set `set`; empty when no set has the ID. An ID beyond the sets raises
    /// "mFSMSets.size() > GetIDWrapperValue(fsmSetID)" with "invalid fsmSetID: <ID>".
    Common::BasicString<char> getFSMSetName(FSMSetID set) const;
    /// The loaded sets by name.
    Iterator<FSMSetID> getFSMSetIterator() const;

    /// The FSM called `name` in set `set`; invalid when the set does not exist or has none.
    FSMID getFSMID(FSMSetID set, Common::BasicString<char> const& name) const;
    /// The FSMs of set `set` by name; empty for an unknown set.
    Iterator<FSMID> getFSMIterator(FSMSetID set) const;

    /// The event called `name` in set `set`; invalid when the set does not exist or has none.
    FSMEventID getEventID(FSMSetID set, Common::BasicString<char> const& name) const;
    /// The name of `event` in set `set`; empty when the set has no such event (no report).
    Common::BasicString<char> getEventName(FSMSetID set, FSMEventID event) const;
    /// The events of set `set` by name; empty for an unknown set.
    Iterator<FSMEventID> getEventIterator(FSMSetID set) const;

    /// The host functions that set `set` declares. The invalid set raises "fsmSetID !=
    /// FSMSetID()" with "invalid fsmSetID"; it and any unknown set answer an empty pointer.
    Common::SharedPtr<Common::Reflection::Function::FunctionDeclarationManager> const& getFunctionDeclarations(
        FSMSetID set) const;
    /// The declarations of set `set` by name; empty for an unknown set.
    Common::Reflection::Function::FunctionDeclarationManager::FunctionIterator getFunctionIterator(FSMSetID set) const;

    /// The FSM with ID `fsm`; null when the ID is not below the number of FSMs.
    FSM* getFSM(FSMID fsm) const;

    /// The instance in slot `instance`; null when the slot is free or beyond the table.
    /// Takes the instance lock.
    FSMInstance* getFSMInstance(FSMInstanceID instance);

    /// Sets the game time to `gameTime` (milliseconds, the host's clock) and walks the live
    /// instances in ascending ID order.
    void update(Common::Platform::MilliSeconds gameTime);
    /// Sets the game time without updating any instance.
    void setGametime(Common::Platform::MilliSeconds gameTime);
    /// The game time last set; 0 before the first.
    Common::Platform::MilliSeconds getGametime() const;

    /// Does nothing: a hook for a debugger that stops instances at breakpoints.
    void holdOnNextBreakpoint();

private:
    FSMSet const* findSet(FSMSetID set) const;

    Common::Container::StringLookUp<FSMSetID> mFSMSetIDs;
    Common::Container::Vector<FSM*> mFSMs;
    Common::Container::Vector<FSMSet*> mFSMSets;
    Common::Container::IDVector<FSMInstance*> mInstances;
    Common::Threading::SpinLock mInstanceLock;
    /// What getFunctionIterator walks for an unknown set.
    Common::SharedPtr<Common::Reflection::Function::FunctionDeclarationManager> mNoDeclarations;
};

}  // namespace Control
}  // namespace VESK

#endif

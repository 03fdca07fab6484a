#ifndef VESK_CONTROL_FSMMANAGER_H
#define VESK_CONTROL_FSMMANAGER_H

#include <vesk/common/container/idvector.h>
#include <vesk/common/container/stringlookup.h>
#include <vesk/common/container/vector.h>
#include <vesk/common/memory/sharedptr.h>
#include <vesk/common/platform/endian.h>
#include <vesk/common/platform/time.h>
#include <vesk/common/reflection/function/functiondeclarationmanager.h>
#include <vesk/common/singleton.h>
#include <vesk/common/threading/spinlock.h>
#include <vesk/common/utility/basicstring.h>
#include <vesk/common/reflection/datatype/datatypeid.h>
#include <vesk/common/reflection/function/cfunction.h>
#include <vesk/common/reflection/function/functionid.h>
#include <vesk/control/api.h>
#include <vesk/control/fsm/plainfunction.h>
#include <vesk/control/fsmids.h>
#include <vesk/control/iterator.h>
#include <vesk/control/memory/fsmvariableiterator.h>
#include <vesk/control/memory/fsmvarid.h>

namespace VESK {
namespace Common {
namespace IO {
class Stream;
}  // namespace IO
namespace Memory {
class MemoryStream;
}  // namespace Memory
namespace Serialize {
class SerializeStorage;
}  // namespace Serialize
}  // namespace Common

namespace Control {

class FSM;
class FSMFunctionRegistrar;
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
///     FSMSetID set = manager->loadFSMSet("soldiers.xml");   // through the host's file callback
///     FSMID guard = manager->getFSMID(set, "Guard");
///     manager->registerFunction(guard, "DistToPlayer", &distanceToPlayer);  // host functions
///     for (Iterator<FSMEventID> it = manager->getEventIterator(set); !it.reachedEnd(); ++it) { ... }
///     manager->update(gameTime);                 // once per frame
///
/// IDs: sets and FSMs are numbered in loading order (FSM IDs run on across sets), events per
/// set in the order the set's FSMs first declare them; the invalid value of each is all ones
/// (`InvalidFSMSetID` and the others). Instances live in an ID table: a new instance takes
/// the most recently freed ID, or the next one. Sets are never unloaded.
///
/// FSM set files are XML: root "fsmset" with "name" and "version" (1), a "functions"
/// element declaring the host functions the set may call, then one "fsm" element per FSM.
/// Every element's children are read in a fixed order, one at a time: a child of another
/// name ends its parent's list there.
///
/// Owns the set records and the FSMs, made from its allocator (the common library's global
/// allocator).
///
/// Threads: name and ID lookups are plain reads of tables that change only while a set
/// loads; loading and registering functions take no lock and must not overlap any other call
/// into the manager. The instance table is guarded by a recursive spin lock, but update
/// walks it without the lock, so instances must not be created or removed on another thread
/// during update. The game time is atomic.
/// A child process forked while other threads ran (the host's or the kit's) must not call
/// the kit between the fork and an exec: a lock one of those threads held at the fork (an
/// allocator's, a save's) stays held in the child for ever.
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
    /// Reports the instances still alive per FSM in one assertion ("FSMType: <name> has
    /// still: <count> instances." per line) and destroys them, then the FSMs and set records.
    ~FSMManager() override;

    FSMManager(FSMManager const&) = delete;
    FSMManager& operator=(FSMManager const&) = delete;

    /// Loads the FSM set file `fileName`, opened through the host's file callback, as the
    /// stream form does. An exception of the kit (the file cannot be opened, XML syntax,
    /// ...) raises "Failed to load fsm set '<fileName>' because of: <message>" and answers
    /// InvalidFSMSetID.
    FSMSetID loadFSMSet(Common::BasicString<char> const& fileName);
    /// Loads an FSM set from `stream` (in: read from its start to its end; stays the
    /// caller's, open) and answers its ID, the number of sets loaded before. Assertions
    /// (source file fsmsetloader; fsmsetbudget for the budgets, fsmloader for an FSM's
    /// content), after which:
    /// - root not named "fsmset": "Rootnode has to be a \"fsmset\" node. file: <stream's
    ///   name>", InvalidFSMSetID;
    /// - root without "name": the XML layer's required-tag report, InvalidFSMSetID;
    /// - "version" missing or 0: "imported file format version is too old. please install
    ///   the current version of veskControl Creator and reexport all config files"; 2 or
    ///   more: "imported file format version is too new. please install the current version
    ///   of veskControl library"; loading goes on;
    /// - the set would make more states or sub-FSM table entries than the load budgets allow
    ///   (see setStateBudget; by default derived from the document's elements): "Error in
    ///   parsing xml: fsmset <name> exceeds the state budget of <limit> states per load" or
    ///   "... exceeds the sub-FSM table budget of <limit> entries per load", InvalidFSMSetID;
    ///   checked after the version and before anything of the set is made, so the manager
    ///   stays as it was.
    /// From here the set's name maps to the new ID (a name loaded before is re-pointed) and
    /// the set record stays whatever follows:
    /// - "functions" missing, or a "function" without "name", "returntype" or "signature":
    ///   the required-tag report; the later declarations are not read, the FSMs are;
    /// - an unknown return or argument datatype, a "void" argument, a return type that
    ///   clashes with an existing declaration: reported, loading goes on;
    /// - an "fsm" without "name": the required-tag report, InvalidFSMSetID (the FSMs read
    ///   before stay);
    /// - "FSM has double declaration: <name>": the element is skipped;
    /// - an FSM whose content fails is dropped with its report; the next takes its ID.
    /// The XML parser's exceptions (null stream, short stream, syntax) and out of memory
    /// reach the caller; an FSM being read when one is thrown is dropped first.
    FSMSetID loadFSMSet(Common::IO::Stream* stream);

    /// The budget value that derives a load's budget from the set's document:
    /// BUDGET_PER_ELEMENT for each of its elements (the root and every element under it, at
    /// any depth, an included file's too; comments, text, attributes and white space count
    /// for nothing), at least MIN_DERIVED_BUDGET, at most MAX_DERIVED_BUDGET. The default of
    /// both budgets, so that what a load makes grows with what its file declares, not with
    /// the numbers a small file names, nor with padding.
    static constexpr uint32_t DERIVED_BUDGET = 0xFFFFFFFF;
    /// States and sub-FSM table entries a derived budget allows per element of the set. Once
    /// the set is loaded an entry takes 2 bytes as a slot of a sub-FSM table, about 28 as a
    /// slot of an exit table and up to about 160 as a variable merged from a sub-FSM; the
    /// file pays 4 bytes for the shortest element ("<a/>"), and for merged variables a
    /// declaration each and a reference per FSM that merges them. Measured, no set of up to
    /// 16 KiB took more than about 9 MiB to load (350 end states entered under 300 indexes),
    /// and none of 64 KiB more than about 36 MiB (1 000 variables merged by 200 FSMs).
    static constexpr uint32_t BUDGET_PER_ELEMENT = 64;
    /// Floor of a derived budget: seven FSMs each entering a sub-FSM under the highest index,
    /// 65534 (65 535 table slots and a memory map record each, and room for the sub-FSM's
    /// shape: 8 192 more entries each, up to 2 730 end states or 8 190 variables), so that
    /// the smallest set may use high indexes several times; eight FSMs doing so need a set of
    /// at least 8 192 elements. A slot takes two bytes, so that the floor holds about
    /// 1 MiB of slots.
    static constexpr uint32_t MIN_DERIVED_BUDGET = 7 * (65536 + 8192);
    /// Ceiling of a derived budget: however large the file, a load makes no more than this
    /// unless the host sets a fixed budget.
    static constexpr uint32_t MAX_DERIVED_BUDGET = 4000000;
    /// Default of the state budget: the states one load may make, over all FSMs of the set.
    static constexpr uint32_t DEFAULT_STATE_BUDGET = DERIVED_BUDGET;
    /// Default of the sub-FSM table budget: the sub-FSM table entries one load may make, over
    /// all FSMs of the set. An FSM's sub-FSM table has a slot per index up to the highest it
    /// uses; each sub-FSM entered adds an entry per end state of it to each of the three exit
    /// tables, and copies its memory's map (a record and an entry per variable, its own nested
    /// maps included), so that sparse indexes, sub-FSMs with many end states used often and
    /// long chains of sub-FSMs are what the budget bounds.
    static constexpr uint32_t DEFAULT_SUBFSM_TABLE_BUDGET = DERIVED_BUDGET;

    /// Sets the state budget of the loads that follow to `states`: a fixed number of states
    /// per load (0 refuses any set with a state), or DERIVED_BUDGET. Not while a load runs.
    void setStateBudget(uint32_t states) { mStateBudget = states; }
    uint32_t getStateBudget() const { return mStateBudget; }
    /// Sets the sub-FSM table budget of the loads that follow to `entries`: a fixed number of
    /// entries per load, or DERIVED_BUDGET. Not while a load runs.
    void setSubFSMTableBudget(uint32_t entries) { mSubFSMTableBudget = entries; }
    uint32_t getSubFSMTableBudget() const { return mSubFSMTableBudget; }

    /// The ID of the set loaded as `name`; invalid when none is.
    FSMSetID getFSMSetID(Common::BasicString<char> const& name) const;
    /// The set of FSM `fsm`. An ID beyond the FSMs raises "GetIDWrapperValue(fsmID) <
    /// mFSMs.size()" with "try to get FSMSetID of an invalid fsmID" and answers the invalid ID.
    FSMSetID getFSMSetID(FSMID fsm) const;
    /// The name of set `set`; empty when no set has the ID, also when a later load of the
    /// same name took the name over. An ID beyond the sets raises
    /// "mFSMSets.size() > GetIDWrapperValue(fsmSetID)" with "invalid fsmSetID: <ID>".
    Common::BasicString<char> getFSMSetName(FSMSetID set) const;
    /// The loaded sets by name.
    Iterator<FSMSetID> getFSMSetIterator() const;

    /// The FSM called `name` in set `set`; invalid when the set does not exist or has none.
    FSMID getFSMID(FSMSetID set, Common::BasicString<char> const& name) const;
    /// The FSMs of set `set` by name; empty for an unknown set.
    Iterator<FSMID> getFSMIterator(FSMSetID set) const;
    /// The name of FSM `fsm`. An unknown FSM raises "fsm" with "Cannot get the name for an
    /// invalid fsm id: <ID>" and answers an empty name.
    Common::BasicString<char> getFSMName(FSMID fsm) const;
    /// The name of state `state` of FSM `fsm`. A state without name raises "Invalid state
    /// id: <ID>" and answers "unknown state"; an unknown FSM answers an empty name.
    Common::BasicString<char> getStateName(FSMID fsm, FSMStateID state) const;

    /// The handle of variable `name` in FSM `fsm`'s memory (fsm << 16 | its index); invalid
    /// when the FSM is unknown or has no such variable.
    FSMVarID getVariableID(FSMID fsm, Common::BasicString<char> const& name) const;
    /// The name of the variable `id` in the memory of the FSM in its bits 31-16; empty when
    /// none. The invalid handle raises "fsmVarID.isValid()" with "invalid fsmVarID".
    Common::BasicString<char> getVariableName(FSMVarID id) const;
    /// The datatype of the variable `id` in the memory of the FSM in its bits 31-16; the
    /// invalid ID when it resolves to none.
    Common::Reflection::Datatype::DatatypeID getVariableDatatypeID(FSMVarID id) const;
    /// The variables of FSM `fsm` by name (its sub-FSMs' included); empty for an unknown FSM.
    FSMVariableIterator getVariableIterator(FSMID fsm) const;
    /// The functions that FSM `fsm`'s commands and formulas call, and those of its
    /// sub-FSMs, in the order first required; empty for an unknown FSM.
    Common::Container::Vector<Common::Reflection::Function::FunctionID> const& getRequiredFunctionsOfFSM(
        FSMID fsm) const;

    /// Registers the host function `function` as `name` in FSM `fsm`, so that its commands
    /// and formulas call it, and answers its FunctionID: the set's declaration of that name
    /// and full signature (result, then parameters), or a new one. Parameters are built-in
    /// value types (bool, int, int64_t, unsigned int, float, double, Vec2<float>,
    /// Vec3<float>, BasicString<char>), scalars by value, the others by value or const
    /// reference; the result is one of them or void. Code registered before under the same
    /// declaration is replaced.
    ///
    /// Register on the root FSM, before instantiateFSM: an instance copies its root FSM's
    /// functions when it is made, also those its sub-FSMs call. The invalid ID for an
    /// unknown FSM; a null `function` raises "functionpointer is a zero pointer" and
    /// answers the invalid ID. Out of memory throws. Takes no lock of the manager.
    template <class R, class... A>
    Common::Reflection::Function::FunctionID registerFunction(FSMID fsm, Common::BasicString<char> const& name,
                                                              R (*function)(A...)) {
        return registerPlainFunction<R, A...>(fsm, FSMSetID(), name, function);
    }
    /// registerFunction for every FSM of set `set`; declares the function in the set even
    /// when it has no FSM. The invalid ID for an unknown set.
    template <class R, class... A>
    Common::Reflection::Function::FunctionID registerFunctionForSet(FSMSetID set,
                                                                    Common::BasicString<char> const& name,
                                                                    R (*function)(A...)) {
        return registerPlainFunction<R, A...>(FSMID(), set, name, function);
    }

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

    /// The FSM with ID `fsm`; null when the ID is not below the number of FSMs. Inline: a
    /// running instance looks its FSM up several times per step.
    FSM* getFSM(FSMID fsm) const {
        uint32_t const index = Common::GetIDWrapperValue(fsm);
        return index < mFSMs.size() ? mFSMs[index] : nullptr;
    }

    /// A new instance of FSM `fsm`, named "<FSM name> (<number of live instances>)"; see the
    /// named form. The invalid ID for an unknown FSM.
    FSMInstanceID instantiateFSM(FSMID fsm);
    /// A new instance of FSM `fsm` called `name`, not started, in the table's most recently
    /// freed slot or the next one; answers that slot. The invalid ID for an unknown FSM. The
    /// instance copies the FSM's registered functions and variable values now. Takes the
    /// instance lock; out of memory throws.
    FSMInstanceID instantiateFSM(FSMID fsm, Common::BasicString<char> const& name);
    /// Frees slot `instance` and destroys its instance: at once, or, when a call of the
    /// instance is at work (a host function it called, on any thread), when that call ends.
    /// A free or out-of-range slot: nothing. Takes the instance lock, then the instance's.
    void removeFSMInstance(FSMInstanceID instance);
    /// The instance in slot `instance`; null when the slot is free or beyond the table.
    /// Takes the instance lock.
    FSMInstance* getFSMInstance(FSMInstanceID instance);

    /// Saves every live instance to file `fileName` (through the host's file callback) in
    /// this machine's byte order with a 4096-byte buffer; see below.
    bool saveState(Common::BasicString<char> const& fileName);
    /// Saves every live instance to file `fileName` in `byteOrder`, as the stream form does,
    /// and answers true. The file is replaced only once the whole state is written and
    /// committed (Common::IO::ReplacingFileWrite); after any failure an existing file is
    /// left as it was. A file the kit cannot handle (refused, missing folder, full disk, a
    /// failed or short write, not committed or replaced) writes "Cannot handle file: '<file
    /// name>'" and "Error msg: <message>" to the standard error stream and answers false;
    /// other exceptions (a value the storage cannot hold, such as a String over 65535
    /// characters) reach the caller. The state is taken into memory under the instance lock
    /// first, and the file written after, so the host's file callback never runs under it;
    /// `bufferSize` is not needed for that and is ignored. Several threads may save at once,
    /// through the one file callback: saves of one file leave it holding the whole state of
    /// one of them. The file callback may call the kit, save other files too, but a save of
    /// this file from inside its own save fails at once (FileException: "ReplacingFileWrite:
    /// this thread is already saving the file ..."; written and answered false as above).
    bool saveState(Common::BasicString<char> const& fileName, Common::Platform::Endian::Endiness byteOrder,
                   int bufferSize);
    /// Saves every live instance to `stream` (writable and seekable, from its position 0;
    /// stays the caller's, open): one "FSMManager" object of version 26 holding "count" and,
    /// per instance in ascending ID order, its "id" and its "fsminstance" object (see
    /// FSMInstanceSerializer). The state is taken into memory under the instance lock first
    /// (the instances are read without their own locks: no other thread may drive them
    /// meanwhile), then written to `stream` in 16 KiB pieces with the lock released, so a
    /// stream of the host's never runs under it; `bufferSize` is not needed for that and is
    /// ignored. The game time and the loaded sets are not saved. The stream's exceptions (a
    /// full disk, ...) reach the caller.
    void saveState(Common::IO::Stream* stream, Common::Platform::Endian::Endiness byteOrder, int bufferSize);
    /// Restores from file `fileName` (through the host's file callback) as the stream form
    /// does, and answers true when the state was restored; false, the instances as they
    /// were, when the file could not be handled or the state was refused (the stream form's
    /// assertions: another version, IDs out of order):
    ///
    ///     if (!manager->restoreState("level1.state", 4096)) { /* nothing restored */ }
    ///
    /// A file the kit cannot handle (missing, refused, a failed read, no state) writes
    /// "Cannot handle file: '<file name>'" and "Error msg: <message>" to the standard error
    /// stream, as saveState's failures do. What a state whose content is damaged throws
    /// reaches the caller as from the stream form, the instances as they were.
    ///
    /// The file is read before the instance lock is taken, so the host's file callback never
    /// runs under it, and in bounded steps: the storage's header and name tables first
    /// (Common::Serialize::BinarySerializeStorage::StoredTables::read: in blocks, never a
    /// read per name), then the items before the tables; nothing after the tables. A file
    /// the storage refuses is refused after those reads, with the storage's words as
    /// message: "Wrong stream, this is no BinarySerializeStorage stream !" after the header
    /// of a file that is no state, "The stream is corrupted. The instance name lookup table
    /// is not valid" for a name stored twice, and the others StoredTables::read lists.
    ///
    /// Memory: a state takes its items' size (the bytes before its name tables) and at most
    /// about 5 times its tables' size while they are read, twice once read (see
    /// StoredTables), besides the instances it makes. `bufferSize` is not needed for this
    /// and is ignored.
    bool restoreState(Common::BasicString<char> const& fileName, int bufferSize);
    /// Replaces every instance by those saved in `stream` (in: outside input, read from its
    /// position; stays the caller's, open), under their saved IDs; the next new instances
    /// take the IDs between them, the highest first. The sets they name must be loaded.
    /// Pointers to the instances replaced are invalid afterwards. Reports, as assertions:
    /// - object not "FSMManager": "!strcmp(type,\"FSMManager\")" with "stream does not
    ///   contain contain the libstate"; reading goes on;
    /// - version other than 26: "Serialization error: unknown serialize version:<N> in
    ///   object: FSMManager"; the state is refused;
    /// - "count" or "id" under another name: "!strcmp(_name,\"count\")" (or "id") with
    ///   "Serialization error: attribute with type: \"<found>\"  found, but expected:
    ///   <expected> in object: FSMManager"; reading goes on;
    /// - an ID not above the one before or not below MAX_RESTORED_ID: "id > last && id <
    ///   0x1000000" with "Serialization error: instance id <id> does not follow <last> in
    ///   object: FSMManager"; the state is refused;
    /// - an instance naming what is not loaded, or whose state does not fit: its reports
    ///   (FSMInstance); it is restored not started.
    /// The instances are replaced only when the whole object was read: a refused state, or
    /// one whose reading throws (the storage's exceptions reach the caller, the instance lock
    /// released), leaves the instances as they were. Holds the instance lock while reading.
    void restoreState(Common::IO::Stream* stream, int bufferSize);
    /// Reads one "fsminstance" object from `storage` (open for reading) into a new instance
    /// in the next free slot and answers its ID. The instance stays whatever its reader
    /// reported; when the reading throws, it is removed and destroyed and the exception goes
    /// on. Takes the instance lock.
    FSMInstanceID instantiateFSMFromStream(Common::Serialize::SerializeStorage* storage);

    /// Restored instance IDs stay below this, so that a damaged state cannot make the table
    /// fill an unbounded gap.
    static constexpr uint32_t MAX_RESTORED_ID = 0x1000000;

    /// Sets the game time to `gameTime` (milliseconds, the host's clock) and updates the live
    /// instances in ascending ID order (FSMInstance::update).
    void update(Common::Platform::MilliSeconds gameTime);
    /// Sets the game time without updating any instance.
    void setGametime(Common::Platform::MilliSeconds gameTime);
    /// The game time last set; 0 before the first.
    Common::Platform::MilliSeconds getGametime() const;

    /// Does nothing: a hook for a debugger that stops instances at breakpoints.
    void holdOnNextBreakpoint();

private:
    friend class FSM;
    friend class FSMLoader;
    friend class FSMSetLoader;

    FSMSet* findSet(FSMSetID set) const;

    /// The ID of event `name` in set `set`, made when the set has none: the next in order.
    /// The invalid set raises "setID != FSMSetID()" with "invalid fsmSetID" and answers
    /// the invalid ID.
    FSMEventID createEventID(Common::BasicString<char> const& name, FSMSetID set);

    typedef Common::Container::IDVector<FSMInstance*> InstanceTable;

    /// Version of the stored "FSMManager" object.
    static constexpr uint32_t SERIALIZE_VERSION = 26;

    /// Makes an instance of the stored object next in `storage` in the next free slot of
    /// `table` and answers the slot; when the reading throws, frees both and throws on.
    uint32_t readInstanceInto(InstanceTable& table, Common::Serialize::SerializeStorage* storage);
    /// Destroys `removed`, which is in no table any more: at once, or when the call of it at
    /// work ends. Takes the lock of the instance's memory, which the call holds while it
    /// runs the kit's own work, so never under the instance lock.
    void retireInstance(FSMInstance* removed);
    /// Reads a saved state into `restored` (empty); false when the state is refused.
    bool readState(Common::Serialize::SerializeStorage* storage, InstanceTable& restored);
    /// Replaces the instances by the state in `storage` (open for reading), as the stream
    /// form of restoreState says; false when the state was refused.
    bool restoreFrom(Common::Serialize::SerializeStorage* storage);
    void writeState(Common::Serialize::SerializeStorage* storage) const;
    /// Writes the whole state to `staged` (empty, from its start) in `byteOrder`, holding the
    /// instance lock only while the instances are read.
    void stageState(Common::Memory::MemoryStream& staged, Common::Platform::Endian::Endiness byteOrder);

    /// The function registrar of FSM `fsm`; null for an unknown FSM.
    FSMFunctionRegistrar* getDefaultFunctions(FSMID fsm) const;

    template <class R, class... A>
    Common::Reflection::Function::FunctionID registerPlainFunction(FSMID fsm, FSMSetID set,
                                                                   Common::BasicString<char> const& name,
                                                                   R (*function)(A...)) {
        typedef PlainFunction<R, A...> Shape;
        Common::Reflection::Datatype::DatatypeID signature[Shape::SIGNATURE_SIZE];
        Shape::fullSignature(signature);
        return registerFunctionPieces(fsm, set, name, &Shape::template invoke<false>, &Shape::template invoke<true>,
                                      function != nullptr ? &function : nullptr, sizeof(function), signature,
                                      Shape::SIGNATURE_SIZE);
    }
    /// Registers a plain function from its pieces (FSMFunctionRegistrar::registerPlain) in
    /// FSM `fsm`, or, when `set` is valid, in every FSM of that set.
    Common::Reflection::Function::FunctionID registerFunctionPieces(
        FSMID fsm, FSMSetID set, Common::BasicString<char> const& name,
        Common::Reflection::Function::CFunction::Invoker invoker,
        Common::Reflection::Function::CFunction::Invoker resultInvoker, void const* function,
        unsigned int functionSize, Common::Reflection::Datatype::DatatypeID const* signature,
        unsigned int signatureSize);

    Common::Container::StringLookUp<FSMSetID> mFSMSetIDs;
    Common::Container::Vector<FSM*> mFSMs;
    Common::Container::Vector<FSMSet*> mFSMSets;
    Common::Container::IDVector<FSMInstance*> mInstances;
    Common::Threading::SpinLock mInstanceLock;
    /// What getFunctionIterator walks for an unknown set.
    Common::SharedPtr<Common::Reflection::Function::FunctionDeclarationManager> mNoDeclarations;
    /// What getRequiredFunctionsOfFSM answers for an unknown FSM.
    Common::Container::Vector<Common::Reflection::Function::FunctionID> const mNoFunctions;
    uint32_t mStateBudget;
    uint32_t mSubFSMTableBudget;
};

}  // namespace Control
}  // namespace VESK

#endif

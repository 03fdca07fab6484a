#ifndef VESK_CONTROL_FSMSET_H
#define VESK_CONTROL_FSMSET_H

#include <vesk/common/container/stringlookup.h>
#include <vesk/common/memory/memorymanaged.h>
#include <vesk/common/memory/sharedptr.h>
#include <vesk/common/reflection/function/functiondeclarationmanager.h>
#include <vesk/common/utility/basicstring.h>
#include <vesk/control/fsmids.h>

namespace VESK {
namespace Control {

/// One loaded FSM set as the manager keeps it: its name, the host functions it declares and
/// the numbering of its FSMs and events. Filled by the set loader, read-only afterwards.
class FSMSet : public Common::Memory::MemoryManaged {
public:
    /// A set called `name` with empty lookups and a declaration manager, from the set's
    /// allocator, named `name` + "-FSMSet-FunctionDeclarations" that holds the ten
    /// conversion functions every set declares before its own (IDs 0 to 9).
    explicit FSMSet(Common::BasicString<char> const& name);

    Common::BasicString<char> mName;
    Common::SharedPtr<Common::Reflection::Function::FunctionDeclarationManager> mFunctionDeclarations;
    Common::Container::StringLookUp<FSMID> mFSMIDs;
    Common::Container::StringLookUp<FSMEventID> mEventIDs;
};

}  // namespace Control
}  // namespace VESK

#endif

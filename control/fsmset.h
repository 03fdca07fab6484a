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
    explicit FSMSet(Common::BasicString<char> const& name)
        : mName(name), mFSMIDs(getAllocatorOrTemp()), mEventIDs(getAllocatorOrTemp()) {}

    Common::BasicString<char> mName;
    Common::SharedPtr<Common::Reflection::Function::FunctionDeclarationManager> mFunctionDeclarations;
    Common::Container::StringLookUp<FSMID> mFSMIDs;
    Common::Container::StringLookUp<FSMEventID> mEventIDs;
};

}  // namespace Control
}  // namespace VESK

#endif

/*
 * Constructs the record of an FSM set with empty ID lookups and a declaration manager that is
 * already seeded.
 */
#include <vesk/common/memory/checkednew.h>

#include "fsm/defaultfunctions.h"
#include "fsmset.h"

namespace VESK {
namespace Control {

using Common::Reflection::Function::FunctionDeclarationManager;

FSMSet::FSMSet(Common::BasicString<char> const& name)
    : mName(name),
      mFunctionDeclarations(Common::Memory::checkedNew(
          new (getAllocatorOrTemp()) FunctionDeclarationManager(name + "-FSMSet-FunctionDeclarations"))),
      mFSMIDs(getAllocatorOrTemp()),
      mEventIDs(getAllocatorOrTemp()) {
    // Must precede the set's own declarations, which would otherwise take the first IDs.
    DefaultFunctions::declareSetWide(*mFunctionDeclarations);
}

}  // namespace Control
}  // namespace VESK

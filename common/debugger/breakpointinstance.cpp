#include "debugger/idsetter.h"

#include <vesk/common/debug/assert.h>
#include <vesk/common/debugger/breakpointinstance.h>
#include <vesk/common/debugger/breakpointtype.h>
#include <vesk/common/parser/formula/mathvalue.h>

namespace VESK {
namespace Common {
namespace Debugger {

BreakpointInstance::BreakpointInstance(BasicString<char> const& name, BreakpointType* type, ObjectType* objectType,
                                       NameList const& storedVariables)
    : mType(type),
      mName(name),
      mID(INVALID_BREAKPOINT_INSTANCE_ID),
      mActive(false),
      mObjectType(objectType),
      mCondition(nullptr),
      mStoredVariables(storedVariables) {
    buildFullName();
}

BreakpointInstance::~BreakpointInstance() {
    removeCondition();
    if (mActive) {
        setActive(false);
    }
}

void BreakpointInstance::buildFullName() {
    mFullName = mType->getName() + "_" + mName + "_" + BasicString<char>(static_cast<unsigned int>(mID));
}

void BreakpointInstance::setBreakpointInstanceID(uint32_t id) {
    if (setNodeIDOnce(mID, id, "Tried to set BreakpointInstanceID for second time",
                      "Tried to set BreakpointInstanceID with INVALID_BREAKPOINT_INSTANCE_ID")) {
        buildFullName();
    }
}

void BreakpointInstance::getStoredVariables(NameList& out) const {
    out.insert(out.end(), mStoredVariables.begin(), mStoredVariables.end());
}

void BreakpointInstance::removeCondition() {
    delete mCondition;
    mCondition = nullptr;
}

void BreakpointInstance::setActive(bool active) {
    if (active == mActive) {
        char const* const text = active ? "Tried to set Breakpoint active while it is already active"
                                        : "Tried to set Breakpoint inactive while it is already inactive";
        VESK_ASSERT_ALWAYS(text);
        return;
    }
    mActive = active;
}

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK

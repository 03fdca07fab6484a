/*
 * A breakpoint type starts with the invalid ID, is given a real one once, and reports whether a
 * break is being held by asking its module first and the server second.
 */
#include "debugger/idsetter.h"

#include <vesk/common/debugger/breakpointtype.h>
#include <vesk/common/debugger/module.h>
#include <vesk/common/debugger/server.h>

namespace VESK {
namespace Common {
namespace Debugger {

BreakpointType::BreakpointType(BasicString<char> const& name, Module* module)
    : mName(name), mID(INVALID_BREAKPOINT_TYPE_ID), mModule(module) {}

BreakpointType::~BreakpointType() { mModule = nullptr; }

void BreakpointType::setBreakpointTypeID(uint32_t id) {
    setNodeIDOnce(mID, id, "Tried to set BreakpointTypeID for second time",
                  "Tried to set BreakpointTypeID with INVALID_BREAKPOINT_TYPE_ID");
}

bool BreakpointType::isBreakflagActivated() const {
    if (mModule != nullptr && mModule->isBreakpointHolding()) {
        return true;
    }
    // There may be no server instance; without one, and without a holding module, the answer is
    // false.
    Server* server = Server::getInstance();
    return server != nullptr && server->isBreakpointHolding();
}

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK

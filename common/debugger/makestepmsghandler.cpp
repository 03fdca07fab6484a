/*
 * Decodes a step request and hands it, with the connection ID, to the server, which decides what
 * the step does.
 */
#include "debugger/makestepmsghandler.h"
#include "debugger/messageids.h"

#include <vesk/common/debug/assert.h>
#include <vesk/common/debugger/server.h>
#include <vesk/common/network/message/messagereader.h>

namespace VESK {
namespace Common {
namespace Debugger {

MakeStepMsgHandler::MakeStepMsgHandler(Server* server)
    : MessageHandler(MessageIDs::makeStepMessage),
      mServer(server),
      mObjectInstanceFilter(false),
      mBreakpointTypeFilterID(0xFFFFFFFFu) {}

bool MakeStepMsgHandler::handleMessage(Network::Message::MessageReader* reader, uint32_t connectionID) {
    resetError();
    if (!reader->read(mObjectInstanceFilter)) {
        VESK_ASSERT_ALWAYS("Couldn't read the objectInstanceFilter out of the " << MessageLayouts::makeStepMessage);
        return false;
    }
    // The type filter is read into a local first. If that read fails, the member keeps its earlier
    // value beside the new instance filter, but neither reaches the server, because makeStep runs
    // only after both reads succeed.
    unsigned int typeFilter = 0;
    if (!reader->read(typeFilter)) {
        VESK_ASSERT_ALWAYS("Couldn't read the breakpointTypeFilterID out of the " << MessageLayouts::makeStepMessage);
        return false;
    }
    mBreakpointTypeFilterID = typeFilter;
    return mServer->makeStep(connectionID, mObjectInstanceFilter, mBreakpointTypeFilterID);
}

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK

/*
 * Moves a variable's value between its storage in the program and debugger messages. In both
 * directions the value passes through a temporary memory stream as a nested block, read or written
 * under the stream ID its variable type reports. Storage and type are only pointed to and never
 * deleted here, so both must stay valid while values are transferred.
 */
#include <vesk/common/debug/assert.h>
#include <vesk/common/debugger/server.h>
#include <vesk/common/debugger/variableinstance.h>
#include <vesk/common/debugger/variabletype.h>
#include <vesk/common/memory/memorystream.h>
#include <vesk/common/network/message/messagebuilder.h>
#include <vesk/common/network/message/messagereader.h>

namespace VESK {
namespace Common {
namespace Debugger {

// `type` is dereferenced at once and must not be null; its read-only state is sampled here into
// mAccess, which setVariableData checks.
VariableInstance::VariableInstance(VariableType* type, void* storage)
    : mVariablePtr(storage),
      mVariableType(type),
      mAccess(type->isReadOnly() ? ACCESS_READ_ONLY : ACCESS_READ_WRITE) {}

VariableInstance::~VariableInstance() {
    mVariablePtr = nullptr;
    mVariableType = nullptr;
}

Network::Message::StreamIDs VariableInstance::getVarType() const { return mVariableType->getStreamID(); }

bool VariableInstance::setVariableData(Network::Message::MessageReader* reader) {
    // Refused before the reader is touched, so the value block is still unread in the message.
    if (mAccess != ACCESS_READ_WRITE) {
        VESK_ASSERT_ALWAYS("Tried to write variable (name: " << mVariableType->getName().getCString()
                                                             << ") that has no write access");
        return false;
    }
    Memory::MemoryStream varStream("stream", Server::MESSAGE_BLOCK_SIZE);
    if (!reader->readStream(&varStream)) {
        VESK_ASSERT_COND(false, "msgReader->readStream(varStream)", "The replied message doesn't contain the reply variable");
    }
    // The reader leaves the storage as it was when the value does not arrive whole.
    Network::Message::MessageReader msgReaderVariable(&varStream, true);
    if (!msgReaderVariable.readForceUseType(mVariablePtr, getVarType(), true)) {
        VESK_ASSERT_COND(false, "msgReaderVariable.readForceUseType(mVariablePtr, getVarType(), true)",
                         "The replied message doesn't contain the reply variable");
    }
    return true;
}

void VariableInstance::writeValueBlock(Network::Message::MessageBuilder& builder) const {
    Memory::MemoryStream value("stream", Server::MESSAGE_BLOCK_SIZE);
    Network::Message::MessageBuilder valueBuilder(&value, true);
    valueBuilder.writeForceUseType(mVariablePtr, getVarType(), true);
    // The length is known only once the value is written; that leaves the position behind the
    // value, hence the rewind before copying.
    uint64_t const length = value.getLength();
    value.seek(0, IO::Stream::SORIGIN_BEGIN);
    builder.writeStream(&value, length, false);
}

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK

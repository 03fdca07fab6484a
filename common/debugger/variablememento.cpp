/*
 * Captures one variable's value at construction, serialised into a memory stream of its own next
 * to the variable's type ID, and later writes both into a message.
 */
#include <vesk/common/debugger/variableinstance.h>
#include <vesk/common/debugger/variablememento.h>
#include <vesk/common/debugger/variabletype.h>
#include <vesk/common/memory/checkednew.h>
#include <vesk/common/memory/memorystream.h>
#include <vesk/common/network/message/messagebuilder.h>

namespace VESK {
namespace Common {
namespace Debugger {

VariableMemento::VariableMemento(VariableInstance const& variable)
    : mVariableID(variable.getVariableType()->getVariableTypeID()),
      mValue(Memory::checkedNew(new (getAllocatorOrTemp()) Memory::MemoryStream("stream", VALUE_BLOCK_SIZE))) {
    try {
        Network::Message::MessageBuilder builder(mValue, true);
        builder.writeForceUseType(variable.getStorage(), variable.getVarType(), true);
    } catch (...) {
        // The destructor does not run for an object whose constructor threw, so the stream would
        // leak without this delete.
        delete mValue;
        throw;
    }
}

VariableMemento::~VariableMemento() { delete mValue; }

void VariableMemento::write(Network::Message::MessageBuilder& builder) const {
    builder.write(static_cast<unsigned int>(mVariableID));
    // The stream keeps a single position between calls, so each write goes back to the start
    // before it passes on the whole length.
    mValue->seek(0, IO::Stream::SORIGIN_BEGIN);
    builder.writeStream(mValue, mValue->getLength(), false);
}

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK

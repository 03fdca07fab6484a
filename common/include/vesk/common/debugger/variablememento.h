#ifndef VESK_COMMON_DEBUGGER_VARIABLEMEMENTO_H
#define VESK_COMMON_DEBUGGER_VARIABLEMEMENTO_H

#include <vesk/common/api.h>
#include <vesk/common/memory/memorymanaged.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace Memory {
class MemoryStream;
}
namespace Network {
namespace Message {
class MessageBuilder;
}
}  // namespace Network
namespace Debugger {

class VariableInstance;

/// The value one variable of an object instance had when a breakpoint was entered: its
/// variable type ID and a copy of its value as one typed value (the variable's code, then the
/// value) in a memory stream "stream" of 16-byte blocks. The copy never changes.
///
/// Made from the allocator of the history entry or breakpoint that takes the snapshot, owned by
/// an ObjectInstanceMemento. Threads: made and read under the server lock.
class VESKCOMMON_API VariableMemento : public Memory::MemoryManaged {
public:
    /// Block size of the value's stream: a snapshot is one small value in most cases.
    static constexpr uint32_t VALUE_BLOCK_SIZE = 16;

    /// Copies the current value of `variable` ([in]). Throws Memory::OutOfMemoryException* when
    /// the allocator has no room.
    explicit VariableMemento(VariableInstance const& variable);
    ~VariableMemento() override;

    VariableMemento(VariableMemento const&) = delete;
    VariableMemento& operator=(VariableMemento const&) = delete;

    uint32_t getVariableID() const { return mVariableID; }

    /// Appends the variable ID (uint32) and the copied value as a value block (uint08[]) to
    /// `builder` ([in]). The copy is read, not consumed: a memento can be written any number
    /// of times.
    void write(Network::Message::MessageBuilder& builder) const;

private:
    uint32_t mVariableID;
    Memory::MemoryStream* mValue;  ///< owned
};

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK

#endif

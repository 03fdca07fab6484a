#ifndef VESK_COMMON_DEBUGGER_VARIABLEINSTANCE_H
#define VESK_COMMON_DEBUGGER_VARIABLEINSTANCE_H

#include <vesk/common/api.h>
#include <vesk/common/memory/memorymanaged.h>
#include <vesk/common/network/message/streamids.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace Network {
namespace Message {
class MessageBuilder;
class MessageReader;
}  // namespace Message
}  // namespace Network
namespace Debugger {

class VariableType;

/// A declared variable (VariableType) bound to the host's storage of one object instance. The
/// debugger reads and writes the storage in place, never keeping a copy; the host keeps it
/// valid while the binding exists.
///
/// Values travel as a value block: one uint08[] field (code 133, a uint32 byte count, the bytes)
/// whose bytes are one typed value of the variable's code (its code byte, then the value). An
/// int holding 5 is 85 00000005 03 00000005.
///
/// Made by the object instance that binds the variable, from its allocator, and owned by it.
/// Threads: used with the server lock held (the server thread, or a host thread inside a
/// breakpoint); it takes no lock of its own.
class VESKCOMMON_API VariableInstance : public Memory::MemoryManaged {
public:
    /// Write access: the client may read and write.
    static constexpr uint32_t ACCESS_READ_WRITE = 3;
    /// Write access: the client may only read.
    static constexpr uint32_t ACCESS_READ_ONLY = 1;

    /// `type` ([in], outlives the binding) declares the variable; `storage` ([in, out], not null)
    /// is the host's object of the type's storage type. The access follows the type's
    /// read-only flag.
    VariableInstance(VariableType* type, void* storage);
    ~VariableInstance() override;

    VariableInstance(VariableInstance const&) = delete;
    VariableInstance& operator=(VariableInstance const&) = delete;

    /// The stream type code of the variable.
    Network::Message::StreamIDs getVarType() const;
    VariableType* getVariableType() const { return mVariableType; }
    /// The host's storage of the variable (never null).
    void* getStorage() const { return mVariablePtr; }
    /// ACCESS_READ_WRITE or ACCESS_READ_ONLY.
    uint32_t getAccess() const { return mAccess; }

    /// Reads a value block at the position of `reader` ([in]) into the host's storage: true. A
    /// read-only variable raises "Tried to write variable (name: <name>) that has no write
    /// access", reads nothing and answers false. A block that is missing or cut short, or whose
    /// value has another code, raises "The replied message doesn't contain the reply variable"
    /// and leaves the storage as it was (strings and containers included); the answer is still
    /// true.
    bool setVariableData(Network::Message::MessageReader* reader);

    /// Writes the variable's current value as a value block to `builder` ([in]).
    void writeValueBlock(Network::Message::MessageBuilder& builder) const;

private:
    void* mVariablePtr;
    VariableType* mVariableType;
    uint32_t const mAccess;
};

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK

#endif

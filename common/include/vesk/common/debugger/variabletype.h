#ifndef VESK_COMMON_DEBUGGER_VARIABLETYPE_H
#define VESK_COMMON_DEBUGGER_VARIABLETYPE_H

#include <vesk/common/api.h>
#include <vesk/common/memory/allocator.h>
#include <vesk/common/memory/memorymanaged.h>
#include <vesk/common/memory/sharedptr.h>
#include <vesk/common/network/message/streamids.h>
#include <vesk/common/reflection/datatype/datatypeid.h>
#include <vesk/common/utility/basicstring.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace Debugger {

/// The declaration of a host variable that a debugging client may see: its name, its stream
/// type code (which fixes the C++ type of the host's storage, see typedvariabletype.h) and
/// whether the client may only read it. Each instance of an object type binds the declaration to
/// its own storage (VariableInstance); the debugger never copies a host variable.
///
/// Made by the factory create, from the allocator of the object type that registers it, which
/// owns and deletes it. The ID is the type's slot in its module's table of variable types (one
/// numbering for the whole module, from 0), set once right after creation; every message that
/// names a variable carries it.
///
/// Failures are assertions (source `common/debugger/variabletype`), after which nothing changes:
/// "variable type not supported yet: (<code>)", "Tried to set VariableTypeID for second time",
/// "Tried to set VariableTypeID with INVALID_VARIABLE_TYPE_ID".
///
/// Threads: made on a host thread, then only read.
class VESKCOMMON_API VariableType : public Memory::MemoryManaged {
public:
    /// The ID of a type that has none yet.
    static constexpr uint32_t INVALID_VARIABLE_TYPE_ID = 0xFFFFFFFFu;

    /// A new type of the class for `code` (one of the 42 codes of the message encoding) named
    /// `name` ([in], copied), made from `allocator` ([in]); its ID is unset. Null for a code
    /// without a class ("variable type not supported yet: (<code>)").
    static VariableType* create(Network::Message::StreamIDs code, BasicString<char> const& name, bool readOnly,
                                SharedPtr<Memory::Allocator> allocator);

    ~VariableType() override;

    VariableType(VariableType const&) = delete;
    VariableType& operator=(VariableType const&) = delete;

    /// Sets the ID once; a second call or the invalid ID raises the assertions above and keeps
    /// the ID as it was.
    void setVariableTypeID(uint32_t id);

    /// The ID; INVALID_VARIABLE_TYPE_ID before it is set.
    uint32_t getVariableTypeID() const { return mID; }
    Network::Message::StreamIDs getStreamID() const { return mCode; }
    BasicString<char> const& getName() const { return mName; }
    /// Whether the client may only read the variable.
    bool isReadOnly() const { return mReadOnly; }

    /// The reflection layer's datatype of the host's storage type.
    virtual Reflection::Datatype::DatatypeID getDatatypeID() const = 0;

protected:
    VariableType(Network::Message::StreamIDs code, BasicString<char> const& name, bool readOnly);

private:
    Network::Message::StreamIDs const mCode;
    BasicString<char> const mName;
    uint32_t mID;
    bool const mReadOnly;
};

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK

#endif

#ifndef VESK_COMMON_DEBUGGER_OBJECTINSTANCEMEMENTO_H
#define VESK_COMMON_DEBUGGER_OBJECTINSTANCEMEMENTO_H

#include <vesk/common/api.h>
#include <vesk/common/container/list.h>
#include <vesk/common/debugger/variablememento.h>
#include <vesk/common/memory/checkednew.h>
#include <vesk/common/memory/memorymanaged.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace Debugger {

/// Snapshots of some variables of one object instance, in a fixed order: the variables a
/// breakpoint stores, or the ones the client watches.
///
/// Made from the allocator of its history entry or breakpoint; owns its mementos. Threads:
/// made and read under the server lock.
class VESKCOMMON_API ObjectInstanceMemento : public Memory::MemoryManaged {
public:
    typedef Container::List<VariableMemento*> MementoList;

    /// `objectInstanceID`: the instance the snapshots belong to. `mementos` ([in, out]): the
    /// snapshots in order; the memento takes them over and leaves the list empty.
    ObjectInstanceMemento(uint32_t objectInstanceID, MementoList& mementos);
    /// Deletes every snapshot.
    ~ObjectInstanceMemento() override;

    ObjectInstanceMemento(ObjectInstanceMemento const&) = delete;
    ObjectInstanceMemento& operator=(ObjectInstanceMemento const&) = delete;

    uint32_t getObjectInstanceID() const { return mObjectInstanceID; }
    MementoList const& getMementos() const { return mMementos; }

    /// A new memento of `objectInstanceID` from `allocator` holding the snapshots that
    /// `fill(snapshot)` takes, in the order of its `snapshot(VariableInstance const&)` calls.
    /// Throws Memory::OutOfMemoryException* when the allocator has no room; nothing is left.
    template <class Fill>
    static ObjectInstanceMemento* make(uint32_t objectInstanceID, SharedPtr<Memory::Allocator> const& allocator,
                                       Fill fill);

private:
    static void deleteMementos(MementoList& mementos);

    uint32_t const mObjectInstanceID;
    MementoList mMementos;
};

template <class Fill>
ObjectInstanceMemento* ObjectInstanceMemento::make(uint32_t objectInstanceID,
                                                   SharedPtr<Memory::Allocator> const& allocator, Fill fill) {
    MementoList mementos(allocator);
    try {
        fill([&](VariableInstance const& variable) {
            VariableMemento* memento = Memory::checkedNew(new (allocator) VariableMemento(variable));
            try {
                mementos.push_back(memento);
            } catch (...) {
                delete memento;
                throw;
            }
        });
        return Memory::checkedNew(new (allocator) ObjectInstanceMemento(objectInstanceID, mementos));
    } catch (...) {
        deleteMementos(mementos);
        throw;
    }
}

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK

#endif

#ifndef VESK_CONTROL_MEMORY_FSMVARIABLEITERATOR_H
#define VESK_CONTROL_MEMORY_FSMVARIABLEITERATOR_H

#include <vesk/common/container/stringlookup.h>
#include <vesk/common/reflection/datatype/datatypeid.h>
#include <vesk/common/utility/basicstring.h>
#include <vesk/control/api.h>
#include <vesk/control/memory/fsmvarid.h>

#include <cstdint>

namespace VESK {
namespace Control {

class FSMMemory;

/// A walk over the variables of an FSM's memory in the byte order of their names, as the
/// manager hands it out (FSMManager::getVariableIterator):
///
///     for (FSMVariableIterator it = ...; !it.reachedEnd(); ++it) {
///         use(it.getName(), it.getID(), it.getDatatypeID());
///     }
///
/// The memory must outlive the iterator and not change meanwhile. At the end getName
/// answers an empty name, getID the invalid handle and getDatatypeID the invalid ID.
class VESKCONTROL_API FSMVariableIterator {
public:
    /// An iterator at its end, over no memory.
    FSMVariableIterator();
    /// Positioned at the first name of `memory` (not owned; null gives an iterator at its end).
    explicit FSMVariableIterator(FSMMemory const* memory);

    Common::BasicString<char> getName() const;
    /// The handle: the memory's owner << 16 | the current index.
    FSMVarID getID() const;
    /// The current variable's datatype.
    Common::Reflection::Datatype::DatatypeID getDatatypeID() const;
    /// Moves to the next name. False when already at the end; true otherwise, also when this
    /// move reaches the end.
    bool getNext();
    /// Moves to the next name unless at the end.
    FSMVariableIterator& operator++();
    bool reachedEnd() const;

private:
    typedef Common::Container::StringLookUp<uint16_t>::const_iterator Position;

    FSMMemory const* mMemory;
    Position mPosition;
};

}  // namespace Control
}  // namespace VESK

#endif

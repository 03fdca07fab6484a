/*
 * Lets a test build and copy an FSM memory directly, without loading a set. Both constructors use
 * the global allocator and set the owner at once, and the using declarations make inherited
 * operations public.
 */
#ifndef VESK_TESTS_CONTROL_SUPPORT_TESTMEMORY_H
#define VESK_TESTS_CONTROL_SUPPORT_TESTMEMORY_H

#include <vesk/common/interface.h>
#include <vesk/control/memory/fsmmemory.h>
#include <vesk/control/memory/variabletypes.h>

namespace VeskTest {

// An FSM memory made by hand: opens the operations that the FSM and instance classes use.
class TestMemory : public VESK::Control::FSMMemory {
public:
    explicit TestMemory(VESK::Control::FSMID owner)
        : VESK::Control::FSMMemory(VESK::Common::Interface::getGlobalAllocator()) {
        setFSMOwner(owner);
    }
    TestMemory(VESK::Control::FSMMemory const& other, VESK::Control::FSMID owner)
        : VESK::Control::FSMMemory(other, VESK::Common::Interface::getGlobalAllocator()) {
        setFSMOwner(owner);
    }
    using VESK::Control::FSMMemory::addFSMMemory;
    using VESK::Control::FSMMemory::addValue;
    using VESK::Control::FSMMemory::getInternalFSMID;
    using VESK::Control::FSMMemory::getInternalID;
    using VESK::Control::FSMMemory::operator=;

    // The argument's C++ type decides the stored datatype: add("x", 1) asks for the ID of int,
    // add("x", 1.0f) for that of float. The result is addValue's own.
    template <class T>
    bool add(char const* name, T value) {
        return addValue(name, &value, VESK::Control::variableDatatypeIDOf<T>());
    }
};

}  // namespace VeskTest

#endif

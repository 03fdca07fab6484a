/*
 * Produces the bytes of saved instances and managers for tests of loading and saving.
 * StoredInstance writes an instance item by item and can be run through storedBytes, while
 * savedInstance and savedState let the library do the writing. instanceShape sums up an instance
 * in one line, so that a test can compare it with an expected text. In StoredInstance::write the
 * order of the calls, the item names and the integer widths together make up the stored layout, so
 * a change to one of them changes the bytes.
 */
#ifndef VESK_TESTS_CONTROL_SUPPORT_STOREDINSTANCE_H
#define VESK_TESTS_CONTROL_SUPPORT_STOREDINSTANCE_H

#include "support/teststreams.h"

#include <vesk/common/memory/memorystream.h>
#include <vesk/common/platform/endian.h>
#include <vesk/common/serialize/binaryserializestorage.h>
#include <vesk/common/utility/basicstring.h>
#include <vesk/control/fsmmanager.h>
#include <vesk/control/instance/fsminstance.h>
#include <vesk/control/instance/fsminstanceserializer.h>
#include <vesk/control/interface.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace VeskTest {

/// The items of one stored "fsminstance" object, written by hand so that a test can damage
/// any of them. The defaults are a started instance "copy" of the guard fixture's Guard in
/// Idle, its 3000 ms timer armed, no variables stored.
struct StoredInstance {
    std::string type = "fsminstance";
    uint32_t version = 26;
    std::string set = "guard_ai";
    std::string root = "Guard";
    // The item's name is a field of its own, so a test can store the right value under a wrong
    // name.
    std::string startedName = "started";
    bool startedAsNumber = false;  ///< an item of another kind: the storage throws
    // Each entry is an FSM name and the number stored after it as "subfsmid".
    std::vector<std::pair<std::string, uint16_t>> stack;
    std::string stackItemName = "fsm";
    uint16_t transition = 0xFFFF;
    uint16_t index = 0xFFFF;
    uint16_t next = 0xFFFF;
    uint8_t upcount = 0;
    uint32_t local = 0;
    uint32_t exit = 0x7FFF;
    // Written before the events list and under the same item name, "event"; only the count in
    // front of each list tells where one ends and the other begins.
    std::vector<std::string> commandEvents;
    std::vector<std::string> events;
    std::string currentFSM = "Guard";
    std::string currentState = "Idle";

    void write(VESK::Common::Serialize::SerializeStorage& out) const {
        using VESK::Common::BasicString;
        // Opens the object that writeClassExit closes at the end; every item between the two
        // belongs to it.
        out.writeClassEnter("copy", type.c_str(), "", version);
        out.write("fsmset", BasicString<char>(set.c_str()));
        out.write("rootFSM", BasicString<char>(root.c_str()));
        if (startedAsNumber) {
            // Same position and name as the normal item, but a 32-bit number instead of a bool, so
            // only the kind is wrong.
            out.write(startedName.c_str(), uint32_t(1));
        } else {
            out.write(startedName.c_str(), true);
        }
        // The count comes from the vector, so it agrees with the entries that follow. Two entries
        // give the count 2, then name, number, name, number.
        out.write("numStackEntries", static_cast<uint32_t>(stack.size()));
        for (auto const& entry : stack) {
            out.write(stackItemName.c_str(), BasicString<char>(entry.first.c_str()));
            out.write("subfsmid", entry.second);
        }
        // This item and the other literals below are the same for every StoredInstance; only items
        // backed by a field can be varied.
        out.write("suspended", false);
        out.write("handlingEvent", false);
        // The field's type picks the write overload and so the stored width: 16 bits here, 8 for
        // upcount, 32 for local and exit.
        out.write("currentTransitionID", transition);
        out.write("currentTransitionIndex", index);
        out.write("nextCommand", next);
        out.write("currentUpcount", upcount);
        out.write("nextLocalTBTransition", local);
        out.write("nextExitTBTransition", exit);
        out.write("localActive", true);
        out.write("suspendedUpdate", false);
        out.write("timer", uint32_t(3000));
        out.write("numCommandEventQueueEntries", static_cast<uint32_t>(commandEvents.size()));
        for (std::string const& event : commandEvents) {
            out.write("event", BasicString<char>(event.c_str()));
        }
        out.write("numEventQueueEntries", static_cast<uint32_t>(events.size()));
        for (std::string const& event : events) {
            out.write("event", BasicString<char>(event.c_str()));
        }
        out.write("currentFSM", BasicString<char>(currentFSM.c_str()));
        out.write("currentState", BasicString<char>(currentState.c_str()));
        // A count of zero, so no variable items follow it.
        out.write("numVariables", uint32_t(0));
        out.writeClassExit();
    }
};

/// The bytes of a storage (little-endian) whose content `write` writes.
inline Bytes storedBytes(std::function<void(VESK::Common::Serialize::SerializeStorage&)> const& write) {
    using namespace VESK::Common;
    Memory::MemoryStream stream("state", 4096);
    Serialize::BinarySerializeStorage out(Serialize::SerializeStorage::SMODE_OUTPUT, Platform::Endian::ENDIAN_LITTLE);
    out.open(&stream);
    // The callback gets a storage that is already open for output, and must leave opening and
    // closing to this function.
    write(out);
    // Closed before the bytes are taken, so that anything the storage writes on closing is part of
    // the result.
    out.close();
    return bytesOf(stream);
}

/// The bytes of an instance written by FSMInstanceSerializer; the stream must stay open.
inline Bytes savedInstance(VESK::Control::FSMInstance* instance,
                           VESK::Common::Platform::Endian::Endiness order = VESK::Common::Platform::Endian::ENDIAN_LITTLE,
                           int bufferSize = 0) {
    VESK::Common::Memory::MemoryStream stream("instance", 4096);
    VESK::Control::FSMInstanceSerializer::writeFSMInstance(&stream, instance, order, bufferSize);
    EXPECT_FALSE(stream.isClosed());
    return bytesOf(stream);
}

/// The bytes of the manager's saved state.
inline Bytes savedState(VESK::Control::FSMManager* manager,
                        VESK::Common::Platform::Endian::Endiness order = VESK::Common::Platform::Endian::ENDIAN_LITTLE,
                        int bufferSize = 0) {
    VESK::Common::Memory::MemoryStream stream("manager", 4096);
    manager->saveState(&stream, order, bufferSize);
    // saveState must leave the caller's stream open too, as bytesOf still reads from it.
    EXPECT_FALSE(stream.isClosed());
    return bytesOf(stream);
}

/// An instance as "<root FSM> started|stopped <current FSM>.<state> stack=<depth>", "-" for
/// what it lacks.
inline std::string instanceShape(VESK::Control::FSMInstance const* instance) {
    // A text for null lets a test compare the result of a failed load without checking the pointer
    // first.
    if (instance == nullptr) {
        return "null";
    }
    VESK::Control::FSMManager* manager = VESK::Control::Interface::getFSMManager();
    // The FSMs are looked up first, because an ID without an FSM has no name to ask for and is
    // shown as "-".
    VESK::Control::FSM* root = manager->getFSM(instance->getRootFSM());
    VESK::Control::FSM* current = manager->getFSM(instance->getCurrentFSM());
    std::string shape = root != nullptr ? manager->getFSMName(instance->getRootFSM()).getCString() : "-";
    shape += instance->isStarted() ? " started " : " stopped ";
    if (current == nullptr) {
        // Without a current FSM the state and the stack depth are left out, as in "Guard stopped
        // -".
        return shape + "-";
    }
    // A started Guard in Idle with nothing on its stack gives "Guard started Guard.Idle stack=0".
    return shape + manager->getFSMName(instance->getCurrentFSM()).getCString() + "." +
           instance->getCurrentStateName().getCString() + " stack=" +
           std::to_string(instance->getFSMStack().size());
}

}  // namespace VeskTest

#endif

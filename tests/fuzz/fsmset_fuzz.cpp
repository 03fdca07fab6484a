// Reads arbitrary bytes as an FSM set file on a freshly started control library (sets are
// never unloaded, so each input gets a library of its own; the reflection layer below it
// stays up). Every set that loads is queried:
// its FSMs, events, declarations, states and variables by the manager's lookups, and each
// FSM's memory is written and read back into an instance's copy.

#include "controlfuzz.h"
#include "fuzzsupport.h"

#include <vesk/common/memory/memorystream.h>
#include <vesk/common/reflection/reflectioninterface.h>
#include <vesk/common/serialize/binaryserializestorage.h>
#include <vesk/control/fsmmanager.h>

#include "fsm/fsm.h"

using namespace VESK::Common;
using namespace VESK::Control;
using ControlInterface = VESK::Control::Interface;

namespace {

void writeAndReadBack(FSMMemory const& memory, FSMID owner) {
    Memory::MemoryStream stream("memory", 256);
    {
        Serialize::BinarySerializeStorage out(Serialize::SerializeStorage::SMODE_OUTPUT,
                                              Platform::Endian::ENDIAN_LITTLE);
        if (!out.open(&stream)) {
            return;
        }
        memory.writeToStream(&out);
        out.close();
    }
    stream.seek(0, IO::Stream::SORIGIN_BEGIN);
    Serialize::BinarySerializeStorage in(Serialize::SerializeStorage::SMODE_INPUT, Platform::Endian::ENDIAN_LITTLE);
    if (in.open(&stream)) {
        VeskFuzz::InstanceMemory copy(memory, owner);
        copy.initFromStream(&in);
    }
}

void query(FSMManager* manager) {
    for (Iterator<FSMSetID> set = manager->getFSMSetIterator(); !set.reachedEnd(); ++set) {
        manager->getFSMSetName(set.getID());
        for (Iterator<FSMEventID> event = manager->getEventIterator(set.getID()); !event.reachedEnd(); ++event) {
            manager->getEventName(set.getID(), event.getID());
        }
        for (auto function = manager->getFunctionIterator(set.getID()); !function.reachedEnd(); ++function) {
            function.getFunctionName();
        }
        for (Iterator<FSMID> fsm = manager->getFSMIterator(set.getID()); !fsm.reachedEnd(); ++fsm) {
            FSM const* definition = manager->getFSM(fsm.getID());
            VeskFuzz::require(definition != nullptr, "a named FSM exists");
            VeskFuzz::require(manager->getFSMSetID(fsm.getID()) == set.getID(), "an FSM knows its set");
            for (uint32_t state = 0; state < definition->mStates.size(); ++state) {
                manager->getStateName(fsm.getID(), FSMStateID(static_cast<uint16_t>(state)));
            }
            for (FSMVariableIterator variable = manager->getVariableIterator(fsm.getID()); !variable.reachedEnd();
                 ++variable) {
                VeskFuzz::require(variable.getDatatypeID() == manager->getVariableDatatypeID(variable.getID()),
                                  "a variable's handle resolves in its FSM");
                manager->getVariableName(variable.getID());
            }
            manager->getRequiredFunctionsOfFSM(fsm.getID());
            writeAndReadBack(definition->mMemory, fsm.getID());
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    VeskFuzz::startLibrary();
    // The reflection layer stays started for the run (its start is counted), so that each
    // input's start of the control library only binds the datatypes made once here.
    Reflection::ReflectionInterface::init(SharedPtr<Reflection::Datatype::DatatypeManager>(
        new (VESK::Common::Interface::getGlobalAllocator()) Reflection::Datatype::DatatypeManager()));
    std::atexit([] { Reflection::ReflectionInterface::close(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
    VeskFuzz::startControl();
    try {
        Memory::MemoryStream stream("fuzz.xml", 4096);
        VeskFuzz::fill(stream, data, size);
        ControlInterface::getFSMManager()->loadFSMSet(&stream);
        query(ControlInterface::getFSMManager());
    }
    VESK_FUZZ_CATCH
    ControlInterface::closeLibrary();
    return 0;
}

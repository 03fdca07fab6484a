// Reads arbitrary bytes as an FSM set file on a freshly started control library (sets are
// never unloaded, so each input gets a library of its own; the reflection layer below it
// stays up). Every set that loads is queried:
// its FSMs, events, declarations, states and variables by the manager's lookups, and each
// FSM's memory is written and read back into an instance's copy; its transition tables are
// checked and its conditions evaluated over that copy. Then each FSM runs as an instance:
// started, sent every event of its set (and the invalid one) and updated a few times.

#include "controlfuzz.h"
#include "fuzzsupport.h"

#include <vesk/common/memory/memorystream.h>
#include <vesk/common/reflection/reflectioninterface.h>
#include <vesk/common/serialize/binaryserializestorage.h>
#include <vesk/common/callback/mathcallback.h>
#include <vesk/control/fsmmanager.h>
#include <vesk/control/instance/fsminstance.h>

#include "formula/fsmvariableaccessor.h"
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

bool names(FSM const& fsm, CollectionIndex index) {
    return index == NO_COLLECTION || index < fsm.mCollections.size();
}

// Every table names a collection of the FSM, time lists are sorted, every filed transition
// has its condition and only built commands, and each condition evaluates over an
// instance's copy of the memory.
void checkTransitions(FSM const& fsm) {
    for (auto const& entry : fsm.mGlobalTransitions) {
        VeskFuzz::require(names(fsm, entry.second), "a global table names a collection");
    }
    for (FSMState const* state : fsm.mStates) {
        VeskFuzz::require(names(fsm, state->mDirectTransitions), "a state's direct slot names a collection");
        uint32_t previous = 0;
        for (TimeBasedTransitionEntry const& entry : state->mTimeBasedTransitions) {
            VeskFuzz::require(names(fsm, entry.mCollection), "a time list names a collection");
            VeskFuzz::require(entry.mTime >= previous, "a time list is sorted");
            previous = entry.mTime;
        }
    }
    VeskFuzz::InstanceMemory instance(fsm.mMemory, fsm.mID);
    // Host functions are not registered here: their calls only raise assertions.
    FSMVariableAccessor accessor(&instance, const_cast<FSMFunctionRegistrar*>(&fsm.mFunctionRegistrar));
    for (FSMTransitionCollection const& collection : fsm.mCollections) {
        for (FSMTransition const& transition : collection.mTransitions) {
            VeskFuzz::require(transition.mCondition != nullptr, "a filed transition has its condition");
            for (Command const* command : transition.mCommands) {
                VeskFuzz::require(command != nullptr && command->getType() <= Command::TYPE_FSM_INTERNAL,
                                  "a filed command is built");
            }
            bool result = false;
            transition.mCondition->getTypedValue(result, &accessor);
        }
    }
}

// Random numbers that walk every draw of a collection.
class CountingMath : public VESK::Common::Callback::MathCallback {
public:
    uint32_t getRandomNumber() override { return mNext++ * 37u; }

private:
    uint32_t mNext = 0;
};

void run(FSMManager* manager, FSMSetID set, FSMID fsm) {
    FSMInstanceID const id = manager->instantiateFSM(fsm);
    FSMInstance* instance = manager->getFSMInstance(id);
    VeskFuzz::require(instance != nullptr, "a known FSM gets an instance");
    manager->setGametime(0);
    instance->startFSM();
    for (Iterator<FSMEventID> event = manager->getEventIterator(set); !event.reachedEnd(); ++event) {
        instance->handleEvent(event.getID());
    }
    instance->handleEvent(FSMManager::InvalidFSMEventID);
    for (uint32_t time : {1000u, 5000u, 60000u, 0xFFFFFFF0u}) {
        manager->update(time);
    }
    manager->removeFSMInstance(id);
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
            checkTransitions(*definition);
            run(manager, set.getID(), fsm.getID());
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
    VeskFuzz::startControl(SharedPtr<VESK::Common::Callback::MathCallback>(new CountingMath()));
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

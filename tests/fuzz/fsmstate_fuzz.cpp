// Reads arbitrary bytes as a saved manager state (restoreState from a stream, unbuffered or
// through a small buffer, and by name from a host's file in memory) and as a saved instance
// (readFSMInstance) over the guard fixture, with two instances alive before: one idle, one
// suspended inside a host call in its Combat sub-FSM with an event waiting. A restore by name
// that answers true has replaced the instances, so the stream form restores the same. Then whatever is there runs: started when it is not, sent every event, resumed
// and updated over a few frames, and the whole state is saved again. Each input ends by
// restoring an empty state, which removes every instance.

#include "../support/memoryfileio.h"
#include "controlfuzz.h"
#include "fuzzsupport.h"

#include <vesk/common/memory/memorystream.h>
#include <vesk/control/fsmmanager.h>
#include <vesk/control/instance/fsminstance.h>
#include <vesk/control/instance/fsminstanceserializer.h>

#include <cstdlib>
#include <vector>

using namespace VESK;
using namespace VESK::Common;
using namespace VESK::Control;
using ControlInterface = VESK::Control::Interface;

namespace {

FSMID gGuard;
FSMSetID gSet;
std::vector<uint8_t> gEmptyState;
/// Instances with IDs below this are driven one by one; the others only by the frames.
constexpr uint32_t DRIVEN_IDS = 32;
FSMInstance* gSuspendNext = nullptr;
VeskTest::MemoryFileIO* gFiles = nullptr;

void hostLog(BasicString<char> const&) {}
void playAnim(BasicString<char> const&, float) {
    if (gSuspendNext != nullptr) {
        gSuspendNext->suspend();
        gSuspendNext = nullptr;
    }
}
float distToPlayer() { return 10.0f; }
void setAlarm(bool) {}

void restore(uint8_t const* data, size_t size, int bufferSize) {
    Memory::MemoryStream stream("state", 4096);
    VeskFuzz::fill(stream, data, size);
    ControlInterface::getFSMManager()->restoreState(&stream, bufferSize);
}

bool sameBytes(IO::Stream& a, IO::Stream& b) {
    std::vector<uint8_t> bytes[2];
    IO::Stream* streams[2] = {&a, &b};
    for (int i = 0; i < 2; ++i) {
        bytes[i].resize(streams[i]->getLength());
        streams[i]->seek(0, IO::Stream::SORIGIN_BEGIN);
        streams[i]->read(bytes[i].data(), bytes[i].size());
    }
    return bytes[0] == bytes[1];
}

void setUpInstances(FSMManager* manager) {
    manager->setGametime(0);
    manager->getFSMInstance(manager->instantiateFSM(gGuard))->startFSM();
    FSMInstance* fighter = manager->getFSMInstance(manager->instantiateFSM(gGuard));
    fighter->startFSM();
    fighter->handleEvent(manager->getEventID(gSet, "player_seen"));
    gSuspendNext = fighter;
    manager->update(500);  // Aim -> Shoot, suspended inside PlayAnim
    gSuspendNext = nullptr;
    fighter->handleEvent(manager->getEventID(gSet, "shot_done"));
}

void drive(FSMManager* manager) {
    for (uint32_t id = 0; id < DRIVEN_IDS; ++id) {
        FSMInstance* instance = manager->getFSMInstance(FSMInstanceID(id));
        if (instance == nullptr) {
            continue;
        }
        if (!instance->isStarted()) {
            instance->startFSM();
        }
        instance->resume();
        for (Iterator<FSMEventID> event = manager->getEventIterator(gSet); !event.reachedEnd(); ++event) {
            instance->handleEvent(event.getID());
        }
        instance->handleEvent(FSMManager::InvalidFSMEventID);
    }
    for (uint32_t frame = 1; frame <= 4; ++frame) {
        manager->update(frame * 1500);
    }
    Memory::MemoryStream saved("saved", 4096);
    manager->saveState(&saved, Platform::Endian::ENDIAN_BIG, 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    VeskFuzz::startLibrary();
    gFiles = new VeskTest::MemoryFileIO();
    VeskFuzz::startControl(SharedPtr<Common::Callback::MathCallback>(new Common::Callback::MathCallback()),
                           SharedPtr<Common::Callback::FileIOCallback>(gFiles));
    std::atexit([] { ControlInterface::closeLibrary(); });
    gGuard = VeskFuzz::loadFixtureFSM(VESK_FUZZ_GUARD_SET, "Guard");
    FSMManager* manager = ControlInterface::getFSMManager();
    gSet = manager->getFSMSetID(gGuard);
    manager->registerFunctionForSet(gSet, "Log", &hostLog);
    manager->registerFunctionForSet(gSet, "PlayAnim", &playAnim);
    manager->registerFunctionForSet(gSet, "DistToPlayer", &distToPlayer);
    manager->registerFunctionForSet(gSet, "SetAlarm", &setAlarm);
    Memory::MemoryStream empty("empty", 256);
    manager->saveState(&empty, Platform::Endian::ENDIAN_LITTLE, 0);
    gEmptyState.resize(empty.getLength());
    empty.seek(0, IO::Stream::SORIGIN_BEGIN);
    empty.read(gEmptyState.data(), gEmptyState.size());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
    FSMManager* manager = ControlInterface::getFSMManager();
    setUpInstances(manager);
    try {
        restore(data, size, size % 2 == 0 ? 0 : 61);
    }
    VESK_FUZZ_CATCH
    try {
        Memory::MemoryStream stream("instance", 4096);
        VeskFuzz::fill(stream, data, size);
        FSMInstanceSerializer::readFSMInstance(&stream, size % 3 == 0 ? 0 : 29);
    }
    VESK_FUZZ_CATCH
    gFiles->files["fuzz.state"].assign(reinterpret_cast<char const*>(data), size);
    bool restoredByName = false;
    try {
        restoredByName = manager->restoreState("fuzz.state", 0);
    }
    VESK_FUZZ_CATCH
    if (restoredByName) {
        Memory::MemoryStream byName("byName", 4096);
        manager->saveState(&byName, Platform::Endian::ENDIAN_LITTLE, 0);
        restore(data, size, 0);
        Memory::MemoryStream byStream("byStream", 4096);
        manager->saveState(&byStream, Platform::Endian::ENDIAN_LITTLE, 0);
        VeskFuzz::require(sameBytes(byName, byStream), "a state restored by name restores the same from a stream");
    }
    try {
        drive(manager);
    }
    VESK_FUZZ_CATCH
    restore(gEmptyState.data(), gEmptyState.size(), 0);
    VeskFuzz::require(manager->getFSMInstance(FSMInstanceID(0)) == nullptr, "an empty state removes every instance");
    return 0;
}

// veskcontrol_demo: the behaviour-control library end to end. Loads the guard set
// (tests/data/control/guard_ai.xml: guards that idle, patrol, investigate noises, fight in a
// Combat sub-FSM when they see the player and flee when hurt), registers the four host
// functions it declares, makes the guards (every third one hurt already) and runs frames of
// 16 ms with a scripted list of events. Files go through the host's own file callback over
// the kit's platform file layer, random numbers through a seeded xorshift generator.
//
//     veskcontrol_demo [guards] [frames]      (default 8 guards, 900 frames)
//
// guard_ai.xml is found beside the program, in the installed share folder, or in the source
// tree, in that order.
//
// Prints the debug trace of instances 0 and 1 (of those made) and a summary of the states
// entered and the host calls. Halfway, after guard 2 was removed (when there are more than
// two), it saves the live instances (and lists their IDs) to veskcontrol_demo.state in the working directory and runs on; then it
// restores the file, sets the game time back, seeds the generator again and runs the same
// frames a second time. Whether the state file can be written is checked before the run.
// --help (or -h) prints the usage and exits with 0. Exits with 1 when the state file cannot
// be written, when the instance IDs or the trace of that replay differ from the first run's,
// and on any assertion or exception; with 2 on a wrong command line.

#include <vesk/common/callback/assertcallback.h>
#include <vesk/common/callback/fileiocallback.h>
#include <vesk/common/callback/mathcallback.h>
#include <vesk/common/exceptions/exception.h>
#include <vesk/common/interface.h>
#include <vesk/common/platform/file.h>
#include <vesk/control/callback/debugcallback.h>
#include <vesk/control/fsmmanager.h>
#include <vesk/control/instance/fsminstance.h>
#include <vesk/control/interface.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/commandline.h"
#include "support/countingasserts.h"
#include "support/datafile.h"
#include "support/outputfile.h"

using namespace VESK;
using Common::BasicString;
using Common::SharedPtr;
using Control::FSMInstanceID;
using Control::FSMManager;

namespace {

constexpr uint32_t FRAME_MS = 16;
/// Limits of the command line.
constexpr long long MAX_GUARDS = 1000;
constexpr long long MAX_FRAMES = 1000000;
constexpr char const* STATE_FILE = "veskcontrol_demo.state";
constexpr uint32_t FIRST_SEED = 12345;
constexpr uint32_t REPLAY_SEED = 777;
/// Instances whose trace is printed, of those made (a run of one guard traces instance 0 only).
constexpr uint32_t WATCHED[] = {0, 1};
/// The guard that leaves before the save (when there are more than two).
constexpr uint32_t LEAVING = 2;

/// The host's files: local files through the kit's platform layer, a descriptor per handle.
class PlatformFileIO : public Common::Callback::FileIOCallback {
public:
    bool isValidHandle(int32_t handle) override { return handle >= 0; }
    int32_t getInvalidHandle() override { return -1; }
    int openFile(int32_t& handle, BasicString<char> const& path, int mode) override {
        using namespace Common::Platform;
        unsigned int flags = 0;
        switch (mode) {
            case OPEN_READ: flags = FOPEN_READ; break;
            case OPEN_READWRITE: flags = FOPEN_READWRITE; break;
            case OPEN_CREATE: flags = FOPEN_READWRITE | FOPEN_CREATE | FOPEN_TRUNCATE; break;
            default: handle = -1; return RESULT_ACCESS_DENIED;
        }
        FileError error = FERROR_NONE;
        handle = Common::Platform::openFile(path.getCString(), flags, error);
        if (handle >= 0) {
            return 0;
        }
        handle = -1;
        switch (error) {
            case FERROR_NOT_FOUND: return RESULT_FILE_NOT_FOUND;
            case FERROR_ACCESS_DENIED: return RESULT_ACCESS_DENIED;
            case FERROR_IS_DIRECTORY: return RESULT_IS_DIRECTORY;
            default: return RESULT_OTHER_ERROR;
        }
    }
    int closeFile(int32_t handle) override {
        Common::Platform::closeFile(handle);
        return 0;
    }
    int64_t getFileLength(int32_t handle) override {
        int64_t const length = Common::Platform::getFileLength(handle);
        return length < 0 ? int64_t(RESULT_INVALID_HANDLE) : length;
    }
    int readFile(void* buffer, uint32_t size, int32_t handle) override {
        Common::Platform::FileError error = Common::Platform::FERROR_NONE;
        int64_t const count = Common::Platform::readFile(handle, buffer, size, error);
        return count < 0 ? 0 : static_cast<int>(count);
    }
    int writeFile(void const* buffer, uint32_t size, int32_t handle) override {
        Common::Platform::FileError error = Common::Platform::FERROR_NONE;
        if (Common::Platform::writeFile(handle, buffer, size, error) >= 0) {
            return static_cast<int>(size);
        }
        return error == Common::Platform::FERROR_NO_SPACE ? RESULT_DISK_FULL : RESULT_OTHER_ERROR;
    }
    int64_t tellFile(int32_t handle) override {
        int64_t const position = Common::Platform::tellFile(handle);
        return position < 0 ? int64_t(RESULT_INVALID_HANDLE) : position;
    }
    int64_t seekFile(int64_t offset, int origin, int32_t handle) override {
        using namespace Common::Platform;
        // The kit's origins: 1 current, 2 end, 3 begin.
        if (origin < 1 || origin > 3) {
            return RESULT_OTHER_ERROR;
        }
        FileSeekOrigin const from = origin == 1 ? FSEEK_CURRENT : (origin == 2 ? FSEEK_END : FSEEK_BEGIN);
        int64_t const position = Common::Platform::seekFile(handle, offset, from);
        return position < 0 ? int64_t(RESULT_OUT_OF_RANGE) : position;
    }
    BasicString<char> getFullPath(BasicString<char> const& path) override {
        BasicString<char> full;
        return Common::Platform::getFullPath(path.getCString(), full) ? full : path;
    }
};

/// Random numbers of a xorshift generator, 15 bits per draw; seeded by the host.
class XorShiftMath : public Common::Callback::MathCallback {
public:
    void initalizeRandomGenerator(unsigned int seed) override { mState = seed != 0 ? seed : 1; }
    uint32_t getRandomNumber() override {
        mState ^= mState << 13;
        mState ^= mState >> 17;
        mState ^= mState << 5;
        return mState & 0x7FFF;
    }

private:
    uint32_t mState = 1;
};

/// What the guards do: every notification as a trace line, and the states entered.
class Recorder : public Control::Callback::DebugCallback {
public:
    void onEventStarted(FSMInstanceID instance, Control::FSMEventID event) override {
        note(instance, "event " + eventName(event));
    }
    void onEventQueued(FSMInstanceID instance, Control::FSMEventID event) override {
        note(instance, "queued " + eventName(event));
    }
    void onStateChanged(FSMInstanceID instance, Control::FSMStateID from, Control::FSMStateID to,
                        Control::FSMID fromFSM, Control::FSMID toFSM, int) override {
        std::string const entered = stateName(toFSM, to);
        ++mEntries[entered];
        note(instance, stateName(fromFSM, from) + " > " + entered);
    }
    void onProbabilityRejected(FSMInstanceID instance) override { note(instance, "draw rejected"); }

    struct Line {
        uint32_t instance;
        std::string text;
    };
    std::vector<Line> mTrace;
    std::map<std::string, int> mEntries;
    Control::FSMSetID mSet;

private:
    void note(FSMInstanceID instance, std::string const& what) {
        char time[16];
        std::snprintf(time, sizeof time, "%6u ms ", mFSMManager->getGametime());
        mTrace.push_back(Line{Common::GetIDWrapperValue(instance), time + what});
    }
    std::string eventName(Control::FSMEventID event) const {
        return mFSMManager->getEventName(mSet, event).getCString();
    }
    std::string stateName(Control::FSMID fsm, Control::FSMStateID state) const {
        return std::string(mFSMManager->getFSMName(fsm).getCString()) + "." +
               mFSMManager->getStateName(fsm, state).getCString();
    }
};

// The host functions the set declares.
std::map<std::string, int> gHostCalls;
void hostLog(BasicString<char> const&) { ++gHostCalls["Log"]; }
void playAnim(BasicString<char> const&, float) { ++gHostCalls["PlayAnim"]; }
void setAlarm(bool) { ++gHostCalls["SetAlarm"]; }
/// The player walks to and fro: 4 to 24 m from every guard over 320 ms steps.
float distToPlayer() {
    ++gHostCalls["DistToPlayer"];
    return 4.0f + static_cast<float>((Control::Interface::getFSMManager()->getGametime() / 320) % 21);
}

/// The script, repeating every 300 frames: at a frame, an event to every guard, or to the
/// guards with even IDs.
struct Cue {
    uint32_t frame;
    char const* event;
    bool evenOnly;
};
Cue const SCRIPT[] = {{40, "noise", false},      {120, "player_seen", true}, {150, "shot_done", false},
                      {190, "shot_done", false}, {200, "hurt", false},       {230, "shot_done", false},
                      {260, "enemy_lost", false}, {280, "noise", false}};

class Demo {
public:
    Demo(FSMManager* manager, Recorder* recorder, XorShiftMath* math, uint32_t guards, std::string guardSet)
        : mManager(manager), mRecorder(recorder), mMath(math), mGuards(guards), mGuardSet(std::move(guardSet)) {}

    /// Loads the set, registers the host functions and makes the guards; false on failure.
    bool setUp() {
        Control::FSMSetID const set = mManager->loadFSMSet(mGuardSet.c_str());
        Control::FSMID const guard = mManager->getFSMID(set, "Guard");
        if (guard == FSMManager::InvalidFSMID) {
            std::fprintf(stderr, "veskcontrol_demo: cannot load %s\n", mGuardSet.c_str());
            return false;
        }
        mRecorder->mSet = set;
        mManager->registerFunctionForSet(set, "Log", &hostLog);
        mManager->registerFunctionForSet(set, "PlayAnim", &playAnim);
        mManager->registerFunctionForSet(set, "DistToPlayer", &distToPlayer);
        mManager->registerFunctionForSet(set, "SetAlarm", &setAlarm);
        mManager->setGametime(0);
        mMath->initalizeRandomGenerator(FIRST_SEED);
        for (uint32_t i = 0; i < mGuards; ++i) {
            Control::FSMInstance* instance = mManager->getFSMInstance(mManager->instantiateFSM(guard));
            if (i % 3 == 2) {
                int const health = 15;
                instance->getMemory().setValueByPtr(&health, instance->getVariableID("health"));
            }
            instance->startFSM();
        }
        return true;
    }

    /// Runs frames [first, last): the cues of each frame, then the update.
    void run(uint32_t first, uint32_t last) {
        for (uint32_t frame = first; frame < last; ++frame) {
            for (Cue const& cue : SCRIPT) {
                if (frame % 300 == cue.frame) {
                    send(cue);
                }
            }
            mManager->update(frame * FRAME_MS);
        }
    }

    std::vector<uint32_t> liveIDs() const {
        std::vector<uint32_t> ids;
        for (uint32_t id = 0; id < mGuards; ++id) {
            if (mManager->getFSMInstance(FSMInstanceID(id)) != nullptr) {
                ids.push_back(id);
            }
        }
        return ids;
    }

private:
    void send(Cue const& cue) {
        Control::FSMEventID const event = mManager->getEventID(mRecorder->mSet, cue.event);
        for (uint32_t id : liveIDs()) {
            if (!cue.evenOnly || id % 2 == 0) {
                // Looked up by ID at every use: a restore replaces the instances.
                mManager->getFSMInstance(FSMInstanceID(id))->handleEvent(event);
            }
        }
    }

    FSMManager* mManager;
    Recorder* mRecorder;
    XorShiftMath* mMath;
    uint32_t mGuards;
    std::string mGuardSet;
};

std::string idList(std::vector<uint32_t> const& ids) {
    std::string text;
    for (uint32_t id : ids) {
        text += (text.empty() ? "" : " ") + std::to_string(id);
    }
    return text;
}

/// The trace lines from position `from` on, of every instance.
std::vector<std::string> traceFrom(Recorder const& recorder, size_t from) {
    std::vector<std::string> lines;
    for (size_t i = from; i < recorder.mTrace.size(); ++i) {
        lines.push_back(std::to_string(recorder.mTrace[i].instance) + " " + recorder.mTrace[i].text);
    }
    return lines;
}

/// One line that names the state file and why it could not be written; 1.
int stateFileFailure(std::string const& reason) {
    std::fprintf(stderr, "veskcontrol_demo: cannot write state file '%s': %s\n", STATE_FILE, reason.c_str());
    return 1;
}

/// Saves the live instances to STATE_FILE; "" when done, else why not. A failure the library
/// reports by an assertion is the user's (a full disk, a file taken away since the run
/// started), so it is held and shown in the one line instead of counted; the reason given is
/// the system's when a fresh try to open the file for writing still fails.
std::string saveState(FSMManager* manager, VeskExample::CountingAsserts& asserts) {
    std::string failure;
    asserts.mHolding = true;
    asserts.mHeld.clear();
    try {
        if (!manager->saveState(STATE_FILE)) {
            failure = "the save failed";
        }
    } catch (Common::Exceptions::Exception* e) {
        failure = e->mMessage.getCString();
        delete e;
    }
    asserts.mHolding = false;
    if (failure.empty() && asserts.mHeld.empty()) {
        return std::string();
    }
    std::string const systemReason = VeskExample::unwritableFile(STATE_FILE);
    return !systemReason.empty() ? systemReason : (!failure.empty() ? failure : std::string("the save failed"));
}

int run(uint32_t guards, uint32_t frames, std::string const& guardSet, Recorder& recorder, XorShiftMath& math,
        VeskExample::CountingAsserts& asserts) {
    FSMManager* manager = Control::Interface::getFSMManager();
    Demo demo(manager, &recorder, &math, guards, guardSet);
    if (!demo.setUp()) {
        return 1;
    }
    uint32_t const saveFrame = frames / 2;
    // A guard leaves before the save: its ID stays free across it.
    demo.run(0, saveFrame > 50 ? saveFrame - 50 : 0);
    if (guards > LEAVING) {
        manager->removeFSMInstance(FSMInstanceID(LEAVING));
    }
    demo.run(saveFrame > 50 ? saveFrame - 50 : 0, saveFrame);

    std::vector<uint32_t> const savedIDs = demo.liveIDs();
    // The game time is the host's, not part of the state: it is set back by hand.
    Common::Platform::MilliSeconds const savedTime = manager->getGametime();
    std::string const saveProblem = saveState(manager, asserts);
    if (!saveProblem.empty()) {
        for (uint32_t id : savedIDs) {
            manager->removeFSMInstance(FSMInstanceID(id));
        }
        return stateFileFailure(saveProblem);
    }
    math.initalizeRandomGenerator(REPLAY_SEED);
    size_t const traceAtSave = recorder.mTrace.size();
    demo.run(saveFrame, frames);
    std::vector<std::string> const firstRun = traceFrom(recorder, traceAtSave);

    std::printf("veskcontrol_demo: %u guard%s, %u frame%s of %u ms\n", guards, guards == 1 ? "" : "s", frames,
                frames == 1 ? "" : "s", FRAME_MS);
    for (uint32_t watched : WATCHED) {
        if (watched >= guards) {
            continue;  // no such guard
        }
        std::printf("\ntrace of instance %u:\n", watched);
        for (Recorder::Line const& line : recorder.mTrace) {
            if (line.instance == watched) {
                std::printf("  %s\n", line.text.c_str());
            }
        }
    }
    std::printf("\nstates entered:");
    for (auto const& entry : recorder.mEntries) {
        std::printf(" %s %d,", entry.first.c_str(), entry.second);
    }
    std::printf("\nhost calls:");
    for (auto const& entry : gHostCalls) {
        std::printf(" %s %d,", entry.first.c_str(), entry.second);
    }
    std::printf("\n\nsaved instances %s at %u ms to %s\n", idList(savedIDs).c_str(), savedTime, STATE_FILE);

    if (!manager->restoreState(STATE_FILE, 4096)) {
        // The library wrote why to the standard error stream; the instances are the first run's.
        std::fprintf(stderr, "veskcontrol_demo: cannot restore state file '%s'\n", STATE_FILE);
        for (uint32_t id : demo.liveIDs()) {
            manager->removeFSMInstance(FSMInstanceID(id));
        }
        return 1;
    }
    manager->setGametime(savedTime);
    math.initalizeRandomGenerator(REPLAY_SEED);
    std::vector<uint32_t> const restoredIDs = demo.liveIDs();
    size_t const traceAtRestore = recorder.mTrace.size();
    demo.run(saveFrame, frames);
    std::vector<std::string> const replay = traceFrom(recorder, traceAtRestore);

    std::printf("restored instances %s, replayed frames %u to %u: ", idList(restoredIDs).c_str(), saveFrame,
                frames);
    if (restoredIDs != savedIDs) {
        std::printf("the IDs differ\n");
        return 1;
    }
    if (replay != firstRun) {
        std::printf("the trace differs\n");
        for (size_t i = 0; i < replay.size() || i < firstRun.size(); ++i) {
            std::string const a = i < firstRun.size() ? firstRun[i] : "-";
            std::string const b = i < replay.size() ? replay[i] : "-";
            if (a != b) {
                std::printf("  first: %s\n  again: %s\n", a.c_str(), b.c_str());
                break;
            }
        }
        return 1;
    }
    std::printf("same trace (%zu lines)\n", replay.size());
    for (uint32_t id : restoredIDs) {
        manager->removeFSMInstance(FSMInstanceID(id));
    }
    return 0;
}

char const* const USAGE =
    "usage: veskcontrol_demo [guards (1-1000)] [frames (1-1000000)]\n"
    "  guards      the guards to make (8)\n"
    "  frames      frames of 16 ms to run (900); the state is saved to veskcontrol_demo.state in the\n"
    "              working directory halfway, and the second half replayed from it\n";

}  // namespace

int main(int argc, char** argv) {
    long long guards = 8;
    long long frames = 900;
    int given = 0;
    for (int i = 1; i < argc; ++i) {
        std::string const arg = argv[i];
        if (VeskExample::asksForHelp(arg)) {
            return VeskExample::showHelp(USAGE);
        }
        std::string error;
        if (VeskExample::isOption(arg)) {
            error = "unknown option '" + arg + "'";
        } else if (given == 2) {
            error = "unexpected '" + arg + "'";
        } else if (given == 0 ? VeskExample::parseInteger(argv[i], 1, MAX_GUARDS, guards, error)
                              : VeskExample::parseInteger(argv[i], 1, MAX_FRAMES, frames, error)) {
            ++given;
            continue;
        } else {
            error = (given == 0 ? "guards: " : "frames: ") + error;
        }
        return VeskExample::usageError("veskcontrol_demo", error, USAGE);
    }
    // The state is saved halfway through the run: a place it cannot go is told before.
    std::string const stateProblem = VeskExample::unwritableFile(STATE_FILE);
    if (!stateProblem.empty()) {
        return stateFileFailure(stateProblem);
    }
    std::string missing;
    std::string const guardSet =
        VeskExample::findDataFile("guard_ai.xml", VESK_DEMO_SHARE_FROM_BIN, VESK_DEMO_DATA_SOURCE_DIR, missing);
    if (guardSet.empty()) {
        std::fprintf(stderr, "veskcontrol_demo: %s\n", missing.c_str());
        return 1;
    }
    VeskExample::CountingAsserts* asserts = new VeskExample::CountingAsserts();
    Common::Interface::setAssertCallback(SharedPtr<Common::Callback::AssertCallback>(asserts));
    Common::Interface::initLibrary();
    XorShiftMath* math = new XorShiftMath();
    Recorder* recorder = new Recorder();
    Control::Interface::initLibrary(SharedPtr<Common::Callback::FileIOCallback>(new PlatformFileIO()),
                                    SharedPtr<Common::Callback::MathCallback>(math),
                                    SharedPtr<Control::Callback::DebugCallback>(recorder),
                                    SharedPtr<Common::Reflection::Datatype::DatatypeManager>());
    int result = 1;
    try {
        result = run(static_cast<uint32_t>(guards), static_cast<uint32_t>(frames), guardSet, *recorder, *math, *asserts);
    } catch (Common::Exceptions::Exception* e) {
        std::fprintf(stderr, "veskcontrol_demo: %s\n", e->mMessage.getCString());
        delete e;
    }
    Control::Interface::closeLibrary();
    Common::Interface::closeLibrary();
    int const assertions = asserts->mCount;
    Common::Interface::setAssertCallback(SharedPtr<Common::Callback::AssertCallback>());
    if (assertions > 0) {
        std::fprintf(stderr, "veskcontrol_demo: %d assertions\n", assertions);
        return 1;
    }
    return result;
}

// FSM instances at work, for 1, 1000 and 100000 Guards of the guard fixture (each benchmark
// argument is the number of instances; one iteration serves every instance once):
//   Idle       the manager's update over instances in Patrol, which has no timer
//   Unmatched  an event no table of Patrol names (only the FSM-wide direct collection is tried)
//   Firing     player_seen (two host calls and a "setVar" into Combat) and enemy_lost (out of
//              the sub-FSM by its direct exit): two events, three transitions
//   Timer      a two-state FSM whose 1 ms time-based transitions run a "setVar": one firing
//              per update
// each next to a hand-written switch-based state machine doing the same work per instance
// (see HandGuard): the same events, transitions, host calls and variable writes, each
// instance its own object behind a pointer and guarded by a lock of its own, as the kit's
// thread-safe instances are. Every collection of these FSMs is one certain transition, for
// which the kit draws no random number, so the hand-written machine draws none either.
// Then Load: 100 FSMs with 2000 transitions read from one set; and
// Save and Restore: the manager's state of that many Guards (half of them inside Combat)
// written to and read from a memory stream through a 4096-byte buffer, in instances per second.
// The run ends with the load average and, per row, the time of the kit over the hand-written
// (below 1: the kit is faster).
#include <vesk/common/callback/mathcallback.h>
#include <vesk/common/memory/memorystream.h>
#include <vesk/common/platform/endian.h>
#include <vesk/common/utility/basicstring.h>
#include <vesk/control/fsmmanager.h>
#include <vesk/control/instance/fsminstance.h>
#include <vesk/control/interface.h>

#include <benchmark/benchmark.h>

#include "support/benchmain.h"
#include "support/ratioreporter.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

using namespace VESK::Control;
using VESK::Common::BasicString;
using VESK::Common::SharedPtr;

namespace {

uint32_t gRandom = 0;
volatile int gSink = 0;

class StepMath : public VESK::Common::Callback::MathCallback {
public:
    uint32_t getRandomNumber() override { return gRandom += 7; }
};

void hostLog(BasicString<char> const& text) { gSink = gSink + static_cast<int>(text.getLength()); }
void playAnim(BasicString<char> const& name, float) { gSink = gSink + static_cast<int>(name.getLength()); }
float distToPlayer() { return 10.0f; }
void setAlarm(bool on) { gSink = gSink + (on ? 1 : 0); }

std::string readFixture() {
    std::ifstream file(VESK_BENCH_GUARD_FIXTURE, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

FSMSetID loadText(std::string const& text) {
    VESK::Common::Memory::MemoryStream stream("bench.xml", 4096);
    stream.write(text.data(), text.size());
    stream.seek(0, VESK::Common::IO::Stream::SORIGIN_BEGIN);
    return Interface::getFSMManager()->loadFSMSet(&stream);
}

std::string const kTimerSet =
    "<fsmset name=\"tick\" version=\"1\"><functions/><fsm name=\"Tick\"><variables><variable name=\"n\" "
    "type=\"Integer32\">0</variable></variables><states><state name=\"A\"/><state name=\"B\"/></states><startstate>A"
    "</startstate><events/><transitions>"
    "<transition><type>timebased</type><time>1</time><probability>1</probability><sourcestate>A</sourcestate>"
    "<destinationstate>B</destinationstate><commands><command type=\"setVar\" name=\"n\" datatype=\"Integer32\" "
    "expressiontype=\"value\"><value>1</value></command></commands></transition>"
    "<transition><type>timebased</type><time>1</time><probability>1</probability><sourcestate>B</sourcestate>"
    "<destinationstate>A</destinationstate><commands><command type=\"setVar\" name=\"n\" datatype=\"Integer32\" "
    "expressiontype=\"value\"><value>0</value></command></commands></transition></transitions></fsm></fsmset>";

// The control library with the guard set loaded and `count` started instances of `fsm`.
struct Instances {
    Instances(char const* fsmName, int count, bool timerSet) {
        Interface::initLibrary(SharedPtr<VESK::Common::Callback::FileIOCallback>(),
                               SharedPtr<VESK::Common::Callback::MathCallback>(new StepMath()),
                               SharedPtr<Callback::DebugCallback>(),
                               SharedPtr<VESK::Common::Reflection::Datatype::DatatypeManager>());
        manager = Interface::getFSMManager();
        set = loadText(timerSet ? kTimerSet : readFixture());
        manager->registerFunctionForSet(set, "Log", &hostLog);
        manager->registerFunctionForSet(set, "PlayAnim", &playAnim);
        manager->registerFunctionForSet(set, "DistToPlayer", &distToPlayer);
        manager->registerFunctionForSet(set, "SetAlarm", &setAlarm);
        FSMID const fsm = manager->getFSMID(set, fsmName);
        manager->setGametime(0);
        for (int i = 0; i < count; ++i) {
            FSMInstance* instance = manager->getFSMInstance(manager->instantiateFSM(fsm));
            instance->startFSM();
            all.push_back(instance);
        }
    }
    ~Instances() {
        for (FSMInstance* instance : all) {
            manager->removeFSMInstance(instance->getInstanceID());
        }
        Interface::closeLibrary();
    }
    FSMEventID event(char const* name) const { return manager->getEventID(set, name); }

    FSMManager* manager;
    FSMSetID set;
    std::vector<FSMInstance*> all;
};

void perInstance(benchmark::State& state, int steps) {
    state.SetItemsProcessed(state.iterations() * state.range(0) * steps);
}

void BM_KitIdle(benchmark::State& state) {
    Instances guards("Guard", static_cast<int>(state.range(0)), false);
    guards.manager->update(3000);  // Idle -> Patrol
    uint32_t time = 3001;
    for (auto _ : state) {
        guards.manager->update(time++);
    }
    perInstance(state, 1);
}

void BM_KitUnmatched(benchmark::State& state) {
    Instances guards("Guard", static_cast<int>(state.range(0)), false);
    guards.manager->update(3000);
    FSMEventID const unmatched = guards.event("shot_done");
    for (auto _ : state) {
        for (FSMInstance* instance : guards.all) {
            instance->handleEvent(unmatched);
        }
    }
    perInstance(state, 1);
}

void BM_KitFiring(benchmark::State& state) {
    Instances guards("Guard", static_cast<int>(state.range(0)), false);
    FSMEventID const seen = guards.event("player_seen");
    FSMEventID const lost = guards.event("enemy_lost");
    for (auto _ : state) {
        for (FSMInstance* instance : guards.all) {
            instance->handleEvent(seen);
            instance->handleEvent(lost);
        }
    }
    perInstance(state, 3);
}

void BM_KitTimer(benchmark::State& state) {
    Instances ticks("Tick", static_cast<int>(state.range(0)), true);
    uint32_t time = 1;
    for (auto _ : state) {
        ticks.manager->update(time++);
    }
    perInstance(state, 1);
}

// The least lock a state machine that other threads may send events to can take: one atomic
// exchange to enter, a store to leave.
class HandLock {
public:
    void lock() {
        while (mHeld.exchange(true, std::memory_order_acquire)) {
        }
    }
    void unlock() { mHeld.store(false, std::memory_order_release); }

private:
    std::atomic<bool> mHeld{false};
};

// The same behaviour written by hand: a state per instance, the calls inline. Each
// step of an instance (an update, an event) takes its lock once; a timer is a deadline
// compared with the game time; a variable write is a store into the instance.
struct HandGuard {
    enum State { IDLE, PATROL, INVESTIGATE, AIM, WON };
    HandLock lock;
    State state = IDLE;
    uint32_t entered = 0;
    int health = 100;
    bool alerted = false;
    bool alive = true;
    int n = 0;
};

// Instances live apart, as the kit's do, each made on its own.
typedef std::vector<std::unique_ptr<HandGuard>> HandGuards;

HandGuards makeGuards(benchmark::State const& state) {
    HandGuards guards(static_cast<size_t>(state.range(0)));
    for (std::unique_ptr<HandGuard>& guard : guards) {
        guard.reset(new HandGuard());
    }
    return guards;
}

void handUpdate(HandGuard& guard, uint32_t time) {
    std::lock_guard<HandLock> held(guard.lock);
    if (guard.state == HandGuard::IDLE && time - guard.entered >= 3000) {
        playAnim("walk", 1.0f);
        guard.state = HandGuard::PATROL;
        guard.entered = time;
    }
}

void handEvent(HandGuard& guard, int event) {
    std::lock_guard<HandLock> held(guard.lock);
    // The FSM-wide direct collection: its condition.
    if (guard.health <= 0 && guard.alive) {
        guard.alive = false;
    }
    switch (event) {
        case 0:  // player_seen
            if (guard.state != HandGuard::AIM) {
                setAlarm(true);
                guard.alerted = true;
                hostLog(BasicString<char>(("health=" + std::to_string(guard.health)).c_str()));
                guard.state = HandGuard::AIM;
            }
            break;
        case 1:  // enemy_lost, then the direct exit
            if (guard.state == HandGuard::AIM) {
                guard.state = HandGuard::WON;
                guard.state = HandGuard::PATROL;
            }
            break;
        default:
            break;
    }
}

void BM_HandIdle(benchmark::State& state) {
    HandGuards guards = makeGuards(state);
    for (auto const& guard : guards) {
        handUpdate(*guard, 3000);
    }
    uint32_t time = 3001;
    for (auto _ : state) {
        for (auto const& guard : guards) {
            handUpdate(*guard, time);
        }
        ++time;
    }
    perInstance(state, 1);
}

void BM_HandUnmatched(benchmark::State& state) {
    HandGuards guards = makeGuards(state);
    for (auto _ : state) {
        for (auto const& guard : guards) {
            handEvent(*guard, 2);
        }
    }
    perInstance(state, 1);
}

void BM_HandFiring(benchmark::State& state) {
    HandGuards guards = makeGuards(state);
    for (auto _ : state) {
        for (auto const& guard : guards) {
            handEvent(*guard, 0);
            handEvent(*guard, 1);
        }
    }
    perInstance(state, 3);
}

void BM_HandTimer(benchmark::State& state) {
    HandGuards guards = makeGuards(state);
    uint32_t time = 1;
    for (auto _ : state) {
        for (auto const& entry : guards) {
            HandGuard& guard = *entry;
            std::lock_guard<HandLock> held(guard.lock);
            if (time - guard.entered >= 1) {
                guard.n = guard.state == HandGuard::IDLE ? 1 : 0;
                guard.state = guard.state == HandGuard::IDLE ? HandGuard::PATROL : HandGuard::IDLE;
                guard.entered = time;
            }
        }
        // Nothing reads the guards afterwards: without this the compiler drops the loop.
        benchmark::DoNotOptimize(guards.data());
        benchmark::ClobberMemory();
        ++time;
    }
    perInstance(state, 1);
}

// 100 FSMs of 2000 transitions in all: 20 states each, a time-based and an event transition per state.
void BM_KitLoad(benchmark::State& state) {
    std::string text = "<fsmset name=\"big\" version=\"1\"><functions/>";
    for (int fsm = 0; fsm < 100; ++fsm) {
        text += "<fsm name=\"F" + std::to_string(fsm) + "\"><states>";
        for (int s = 0; s < 10; ++s) {
            text += "<state name=\"S" + std::to_string(s) + "\"/>";
        }
        text += "</states><startstate>S0</startstate><events><event name=\"e\"/></events><transitions>";
        for (int s = 0; s < 10; ++s) {
            std::string const from = "S" + std::to_string(s);
            std::string const to = "S" + std::to_string((s + 1) % 10);
            text += "<transition><type>timebased</type><time>" + std::to_string(100 + s) +
                    "</time><probability>1</probability><sourcestate>" + from + "</sourcestate><destinationstate>" +
                    to + "</destinationstate></transition><transition><type>event</type><event>e</event>"
                    "<probability>1</probability><sourcestate>" + from + "</sourcestate><destinationstate>" + to +
                    "</destinationstate></transition>";
        }
        text += "</transitions></fsm>";
    }
    text += "</fsmset>";
    for (auto _ : state) {
        state.PauseTiming();
        Interface::initLibrary(SharedPtr<VESK::Common::Callback::FileIOCallback>(),
                               SharedPtr<VESK::Common::Callback::MathCallback>(new StepMath()),
                               SharedPtr<Callback::DebugCallback>(),
                               SharedPtr<VESK::Common::Reflection::Datatype::DatatypeManager>());
        state.ResumeTiming();
        benchmark::DoNotOptimize(loadText(text));
        state.PauseTiming();
        Interface::closeLibrary();
        state.ResumeTiming();
    }
}

// Every instance of `guards` saved into a fresh memory stream; answers its bytes.
std::vector<uint8_t> saveAll(Instances& guards) {
    VESK::Common::Memory::MemoryStream stream("state", 65536);
    guards.manager->saveState(&stream, VESK::Common::Platform::Endian::getSystemEncoding(), 4096);
    std::vector<uint8_t> bytes(stream.getLength());
    stream.seek(0, VESK::Common::IO::Stream::SORIGIN_BEGIN);
    stream.read(bytes.data(), bytes.size());
    return bytes;
}

// Guards of which every second one fights inside Combat, with its stack and a running timer.
void enterCombat(Instances& guards) {
    FSMEventID const seen = guards.event("player_seen");
    for (size_t i = 0; i < guards.all.size(); i += 2) {
        guards.all[i]->handleEvent(seen);
    }
}

void BM_KitSave(benchmark::State& state) {
    Instances guards("Guard", static_cast<int>(state.range(0)), false);
    enterCombat(guards);
    for (auto _ : state) {
        benchmark::DoNotOptimize(saveAll(guards).size());
    }
    perInstance(state, 1);
}

void BM_KitRestore(benchmark::State& state) {
    Instances guards("Guard", static_cast<int>(state.range(0)), false);
    enterCombat(guards);
    std::vector<uint8_t> const bytes = saveAll(guards);
    for (auto _ : state) {
        VESK::Common::Memory::MemoryStream stream("state", 65536);
        stream.write(bytes.data(), bytes.size());
        stream.seek(0, VESK::Common::IO::Stream::SORIGIN_BEGIN);
        guards.manager->restoreState(&stream, 4096);
    }
    // The restore replaced the instances: the same IDs hold the new ones.
    for (FSMInstance*& instance : guards.all) {
        instance = guards.manager->getFSMInstance(FSMInstanceID(static_cast<uint32_t>(&instance - guards.all.data())));
    }
    perInstance(state, 1);
}

#define VESK_CONTROL_BENCH(name) \
    BENCHMARK(name)->Arg(1)->Arg(1000)->Arg(100000)->Repetitions(VeskBench::ROUNDS)->ReportAggregatesOnly(true)
VESK_CONTROL_BENCH(BM_KitIdle);
VESK_CONTROL_BENCH(BM_HandIdle);
VESK_CONTROL_BENCH(BM_KitUnmatched);
VESK_CONTROL_BENCH(BM_HandUnmatched);
VESK_CONTROL_BENCH(BM_KitFiring);
VESK_CONTROL_BENCH(BM_HandFiring);
VESK_CONTROL_BENCH(BM_KitTimer);
VESK_CONTROL_BENCH(BM_HandTimer);
BENCHMARK(BM_KitLoad)->Unit(benchmark::kMillisecond)->Iterations(5);
VESK_CONTROL_BENCH(BM_KitSave)->Unit(benchmark::kMillisecond);
VESK_CONTROL_BENCH(BM_KitRestore)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!VeskBench::readFlags(argc, argv)) {
        return 1;
    }
    VeskBench::CommonLibrary common;
    VeskBench::RatioReporter reporter;
    double loadBefore[3] = {0, 0, 0};
    double loadAfter[3] = {0, 0, 0};
    getloadavg(loadBefore, 3);
    int const result = VeskBench::runBenchmarks(&reporter);
    getloadavg(loadAfter, 3);
    std::printf("load average before %.2f %.2f %.2f, after %.2f %.2f %.2f\n", loadBefore[0], loadBefore[1],
                loadBefore[2], loadAfter[0], loadAfter[1], loadAfter[2]);
    for (char const* kind : {"Idle", "Unmatched", "Firing", "Timer"}) {
        for (char const* count : {"1", "1000", "100000"}) {
            std::string const row = std::string(kind) + "/" + count;
            reporter.printTimeRatio(row, "BM_Kit" + row, "BM_Hand" + row);
        }
    }
    return result;
}

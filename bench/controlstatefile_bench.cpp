// The FSM manager's state restored from a file on the disk, by name (restoreState(fileName),
// through the kit's default file callback) next to the stream form on the same file (the host
// opens a CallbackFileStream over the same callback and hands it over with a 4096-byte
// buffer). The files, written once into a fresh folder under /tmp:
//   Guards/N   the saved state of N Guards of the guard fixture, half of them inside Combat
//   Names      a state without instances whose instance name table holds 3 000 000 distinct
//              names of 3 bytes besides its own (15 MB): the tables are all the work
//   Crafted    16 MiB, sparse: a good header, then a name table that counts every 2 bytes of
//              the rest as an empty name; refused by both forms
// Each iteration restores once (the standard error lines of the refused file go to /dev/null).
// The run ends with the load average and, per file, the time by name over the time of the
// stream form (CPU time; above 1: the form by name is slower).
#include <vesk/common/callback/callbackfilestream.h>
#include <vesk/common/callback/mathcallback.h>
#include <vesk/common/exceptions/exception.h>
#include <vesk/common/memory/memorystream.h>
#include <vesk/common/platform/endian.h>
#include <vesk/control/fsmmanager.h>
#include <vesk/control/instance/fsminstance.h>
#include <vesk/control/interface.h>
#include <vesk/map/callback/fileiocallbackwin32.h>

#include <benchmark/benchmark.h>

#include "support/benchmain.h"
#include "support/ratioreporter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace VESK::Control;
using VESK::Common::BasicString;
using VESK::Common::SharedPtr;

namespace {

void hostLog(BasicString<char> const&) {}
void playAnim(BasicString<char> const&, float) {}
float distToPlayer() { return 10.0f; }
void setAlarm(bool) {}

std::string gFolder;
SharedPtr<VESK::Common::Callback::FileIOCallback> gDisk;

std::string path(std::string const& name) { return gFolder + "/" + name; }

void writeFile(std::string const& name, std::vector<uint8_t> const& bytes) {
    std::ofstream file(path(name), std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<char const*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> bytesOf(VESK::Common::Memory::MemoryStream& stream) {
    std::vector<uint8_t> bytes(stream.getLength());
    stream.seek(0, VESK::Common::IO::Stream::SORIGIN_BEGIN);
    stream.read(bytes.data(), bytes.size());
    return bytes;
}

// The control library over the disk with the guard set loaded; no instances.
struct ControlLibrary {
    ControlLibrary() {
        Interface::initLibrary(gDisk, SharedPtr<VESK::Common::Callback::MathCallback>(new VESK::Common::Callback::MathCallback()),
                               SharedPtr<Callback::DebugCallback>(),
                               SharedPtr<VESK::Common::Reflection::Datatype::DatatypeManager>());
        manager = Interface::getFSMManager();
        std::ifstream fixture(VESK_BENCH_GUARD_FIXTURE, std::ios::binary);
        std::ostringstream text;
        text << fixture.rdbuf();
        std::string const xml = text.str();
        VESK::Common::Memory::MemoryStream stream("guard_ai.xml", 4096);
        stream.write(xml.data(), xml.size());
        stream.seek(0, VESK::Common::IO::Stream::SORIGIN_BEGIN);
        set = manager->loadFSMSet(&stream);
        manager->registerFunctionForSet(set, "Log", &hostLog);
        manager->registerFunctionForSet(set, "PlayAnim", &playAnim);
        manager->registerFunctionForSet(set, "DistToPlayer", &distToPlayer);
        manager->registerFunctionForSet(set, "SetAlarm", &setAlarm);
    }
    ~ControlLibrary() {
        manager->restoreState(path("empty.state").c_str(), 0);
        Interface::closeLibrary();
    }
    ControlLibrary(ControlLibrary const&) = delete;
    ControlLibrary& operator=(ControlLibrary const&) = delete;

    FSMManager* manager;
    FSMSetID set;
};

// Writes the files the benchmarks read.
void writeFiles() {
    ControlLibrary control;
    FSMManager* manager = control.manager;
    VESK::Common::Memory::MemoryStream empty("empty", 4096);
    manager->saveState(&empty, VESK::Common::Platform::Endian::getSystemEncoding(), 0);
    writeFile("empty.state", bytesOf(empty));
    FSMID const guard = manager->getFSMID(control.set, "Guard");
    for (int count : {1000, 100000}) {
        std::vector<FSMInstance*> guards;
        manager->setGametime(0);
        for (int i = 0; i < count; ++i) {
            FSMInstance* instance = manager->getFSMInstance(manager->instantiateFSM(guard));
            instance->startFSM();
            if (i % 2 == 0) {
                instance->handleEvent(manager->getEventID(control.set, "player_seen"));
            }
        }
        VESK::Common::Memory::MemoryStream state("state", 65536);
        manager->saveState(&state, VESK::Common::Platform::Endian::getSystemEncoding(), 0);
        writeFile("guards" + std::to_string(count) + ".state", bytesOf(state));
        manager->restoreState(path("empty.state").c_str(), 0);
    }

    // The state without instances, its instance name table grown by 3 000 000 unused names.
    std::vector<uint8_t> names = bytesOf(empty);
    uint64_t tablePosition = 0;
    for (int i = 7; i >= 0; --i) {
        tablePosition = tablePosition << 8 | names[6 + i];  // this machine's byte order: little-endian
    }
    std::vector<uint8_t> const tables(names.begin() + static_cast<long>(tablePosition), names.end());
    names.resize(tablePosition);
    uint32_t const stored = tables[0] | uint32_t{tables[1]} << 8 | uint32_t{tables[2]} << 16 | uint32_t{tables[3]} << 24;
    size_t end = 4;
    for (uint32_t i = 0; i < stored; ++i) {
        end += 2 + (tables[end] | size_t{tables[end + 1]} << 8);
    }
    uint32_t const added = 3000000;
    for (int i = 0; i < 4; ++i) {
        names.push_back(static_cast<uint8_t>((stored + added) >> (8 * i)));
    }
    names.insert(names.end(), tables.begin() + 4, tables.begin() + static_cast<long>(end));
    for (uint32_t i = 0; i < added; ++i) {
        uint8_t const name[5] = {3, 0, uint8_t(1 + i % 255), uint8_t(1 + i / 255 % 255), uint8_t(1 + i / 65025)};
        names.insert(names.end(), name, name + 5);
    }
    names.insert(names.end(), tables.begin() + static_cast<long>(end), tables.end());
    writeFile("names.state", names);

    // A good header with the tables right after it, counting every 2 bytes as an empty name.
    uint64_t const size = uint64_t{16} << 20;
    uint32_t const count = static_cast<uint32_t>((size - 26) / 2);
    std::vector<uint8_t> crafted = {18, 1, 3, 0, 0, 0, 18, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        crafted.push_back(static_cast<uint8_t>(count >> (8 * i)));
    }
    writeFile("crafted.state", crafted);
    if (::truncate(path("crafted.state").c_str(), static_cast<off_t>(size)) != 0) {
        std::perror("truncate");
    }
}

// Restores `name` once per iteration by name, or through a stream of the host's.
void restoreFile(benchmark::State& state, char const* name, bool byName) {
    ControlLibrary control;
    std::string const file = path(name);
    int const quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    int const savedError = ::dup(2);
    ::dup2(quiet, 2);
    for (auto _ : state) {
        try {
            if (byName) {
                benchmark::DoNotOptimize(control.manager->restoreState(file.c_str(), 4096));
            } else {
                VESK::Common::Callback::CallbackFileStream stream(gDisk);
                stream.open(file.c_str(), VESK::Common::Callback::FileIOCallback::OPEN_READ);
                control.manager->restoreState(&stream, 4096);
                stream.close();
            }
        } catch (VESK::Common::Exceptions::Exception* refused) {
            delete refused;  // the stream form of a refused file
        }
    }
    ::dup2(savedError, 2);
    ::close(savedError);
    ::close(quiet);
}

void BM_ByName(benchmark::State& state, char const* name) { restoreFile(state, name, true); }
void BM_Stream(benchmark::State& state, char const* name) { restoreFile(state, name, false); }

#define VESK_STATE_FILE_BENCH(label, file)                                                                      \
    BENCHMARK_CAPTURE(BM_ByName, label, file)->Unit(benchmark::kMillisecond)->Repetitions(VeskBench::ROUNDS)     \
        ->ReportAggregatesOnly(true);                                                                           \
    BENCHMARK_CAPTURE(BM_Stream, label, file)->Unit(benchmark::kMillisecond)->Repetitions(VeskBench::ROUNDS)     \
        ->ReportAggregatesOnly(true)
VESK_STATE_FILE_BENCH(Guards1000, "guards1000.state");
VESK_STATE_FILE_BENCH(Guards100000, "guards100000.state");
VESK_STATE_FILE_BENCH(Names, "names.state");
VESK_STATE_FILE_BENCH(Crafted, "crafted.state");

}  // namespace

int main(int argc, char** argv) {
    if (!VeskBench::readFlags(argc, argv)) {
        return 1;
    }
    char folder[] = "/tmp/vesk_statefile_XXXXXX";
    if (::mkdtemp(folder) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    gFolder = folder;
    int result = 0;
    {
        VeskBench::CommonLibrary common;
        gDisk = SharedPtr<VESK::Common::Callback::FileIOCallback>(new VESK::Common::Callback::FileIOCallbackWin32());
        writeFiles();
        VeskBench::RatioReporter reporter;
        double loadBefore[3] = {0, 0, 0};
        double loadAfter[3] = {0, 0, 0};
        getloadavg(loadBefore, 3);
        result = VeskBench::runBenchmarks(&reporter);
        getloadavg(loadAfter, 3);
        std::printf("load average before %.2f %.2f %.2f, after %.2f %.2f %.2f\n", loadBefore[0], loadBefore[1],
                    loadBefore[2], loadAfter[0], loadAfter[1], loadAfter[2]);
        for (char const* label : {"Guards1000", "Guards100000", "Names", "Crafted"}) {
            double ratio = 0;
            if (reporter.timeRatio(std::string("BM_ByName/") + label, std::string("BM_Stream/") + label, ratio)) {
                std::printf("%s: by name / stream time = %.2f\n", label, ratio);
            }
        }
        gDisk.reset();
    }
    for (char const* name : {"empty.state", "guards1000.state", "guards100000.state", "names.state", "crafted.state"}) {
        std::remove(path(name).c_str());
    }
    ::rmdir(folder);
    return result;
}

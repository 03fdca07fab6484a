// A test host of the remote debugger for the independent client (debugclient.py): it starts the
// library, creates the debugger server with two fixed modules and their object trees, listens on 127.0.0.1 at a free
// port and prints "PORT <n>". A third module, never attached, has a name of LONG_MODULE_NAME_BYTES
// bytes 'L' (version 1): a connect to it is refused with a reply that repeats the module's whole
// name, a long reply of the host's own text. It then takes commands on its standard input, one a line:
//
//     expect-asserts N   the next N assertions are part of the scenario; answers "ok"
//     hits on            a host thread starts passing Soldier's breakpoint hit with S1, then S2,
//                        every few milliseconds; answers "ok"
//     stop-in-next       the next breakpoint S1 passes holds; answers "ok"
//     read ID N          reads N bytes of the client's network stream ID on this thread and
//                        answers "READ <count> <hex>", or "READ none" for an unknown ID
//     held               answers "HELD <n>": the bytes the clients hold in the server now
//                        (Server::getHeldBytes)
//     sanitized          answers "SANITIZED yes" when built with a sanitizer (its own memory
//                        bookkeeping then decides the process's size), else "SANITIZED no"
//     quit               stops the hits, then stops and destroys the server and ends
//
// The server has two remote procedures: "add" (Integer32 a, Integer32 b) returning a + b, and
// "tick" without arguments or result, which prints "TICK <n>" (n counting from 1).
//
// Arguments set the server's ConnectionLimits: "--max-buffered N" the byte limit of each
// client, "--max-total N" that of all clients together, "--first-frame-timeout MS" the time a
// client has to send its first complete frame. "--log" prints every log record of the library as
// "LOG <text>" (line breaks as " | "), at any moment: only for scenarios that wait for lines.
//
// Every assertion is printed as "ASSERT <text>" (line breaks as " | "). The exit code is 0 only
// when no assertion came beyond those announced with expect-asserts.

#include <vesk/common/callback/assertcallback.h>
#include <vesk/common/debug/logmanager.h>
#include <vesk/common/debug/logrecord.h>
#include <vesk/common/debugger/breakpointinstance.h>
#include <vesk/common/debugger/module.h>
#include <vesk/common/debugger/networkstream.h>
#include <vesk/common/debugger/objectgroup.h>
#include <vesk/common/debugger/objectinstance.h>
#include <vesk/common/debugger/objecttype.h>
#include <vesk/common/debugger/server.h>
#include <vesk/common/debugger/typedvariabletype.h>
#include <vesk/common/interface.h>
#include <vesk/common/network/network.h>
#include <vesk/common/reflection/function/registerfunction.h>
#include <vesk/common/reflection/reflectioninterface.h>
#include <vesk/common/reflection/registerstandarddatatypes.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace VESK::Common;

namespace {

std::size_t const LONG_MODULE_NAME_BYTES = 100000;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
bool const SANITIZED = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
bool const SANITIZED = true;
#else
bool const SANITIZED = false;
#endif
#else
bool const SANITIZED = false;
#endif

class PrintingAssertCallback : public Callback::AssertCallback {
public:
    void showAssert(char const* message, char const*, unsigned int) override {
        std::string text(message == nullptr ? "" : message);
        for (std::string::size_type at; (at = text.find('\n')) != std::string::npos;) {
            text.replace(at, 1, " | ");
        }
        std::lock_guard<std::mutex> guard(mLock);
        ++mCount;
        std::printf("ASSERT %s\n", text.c_str());
        std::fflush(stdout);
    }
    unsigned long count() {
        std::lock_guard<std::mutex> guard(mLock);
        return mCount;
    }

private:
    std::mutex mLock;
    unsigned long mCount = 0;
};

class PrintingLogListener : public Debug::LogListener {
public:
    void receiveLog(Debug::LogRecord const& record) override {
        std::string text(record.message.getCString());
        for (std::string::size_type at; (at = text.find('\n')) != std::string::npos;) {
            text.replace(at, 1, " | ");
        }
        std::printf("LOG %s\n", text.c_str());
        std::fflush(stdout);
    }
};

// The module's tree; the client expects it as it stands here (IDs in brackets):
//   Vehicles [group 0]
//     Tanks [group 2]
//       Tank [type 1]: no variables, no breakpoints; T1 [instance 2]
//   Units [group 1]
//     Soldier [type 0], unique ID 10 11 12 13: hp [var 0] read-only uint32, name [var 1]
//       string; breakpoint hit [0] of Attack; S1 [instance 0], S2 [instance 1]
struct Storage {
    unsigned int hp[2] = {100, 80};
    BasicString<char> name[2];
    unsigned int dummy = 0;
};

// What the host's breakpoint thread passes.
struct Soldiers {
    Debugger::BreakpointInstance* hit = nullptr;
    Debugger::ObjectInstance* instances[2] = {nullptr, nullptr};
};

Soldiers buildTree(Debugger::Module* module, Storage& storage) {
    Soldiers soldiers;
    Debugger::ObjectGroup* vehicles = module->createObjectGroup("Vehicles");
    Debugger::ObjectGroup* units = module->createObjectGroup("Units");
    Debugger::ObjectGroup* tanks = vehicles->registerSubObjectGroup("Tanks");
    Debugger::ObjectType* soldier = units->createObjectType("Soldier");
    soldier->registerVariableType(Network::Message::STREAM_TYPE_UINT32, "hp", true);
    soldier->registerVariableType(Network::Message::STREAM_TYPE_BSTRING, "name", false);
    soldiers.hit = soldier->registerBreakpointInstance("Attack", "hit", nullptr);
    soldier->setUniqueID(10, 11, 12, 13);
    soldier->attach();
    Debugger::ObjectType* tank = tanks->createObjectType("Tank");
    tank->attach();
    char const* const names[] = {"S1", "S2"};
    for (int i = 0; i < 2; ++i) {
        Debugger::ObjectInstance* instance = soldier->createObjectInstance(names[i]);
        instance->registerVariable("hp", &storage.hp[i]);
        instance->registerVariable("name", &storage.name[i]);
        instance->attach();
        soldiers.instances[i] = instance;
    }
    tank->createObjectInstance("T1")->attach();
    return soldiers;
}

void readNetworkStream(Debugger::Server* server, std::string const& arguments) {
    std::istringstream words(arguments);
    unsigned int id = 0;
    size_t count = 0;
    words >> id >> count;
    Debugger::NetworkStream* stream = nullptr;
    if (!server->getNetworkStream(stream, id)) {
        std::printf("READ none\n");
    } else {
        std::vector<unsigned char> bytes(count);
        uint64_t const got = stream->read(bytes.data(), bytes.size());
        std::printf("READ %llu ", static_cast<unsigned long long>(got));
        for (uint64_t i = 0; i < got; ++i) {
            std::printf("%02x", bytes[i]);
        }
        std::printf("\n");
    }
    std::fflush(stdout);
}


int add(int a, int b) { return a + b; }

void tick() {
    static int ticks = 0;  // the remote procedures run one at a time
    std::printf("TICK %d\n", ++ticks);
    std::fflush(stdout);
}
// The second module, "VariableModule" 1 (ID 1), holds one variable of each of the 42 value types:
//   Probes [group 0]
//     Probe [type 0]: "v<code>" for each element code in the order of the encoding's table, each
//       followed by its container "v<128 + code>" (variable IDs 0, 1, 2 ...), then "locked"
//       [var 42], a read-only uint32 holding 7; P1 [instance 0]
// Every value starts as its type's default (0, empty).
class ProbeStorage {
public:
    void build(Debugger::Module* module) {
        Debugger::ObjectType* probe = module->createObjectGroup("Probes")->createObjectType("Probe");
#define VESK_WIRE_PROBE(T) declare<T>(probe);
        VESK_DEBUGGER_ELEMENT_TYPES(VESK_WIRE_PROBE)
#undef VESK_WIRE_PROBE
        probe->registerVariableType(Network::Message::STREAM_TYPE_UINT32, "locked", true);
        probe->attach();
        Debugger::ObjectInstance* p1 = probe->createObjectInstance("P1");
        for (auto const& binding : mBindings) {
            p1->registerVariable(binding.first.c_str(), binding.second);
        }
        p1->registerVariable("locked", &mLocked);
        p1->attach();
    }

private:
    template <class T>
    void declare(Debugger::ObjectType* type) {
        bind(type, std::make_shared<T>());
        bind(type, std::make_shared<Container::Vector<T>>(Interface::getGlobalAllocator()));
    }
    template <class V>
    void bind(Debugger::ObjectType* type, std::shared_ptr<V> const& value) {
        Network::Message::StreamIDs const code = Network::Message::StreamType<V>::ID;
        std::string const name = "v" + std::to_string(static_cast<unsigned>(code));
        type->registerVariableType(code, name.c_str(), false);
        mBindings.emplace_back(name, value.get());
        mOwned.push_back(value);
    }

    std::vector<std::pair<std::string, void*>> mBindings;
    std::vector<std::shared_ptr<void>> mOwned;
    unsigned int mLocked = 7;
};

}  // namespace

int main(int argc, char** argv) {
    PrintingAssertCallback* asserts = new PrintingAssertCallback();
    SharedPtr<Callback::AssertCallback> const callback(asserts);
    Interface::setAssertCallback(callback);
    Interface::initLibrary();
    Network::InitializeNetwork();
    Debugger::Server::createInstance(Interface::getGlobalAllocator(), 10);
    Debugger::Server* server = Debugger::Server::getInstance();
    Debugger::Module* module = server->createModule("WireModule", 1, 16);
    module->registerBreakpointType("Attack");
    module->registerBreakpointType("Think");
    Storage storage;
    Soldiers const soldiers = buildTree(module, storage);
    module->attach();
    Reflection::registerStandardDatatypes(Reflection::ReflectionInterface::getDatatypeManager());
    Reflection::Function::registerFreeFunction(server->getFunctionRegistrar(), "add", &add);
    Reflection::Function::registerFreeFunction(server->getFunctionRegistrar(), "tick", &tick);
    // Its strings and containers are the library's: they go before the library closes.
    std::unique_ptr<ProbeStorage> probes(new ProbeStorage());
    Debugger::Module* variables = server->createModule("VariableModule", 1, 16);
    probes->build(variables);
    variables->attach();
    server->createModule(std::string(LONG_MODULE_NAME_BYTES, 'L').c_str(), 1, 1);
    Debugger::ConnectionLimits limits;
    PrintingLogListener logPrinter;
    bool printLog = false;
    for (int i = 1; i < argc; ++i) {
        std::string const option(argv[i]);
        if (option == "--log") {
            printLog = true;
        } else if (i + 1 < argc) {
            if (option == "--max-buffered") {
                limits.maxBufferedBytes = std::stoull(argv[i + 1]);
            } else if (option == "--max-total") {
                limits.maxTotalBufferedBytes = std::stoull(argv[i + 1]);
            } else if (option == "--first-frame-timeout") {
                limits.firstFrameTimeoutMilliseconds = static_cast<uint32_t>(std::stoul(argv[i + 1]));
            }
            ++i;
        }
    }
    server->setConnectionLimits(limits);
    if (!Debugger::Server::runAsync(Network::Sockets::HostAddress(0))) {
        std::printf("FAILED to listen\n");
        return 2;
    }
    // The first line is the port; the records of the start come before it and are not printed.
    std::printf("PORT %u\n", static_cast<unsigned>(server->getListenAddress().getPort()));
    std::fflush(stdout);
    if (printLog) {
        Debug::LogManager::getInstance()->addLogListener(&logPrinter, 0xFF);
    }

    unsigned long allowed = 0;
    std::atomic<bool> stopHits(false);
    std::thread hits;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line == "quit") {
            break;
        }
        if (line == "hits on" && !hits.joinable()) {
            hits = std::thread([&] {
                while (!stopHits) {
                    soldiers.hit->enterBreakpoint(soldiers.instances[0]);
                    soldiers.hit->enterBreakpoint(soldiers.instances[1]);
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
            });
            std::printf("ok\n");
            std::fflush(stdout);
        }
        if (line == "stop-in-next") {
            soldiers.instances[0]->stopInNextBreakpoint();
            std::printf("ok\n");
            std::fflush(stdout);
        }
        if (line.compare(0, 15, "expect-asserts ") == 0) {
            allowed += std::stoul(line.substr(15));
            std::printf("ok\n");
            std::fflush(stdout);
        }
        if (line.compare(0, 5, "read ") == 0) {
            readNetworkStream(server, line.substr(5));
        }
        if (line == "held") {
            std::printf("HELD %llu\n", static_cast<unsigned long long>(server->getHeldBytes()));
            std::fflush(stdout);
        }
        if (line == "sanitized") {
            std::printf("SANITIZED %s\n", SANITIZED ? "yes" : "no");
            std::fflush(stdout);
        }
    }
    // The scenario has let every hold go: the hits end before the server deletes the module.
    stopHits = true;
    if (hits.joinable()) {
        hits.join();
    }
    Debugger::Server::exitAsync();
    Debugger::Server::destroyInstance();
    if (printLog) {
        Debug::LogManager::getInstance()->removeLogListener(&logPrinter);
    }
    probes.reset();
    Network::CloseNetwork();
    unsigned long const raised = asserts->count();
    Interface::closeLibrary();
    std::printf("BYE asserts=%lu expected=%lu\n", raised, allowed);
    return raised == allowed ? 0 : 1;
}

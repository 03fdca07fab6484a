/*
 * Runs a real debugger server and raw wire clients in one process, and checks which host function
 * a client's call reaches, what bytes come back and what happens when a call fails or its module,
 * client or server goes away. The fixture registers the datatypes and the common functions; a test
 * adds its own, then calls start(), connect() and exchanges frames. Requests are dispatched on the
 * server thread and run on a separate RPC thread, so the latch holds one call there while the test
 * queues, disconnects or destroys behind it. The recorded calls show what really ran, in order.
 */
#include "common/debugger/support/debugwireclient.h"
#include "support/logcapture.h"
#include "support/testsupport.h"

#include <vesk/common/container/vector.h>
#include <vesk/common/debugger/module.h>
#include <vesk/common/debugger/server.h>
#include <vesk/common/exceptions/exception.h>
#include <vesk/common/interface.h>
#include <vesk/common/math/vec3.h>
#include <vesk/common/memory/memorystream.h>
#include <vesk/common/network/message/messagehandler.h>
#include <vesk/common/network/network.h>
#include <vesk/common/reflection/function/registerfunction.h>
#include <vesk/common/reflection/reflectioninterface.h>
#include <vesk/common/reflection/registerstandarddatatypes.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

using namespace VESK::Common;
using namespace VESK::Common::Debugger;
using Network::Sockets::HostAddress;
using Reflection::Function::registerFreeFunction;
using VeskTest::Bytes;
using VeskTest::DebugWireClient;
using VeskTest::WireBody;
using VeskTest::hexOf;
using VeskTest::hexText;
using VeskTest::i32;
using VeskTest::rpcBody;
using VeskTest::rpcResult;

namespace {

// Separates an assertion's condition text from its message. Where a test expects a text that
// starts with this, the assertion is reported without a condition.
std::string const ASSERTED = "\nError Message: ";

// What the host's functions were called with, in call order.
std::mutex gCallsLock;
// Filled by the registered functions on the RPC thread and read by the test's thread, so both go
// through gCallsLock.
std::vector<std::string> gCalls;

void record(std::string const& call) {
    std::lock_guard<std::mutex> guard(gCallsLock);
    gCalls.push_back(call);
}

// Returns a copy made under the lock, so a comparison is not disturbed by a call that is recorded
// meanwhile.
std::vector<std::string> calls() {
    std::lock_guard<std::mutex> guard(gCallsLock);
    return gCalls;
}

// Holds the function that enters it on "RPCHelper Thread" until the test releases it (at most
// a few seconds, so that a failing test ends).
struct Latch {
    // A release() that comes before the wait is not lost: the flag stays set until reset(), and
    // the predicate is checked before waiting. Several calls may therefore pass once the latch is
    // open.
    void enter() {
        std::unique_lock<std::mutex> lock(mutex);
        entered = true;
        changed.notify_all();
        // Long enough for a test to queue a thousand calls behind the held one under a sanitizer
        // on a loaded machine; the bound only keeps a broken test from hanging.
        changed.wait_for(lock, std::chrono::seconds(120), [this] { return released; });
    }
    // True once a call is inside enter(). Tests need this before they queue more: only then is the
    // held call known to be running and no longer waiting in the queue itself.
    bool waitEntered() {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(5), [this] { return entered; });
    }
    void release() {
        std::lock_guard<std::mutex> guard(mutex);
        released = true;
        changed.notify_all();
    }
    // Closes the latch again for the next test, since the one global latch outlives each fixture.
    // It must not run while a call is still held, which would lose a release that call has not
    // seen yet.
    void reset() {
        std::lock_guard<std::mutex> guard(mutex);
        entered = released = false;
    }

    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
};
Latch gLatch;

int add(int a, int b) {
    record("add(" + std::to_string(a) + "," + std::to_string(b) + ")");
    return a + b;
}
void ping() { record("ping"); }
int answer() { return 42; }
void hold() {
    record("hold");
    gLatch.enter();
}
int addInModule0(int a, int b) { return 100 + a + b; }
int mulInModule0(int a, int b) { return a * b; }
int mulInModule1(int, int) { return -1; }
int onlyInModule1() { return 1; }
int twiceFirst(int a) { return a; }
int twiceSecond(BasicString<char> const&) { return -1; }
int moduleAdd(int a, int b) {
    record("moduleAdd");
    return a + b;
}

// Takes arithmetic types by value and the others by const reference, so both kinds of parameter
// are covered by one template. T cannot be deduced through std::conditional, so each registration
// names it, as in echo<bool>.
template <class T>
T echo(typename std::conditional<std::is_arithmetic<T>::value, T, T const&>::type value) {
    return value;
}

// Global because functions called over the wire have no other way to get at the test's module. The
// tests expect it to be null after a successful destroyModule() and untouched after a refused one.
Module* gModule = nullptr;
bool destroyOwnModule() { return Server::getInstance()->destroyModule(gModule); }
// Held at the latch, then needs the server lock.
bool holdThenLock() {
    gLatch.enter();
    bool const holding = Server::getInstance()->isBreakpointHolding();
    record("locked");
    return holding;
}

// A host handler that lets holdThenLock go on and destroys its module while it runs, then
// answers whether it did (one byte).
class DestroyingHandler : public Network::Message::MessageHandler {
public:
    // The client sends this number as the first value of a frame's body to reach the handler.
    static constexpr uint32_t ID = 0x2000001;
    DestroyingHandler() : MessageHandler(ID) {}
    bool handleMessage(Network::Message::MessageReader*, uint32_t connectionID) override {
        // The release has to come first: destroyModule() waits for the module's running call, and
        // that call sits at the latch until it is opened.
        gLatch.release();
        uint8_t const destroyed = Server::getInstance()->destroyModule(gModule) ? 1 : 0;
        // The reply carries the bare byte with no message ID before it, so the client reads just
        // "01" on success.
        auto* reply = new (Interface::getGlobalAllocator()) Memory::MemoryStream("stream", 0xffff);
        reply->write(&destroyed, 1);
        return Server::getInstance()->sendMessage(connectionID, reply);
    }
};
// Tries both ways of stopping from the RPC thread. Each is expected to be refused with an
// assertion, and the returned false travels back to the client, which proves that the server is
// still there to send it.
bool stopFromInside() {
    bool const exited = Server::exitAsync();
    Server::destroyInstance();
    return exited;
}

// The answer to add for operands that sum to 5, such as 2 and 3 or -4 and 9: tag 03, then the
// value in four bytes, highest first. Tests often send such a call last, to show that an earlier
// request got no answer and that calls still work.
std::string const ADD_5 = rpcResult("add", "03 00000005");

struct DebuggerRPC : ::testing::Test {
    // Leaves the server created but not running, so that a test can still add modules and
    // functions before start(). The latch and the recorded calls are cleared first because they
    // are globals that an earlier test has used.
    DebuggerRPC() {
        Network::InitializeNetwork();
        gLatch.reset();
        {
            std::lock_guard<std::mutex> guard(gCallsLock);
            gCalls.clear();
        }
        Server::createInstance(Interface::getGlobalAllocator(), 10);
        server = Server::getInstance();
        // The functions' types are looked up in this module: it registers them too.
        Reflection::registerStandardDatatypes(Reflection::ReflectionInterface::getDatatypeManager());
        // Registered on the server itself, not on a module, so these names are found before those
        // of any module.
        Reflection::Function::FunctionRegistrar& functions = server->getFunctionRegistrar();
        registerFreeFunction(functions, "add", &add);
        registerFreeFunction(functions, "ping", &ping);
        registerFreeFunction(functions, "answer", &answer);
        registerFreeFunction(functions, "hold", &hold);
        registerFreeFunction(functions, "stopFromInside", &stopFromInside);
    }
    // Opens the latch before destroying the server, because stopping waits for the running call; a
    // test that failed while holding one would otherwise stall here until the latch's own time
    // limit. The network goes down last, after the server that uses it.
    ~DebuggerRPC() override {
        gLatch.release();
        if (Server::getInstance() != nullptr) {
            Server::destroyInstance();
        }
        Network::CloseNetwork();
    }

    // Port 0 lets the system pick a free port, so runs do not collide; connect() asks the server
    // for the port it got and therefore needs a started server.
    void start() { ASSERT_TRUE(Server::runAsync(HostAddress(0))); }
    // Completes the identity exchange before returning, so the next frame a test reads belongs to
    // its own request.
    std::unique_ptr<DebugWireClient> connect(std::string const& computer = "pc") {
        auto client = std::make_unique<DebugWireClient>(server->getListenAddress().getPort());
        EXPECT_TRUE(VeskTest::identify(*client, computer, "me"));
        return client;
    }
    // Returns once the server thread has dispatched every message `client` sent before: the
    // identity's answer comes after them. `timeoutMs` leaves room for many messages before it
    // under a sanitizer.
    static void sync(DebugWireClient& client, int timeoutMs = DebugWireClient::TIMEOUT_MS) {
        // Works while a call is held, since the server thread answers this and not the RPC thread.
        // It shows that earlier requests were queued or dropped, not that they ran. The client
        // must have no unread answer pending, as the next frame is taken to be the identity's.
        EXPECT_TRUE(client.sendFrame(VeskTest::clientInfoBody("pc", "me", 2)));
        EXPECT_EQ(hexText("07 0100000F 05 00 0B 00000000"), client.receiveHex(timeoutMs));
    }

    Server* server = nullptr;
};

}  // namespace

// An answer holds the message ID, the name as a string (tag 0B, length, characters) and then the
// tagged result. For add(2,3) that is length 3, 616464 for "add", tag 03 and the value 5.
TEST_F(DebuggerRPC, AnswersWithTheNameAndTheResultAndReadsNoValuesBeyondTheDeclaredOnes) {
    start();
    auto client = connect();
    client->sendFrame(rpcBody("add", WireBody().raw(i32(2)).raw(i32(3)).bytes));
    EXPECT_EQ(hexText("07 01000025 0B 00000003 616464 03 00000005"), client->receiveHex());
    // A void function is still answered, with its name and no value after it.
    client->sendFrame(rpcBody("ping"));
    EXPECT_EQ(hexText("07 01000025 0B 00000004 70696E67"), client->receiveHex());
    client->sendFrame(rpcBody("answer", i32(7)));  // a value it does not take
    EXPECT_EQ(rpcResult("answer", "03 0000002A"), client->receiveHex());
    // The third value, 100, is left unread: -4 + 9 gives 5, and the recorded call shows the same
    // two operands.
    client->sendFrame(rpcBody("add", WireBody().raw(i32(-4)).raw(i32(9)).raw(i32(100)).bytes));
    EXPECT_EQ(ADD_5, client->receiveHex());
    EXPECT_EQ((std::vector<std::string>{"add(2,3)", "ping", "add(-4,9)"}), calls());
}

// Registers an echo under each datatype's name, so what comes back has been read from the stream
// into the C++ type and written out again. An error in either direction shows up as different
// bytes.
TEST_F(DebuggerRPC, ArgumentsAndResultsTravelAsTaggedValuesOfTheirDatatype) {
    Reflection::Function::FunctionRegistrar& functions = server->getFunctionRegistrar();
    registerFreeFunction(functions, "Boolean", &echo<bool>);
    registerFreeFunction(functions, "UnsignedInteger08", &echo<unsigned char>);
    registerFreeFunction(functions, "Integer64", &echo<int64_t>);
    registerFreeFunction(functions, "Double", &echo<double>);
    registerFreeFunction(functions, "WString", &echo<BasicString<wchar_t>>);
    registerFreeFunction(functions, "Vec3f", &echo<Math::Vec3<float>>);
    registerFreeFunction(functions, "Container[Integer32]", &echo<Container::Vector<int>>);
    registerFreeFunction(functions, "Container[Boolean]", &echo<Container::Vector<bool>>);
    registerFreeFunction(functions, "Container[String]", &echo<Container::Vector<BasicString<char>>>);
    start();
    auto client = connect();

    struct Case {
        char const* function;
        char const* argument;
        char const* answer;
    };
    // Each value starts with its tag, and numbers are sent highest byte first. A container's tag
    // is its element's tag plus 0x80, followed by a count and the elements without tags of their
    // own: 83 00000002 is a container of two integers, here 1 and -1. Strings inside a container
    // keep their length, so 00000001 61 is "a" and 00000000 an empty one. Boolean is the one case
    // whose answer differs from its argument: 02 is read as true and written back as 01.
    Case const cases[] = {
        {"Boolean", "00 02", "00 01"},  // one raw byte, true when not 0
        {"UnsignedInteger08", "05 FF", "05 FF"},
        {"Integer64", "04 FFFFFFFF FFFFFFFE", "04 FFFFFFFF FFFFFFFE"},
        {"Double", "0A 3FF80000 00000000", "0A 3FF80000 00000000"},
        {"WString", "0C 00000002 0041 00E9", "0C 00000002 0041 00E9"},
        {"Vec3f", "14 3F800000 40000000 C0400000", "14 3F800000 40000000 C0400000"},
        {"Container[Integer32]", "83 00000002 00000001 FFFFFFFF", "83 00000002 00000001 FFFFFFFF"},
        {"Container[Boolean]", "80 00000003 01 00 01", "80 00000003 01 00 01"},
        {"Container[String]", "8B 00000002 00000001 61 00000000", "8B 00000002 00000001 61 00000000"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.function);
        client->sendFrame(rpcBody(c.function, VeskTest::bytesOfHex(c.argument)));
        EXPECT_EQ(rpcResult(c.function, c.answer), client->receiveHex());
    }
}

// Sends each bad request with a good add right behind it on the same connection. The first frame
// to come back must be the add's, which shows both that the failure was silent and that it did not
// block the queue or the connection.
TEST_F(DebuggerRPC, AFailedCallIsNeverAnsweredAndTheNextOneIs) {
    // Never called into; it only makes the "1 connected" in the expected texts differ from a
    // server without modules.
    server->createModule("M", 1, 4);
    start();
    struct Case {
        char const* what;
        Bytes request;
        std::vector<std::string> assertions;
    };
    // Values are counted from 0, so a bad first operand is reported as the 0th and a bad second
    // one as the 1th. A request without a name asserts twice: once for the failed read and once
    // more because the lookup still goes ahead with an empty name.
    Case const cases[] = {
        {"wrong tag", rpcBody("add", WireBody().u32(2).raw(i32(3)).bytes),
         {ASSERTED + "Couldn't set the 0th value out of the stream for an RPC (add)"}},
        {"a value missing", rpcBody("add", i32(2)), {ASSERTED + "Couldn't set the 1th value out of the stream for an RPC (add)"}},
        {"a value cut short", rpcBody("add", WireBody().raw(i32(2)).raw({0x03, 0x00}).bytes),
         {ASSERTED + "Couldn't set the 1th value out of the stream for an RPC (add)"}},
        {"unknown name", rpcBody("nope"),
         {ASSERTED + "the RPC (nope) isn't known within the server or any connected module ( 1 connected ) (trying "
                     "to call function of removed module?)"}},
        {"no name", WireBody().u32(0x1000024).bytes,
         {"msgReader->read(nameRPC)" + ASSERTED + "Couldn't read the name of the remote procedure",
          ASSERTED + "the RPC () isn't known within the server or any connected module ( 1 connected ) (trying to "
                     "call function of removed module?)"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // A client's second assertion of one kind is only counted: each case has a client.
        auto client = connect();
        VeskTest::LogCapture log;
        client->sendFrame(c.request);
        client->sendFrame(rpcBody("add", WireBody().raw(i32(2)).raw(i32(3)).bytes));
        EXPECT_EQ(ADD_5, client->receiveHex());
        // Read only after the add's answer: calls run in order, so by then the failed request has
        // raised its assertions.
        EXPECT_EQ(c.assertions, VeskTest::takeAssertions());
        // Only the cases that get as far as reading values log this message; an unknown or
        // unreadable name fails before that.
        if (c.assertions.front().find("Couldn't set") != std::string::npos) {
            bool logged = false;
            for (VeskTest::LogCapture::Entry const& entry : log.snapshot()) {
                logged = logged || (entry.type == Debug::LT_MESSAGE && entry.message == "Couldn't read data type from stream" &&
                                    entry.function == "VESK::Common::Debugger::RPCHelper::setValueFromStream");
            }
            EXPECT_TRUE(logged);
        }
    }
    // One add for each of the five cases. A further entry would mean that add also ran with an
    // incomplete or wrongly typed set of operands.
    EXPECT_EQ(std::vector<std::string>(5, "add(2,3)"), calls());
}

TEST_F(DebuggerRPC, AFunctionThatThrowsFailsItsCallAloneAndIsLogged) {
    struct Throwing {
        // Throws a pointer, which a handler for std::exception or for an Exception reference would
        // not catch; the call needs a handler for the pointer type as well.
        static int kit() { throw new Exceptions::Exception("kit failure"); }
        static void outOfMemory() { throw std::bad_alloc(); }
        static int standard(int) { throw std::runtime_error("standard failure"); }
    };
    Reflection::Function::FunctionRegistrar& functions = server->getFunctionRegistrar();
    registerFreeFunction(functions, "kit", &Throwing::kit);
    registerFreeFunction(functions, "outOfMemory", &Throwing::outOfMemory);
    registerFreeFunction(functions, "standard", &Throwing::standard);
    VeskTest::LogCapture log;
    start();
    auto client = connect();
    client->sendFrame(rpcBody("kit"));
    client->sendFrame(rpcBody("outOfMemory"));
    client->sendFrame(rpcBody("standard", i32(1)));
    client->sendFrame(rpcBody("add", WireBody().raw(i32(2)).raw(i32(3)).bytes));
    EXPECT_EQ(ADD_5, client->receiveHex());  // the failed calls are not answered
    std::vector<std::string> errors;
    for (VeskTest::LogCapture::Entry const& entry : log.snapshot()) {
        if (entry.type == Debug::LT_ERROR) {
            errors.push_back(entry.message);
        }
    }
    // The comparison covers all errors logged in the test, so it also fixes their order and that
    // each call logs just one. Connection 0 is the first client's ID.
    EXPECT_EQ((std::vector<std::string>{
                  "The remote procedure kit called by connection 0 failed: Exception: kit failure",
                  "The remote procedure outOfMemory called by connection 0 failed: std::bad_alloc",
                  "The remote procedure standard called by connection 0 failed: standard failure"}),
              errors);
}

// A name is looked up in the server first and then in the modules by rising ID. So add gives 5 and
// not module 0's 105, mul gives module 0's 6 and not module 1's -1, and only1 is found in the last
// place searched.
TEST_F(DebuggerRPC, TheServerShadowsTheModulesAndALowerModuleIDAHigherOne) {
    Module* module0 = server->createModule("M0", 1, 4);
    Module* module1 = server->createModule("M1", 1, 4);
    registerFreeFunction(module0->getFunctionRegistrar(), "add", &addInModule0);
    registerFreeFunction(module0->getFunctionRegistrar(), "mul", &mulInModule0);
    registerFreeFunction(module1->getFunctionRegistrar(), "mul", &mulInModule1);
    registerFreeFunction(module1->getFunctionRegistrar(), "only1", &onlyInModule1);
    // Overloads by signature cannot be told apart by name: the first declared is called.
    registerFreeFunction(server->getFunctionRegistrar(), "twice", &twiceFirst);
    // Takes a string, so if this overload were picked the integer 9 would not fit it and the call
    // could not answer 9.
    registerFreeFunction(server->getFunctionRegistrar(), "twice", &twiceSecond);
    start();
    auto client = connect();
    Bytes const twoThree = WireBody().raw(i32(2)).raw(i32(3)).bytes;
    client->sendFrame(rpcBody("add", twoThree));
    EXPECT_EQ(ADD_5, client->receiveHex());
    client->sendFrame(rpcBody("mul", twoThree));
    EXPECT_EQ(rpcResult("mul", "03 00000006"), client->receiveHex());
    client->sendFrame(rpcBody("only1"));
    EXPECT_EQ(rpcResult("only1", "03 00000001"), client->receiveHex());
    client->sendFrame(rpcBody("twice", i32(9)));
    EXPECT_EQ(rpcResult("twice", "03 00000009"), client->receiveHex());
    EXPECT_EQ("(foundRPC->size() == 1)" + ASSERTED +
                  "The called RPC isn't unique by name ( twice ) within Server, found ( 2 ) registered RPC for given name",
              VeskTest::takeSingleAssertion());

    // Makes the name ambiguous inside a module too. The lookup still succeeds and reports the
    // module's own registrar, but the assertion now names the module and its ID instead of the
    // server.
    registerFreeFunction(module1->getFunctionRegistrar(), "only1", &twiceFirst);
    Reflection::Function::FunctionID id;
    Reflection::Function::FunctionRegistrar* registrar = nullptr;
    EXPECT_TRUE(module1->findRPC("only1", id, registrar));
    EXPECT_EQ("(foundRPC->size() == 1)" + ASSERTED +
                  "The called RPC isn't unique by name ( only1 ) within Module ( M1, 1 ), found ( 2 ) registered RPC "
                  "for given name",
              VeskTest::takeSingleAssertion());
    EXPECT_EQ(&module1->getFunctionRegistrar(), registrar);
}

// With the RPC thread held, the arrival order is set by the test: second's add(3,4) is queued
// before first's add(1,2). Each sync() is what guarantees this, as frames on two connections have
// no order between them otherwise.
TEST_F(DebuggerRPC, CallsRunInArrivalOrderAndEachResultGoesToItsOwnClient) {
    start();
    auto first = connect("one");
    auto second = connect("two");
    first->sendFrame(rpcBody("hold"));
    ASSERT_TRUE(gLatch.waitEntered());
    second->sendFrame(rpcBody("add", WireBody().raw(i32(3)).raw(i32(4)).bytes));
    sync(*second);
    first->sendFrame(rpcBody("add", WireBody().raw(i32(1)).raw(i32(2)).bytes));
    sync(*first);
    gLatch.release();
    EXPECT_EQ(rpcResult("hold"), first->receiveHex());
    EXPECT_EQ(rpcResult("add", "03 00000003"), first->receiveHex());
    EXPECT_EQ(rpcResult("add", "03 00000007"), second->receiveHex());
    EXPECT_EQ((std::vector<std::string>{"hold", "add(3,4)", "add(1,2)"}), calls());
}

TEST_F(DebuggerRPC, AResultForAGoneClientIsDroppedAndNotSentToTheNextClientOfItsConnectionID) {
    start();
    VeskTest::LogCapture log;
    auto gone = connect("gone");
    gone->sendFrame(rpcBody("hold"));
    ASSERT_TRUE(gLatch.waitEntered());
    // Waits until the server has closed its side as well; the connection ID can only be reused by
    // the next client once it is free.
    EXPECT_TRUE(gone->shutdownAndWaitForClose());
    gone.reset();
    // The freed connection ID is handed out again, to the next client.
    auto next = connect("next");
    // Opened only after the next client has connected, so the held call finishes while its old
    // connection ID belongs to someone else. A result sent by ID alone would reach that client
    // ahead of its own add.
    gLatch.release();
    next->sendFrame(rpcBody("add", WireBody().raw(i32(2)).raw(i32(3)).bytes));
    EXPECT_EQ(ADD_5, next->receiveHex());
    EXPECT_EQ(ASSERTED + "Couldn't send returning message back to client", VeskTest::takeSingleAssertion());
}

// The held call has already left the queue, so the queue's 1024 places are all free. Of the 1025
// requests sent, the last finds no place and is dropped with an assertion; the others must all be
// answered.
TEST_F(DebuggerRPC, AFullQueueDropsTheRequestBeyondIt) {
    start();
    auto client = connect();
    client->sendFrame(rpcBody("hold"));
    ASSERT_TRUE(gLatch.waitEntered());
    Bytes const oneOne = WireBody().raw(i32(1)).raw(i32(1)).bytes;
    Bytes requests;
    for (int i = 0; i < 1024 + 1; ++i) {
        Bytes const body = rpcBody("add", oneOne);
        // Each frame starts with its body's length in four bytes, highest first. Three of them can
        // be fixed zeros only because this body is shorter than 256 bytes.
        requests.insert(requests.end(), {0, 0, 0, static_cast<uint8_t>(body.size())});
        requests.insert(requests.end(), body.begin(), body.end());
    }
    client->sendRaw(requests);
    // The dropping happens at dispatch, so the assertion is there before the latch opens.
    // Releasing earlier would let the queue drain while it fills, and it might never become full.
    sync(*client, 60000);
    EXPECT_EQ(ASSERTED + "RPC queue is full: the RPC (add) is dropped", VeskTest::takeSingleAssertion());
    gLatch.release();
    EXPECT_EQ(rpcResult("hold"), client->receiveHex());
    for (int i = 0; i < 1024; ++i) {
        // Stops at the first wrong or missing answer; going on could cost up to a minute's wait
        // for each remaining one.
        ASSERT_EQ(rpcResult("add", "03 00000002"), client->receiveHex(60000)) << i;
    }
    client->sendFrame(rpcBody("add", WireBody().raw(i32(2)).raw(i32(3)).bytes));
    EXPECT_EQ(ADD_5, client->receiveHex());
}

TEST_F(DebuggerRPC, ExitWaitsForTheRunningBatchAndDropsTheCallsQueuedAfterIt) {
    start();
    auto client = connect();
    client->sendFrame(rpcBody("hold"));
    ASSERT_TRUE(gLatch.waitEntered());
    client->sendFrame(rpcBody("ping"));
    sync(*client);
    std::atomic<bool> exited(false);
    // Needs a thread of its own, since exitAsync() blocks until the held call returns and this
    // thread has to open the latch.
    std::thread stopper([&] { exited = Server::exitAsync(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Still false after the pause, which shows that the exit is waiting for the held call.
    EXPECT_FALSE(exited);
    gLatch.release();
    stopper.join();
    EXPECT_TRUE(exited);
    // The ping was queued while hold was already running, so it belongs to a later batch and must
    // not run once the server is stopping.
    EXPECT_EQ((std::vector<std::string>{"hold"}), calls());
    // The held call ended after the clean-up had released its client: its result is dropped.
    EXPECT_EQ(ASSERTED + "Couldn't send returning message back to client", VeskTest::takeSingleAssertion());

    start();  // a later run calls again
    auto again = connect();
    again->sendFrame(rpcBody("add", WireBody().raw(i32(2)).raw(i32(3)).bytes));
    EXPECT_EQ(ADD_5, again->receiveHex());
}

// The client stays connected here, unlike on a server exit, so the running call's result still has
// to arrive. The queued moduleAdd vanishes without an answer or an assertion.
TEST_F(DebuggerRPC, DestroyingAModuleDropsItsQueuedCallsAndWaitsForItsRunningOne) {
    gModule = server->createModule("M", 1, 4);
    registerFreeFunction(gModule->getFunctionRegistrar(), "holdM", &hold);
    registerFreeFunction(gModule->getFunctionRegistrar(), "moduleAdd", &moduleAdd);
    start();
    auto client = connect();
    client->sendFrame(rpcBody("holdM"));
    ASSERT_TRUE(gLatch.waitEntered());
    client->sendFrame(rpcBody("moduleAdd", WireBody().raw(i32(2)).raw(i32(3)).bytes));
    sync(*client);
    std::atomic<bool> destroyed(false);
    // Runs apart from the test's thread because destroyModule() waits for holdM, which returns
    // only after the release below.
    std::thread host([&] { destroyed = server->destroyModule(gModule); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(destroyed);
    gLatch.release();
    host.join();
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(rpcResult("holdM"), client->receiveHex());
    // Asks again for the function of the destroyed module. The ping behind it shows by its answer
    // that this request was handled and left unanswered; the single assertion below comes from
    // this request and not from the one dropped with the module.
    client->sendFrame(rpcBody("moduleAdd", WireBody().raw(i32(2)).raw(i32(3)).bytes));
    client->sendFrame(rpcBody("ping"));
    EXPECT_EQ(rpcResult("ping"), client->receiveHex());
    EXPECT_EQ((std::vector<std::string>{"hold", "ping"}), calls());
    EXPECT_EQ(ASSERTED + "the RPC (moduleAdd) isn't known within the server or any connected module ( 0 connected ) "
                         "(trying to call function of removed module?)",
              VeskTest::takeSingleAssertion());
}

// Guards against a deadlock: the handler holds the server lock and waits for the call, while the
// call needs that lock to finish. It can only end if the lock is given up during the wait.
TEST_F(DebuggerRPC, AHandlerDestroysAModuleWhoseRunningCallNeedsTheServerLock) {
    gModule = server->createModule("M", 1, 4);
    registerFreeFunction(gModule->getFunctionRegistrar(), "holdThenLock", &holdThenLock);
    start();
    ASSERT_TRUE(server->registerMessageHandler(new (Interface::getGlobalAllocator()) DestroyingHandler()));
    auto client = connect();
    client->sendFrame(rpcBody("holdThenLock"));
    ASSERT_TRUE(gLatch.waitEntered());
    // The handler runs under the server lock; the call it waits for must get that lock.
    client->sendFrame(WireBody().u32(DestroyingHandler::ID).bytes);
    // The two answers are sent from different threads, so a set is compared instead of a sequence.
    // "00 00" is the call's false, as no breakpoint is holding, and "01" says that the module was
    // destroyed.
    std::set<std::string> answers;
    for (int i = 0; i < 2; ++i) {  // the call's result and the handler's answer, in either order
        answers.insert(VeskTest::receiveHexOrAbort(*client, "destroyModule from a handler"));
    }
    EXPECT_EQ((std::set<std::string>{rpcResult("holdThenLock", "00 00"), "01"}), answers);
    EXPECT_EQ(nullptr, gModule);
    EXPECT_EQ((std::vector<std::string>{"locked"}), calls());
}

// Waiting for the running call from within that call would never end, so all three attempts must
// be refused at once and return false to the client.
TEST_F(DebuggerRPC, ARemoteProcedureCannotStopTheServerNorDestroyItsOwnModule) {
    gModule = server->createModule("M", 1, 4);
    registerFreeFunction(gModule->getFunctionRegistrar(), "destroyOwnModule", &destroyOwnModule);
    start();
    VeskTest::LogCapture log;
    auto client = connect();
    client->sendFrame(rpcBody("destroyOwnModule"));
    EXPECT_EQ(rpcResult("destroyOwnModule", "00 00"), client->receiveHex());
    client->sendFrame(rpcBody("stopFromInside"));
    EXPECT_EQ(rpcResult("stopFromInside", "00 00"), client->receiveHex());
    std::string const ownThread = ASSERTED + "exitAsync() called on the RPCHelper's own thread";
    // Twice the same text, once from exitAsync() and once from destroyInstance(), which is refused
    // with the same assertion.
    EXPECT_EQ((std::vector<std::string>{ownThread, ownThread}), VeskTest::takeAssertions());
    std::vector<std::string> errors;
    for (VeskTest::LogCapture::Entry const& entry : log.snapshot()) {
        if (entry.type == Debug::LT_ERROR) {
            errors.push_back(entry.message);
        }
    }
    EXPECT_EQ((std::vector<std::string>{
                  "Tried to destroy module (name: M, version: 1, id: 0 ) from within one of its remote procedures"}),
              errors);
    // The refused destruction leaves the module pointer set, and the add after it shows that the
    // server and its RPC thread are still at work.
    ASSERT_NE(nullptr, gModule);
    client->sendFrame(rpcBody("add", WireBody().raw(i32(2)).raw(i32(3)).bytes));
    EXPECT_EQ(ADD_5, client->receiveHex());
}

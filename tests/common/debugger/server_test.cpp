/*
 * Exercises the debugger server inside the test process over real loopback sockets, checking the
 * replies on the wire, the log texts and the assertions raised. A fixture starts the network and
 * owns the end of the single server instance; a test creates the server, mostly runs it on its own
 * thread at a free port, and talks to it through wire clients. Message handlers registered under a
 * private ID bring test code onto the server thread, where it can call the server's internal
 * operations. Messages of one client are handled in order, so a received reply is the sync point
 * after which the test thread checks what earlier messages did. Texts written when a client goes
 * are read only after that client has closed or the run has ended.
 */
#include "common/debugger/support/debugwireclient.h"
#include "debugger/clientassertionfilter.h"
#include "support/logcapture.h"
#include "support/testsupport.h"

#include <vesk/common/debug/assert.h>
#include <vesk/common/debugger/clientinfo.h>
#include <vesk/common/debugger/module.h>
#include <vesk/common/debugger/server.h>
#include <vesk/common/exceptions/exception.h>
#include <vesk/common/interface.h>
#include <vesk/common/memory/memorystream.h>
#include <vesk/common/network/message/messagehandler.h>
#include <vesk/common/network/message/messagereader.h>
#include <vesk/common/network/network.h>
#include <vesk/common/network/sockets/tcpsocket.h>
#include <vesk/common/reflection/reflectioninterface.h>
#include <vesk/common/threading/thread.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <mutex>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace VESK::Common;
using namespace VESK::Common::Debugger;
using Network::Sockets::HostAddress;
using VeskTest::Bytes;
using VeskTest::DebugWireClient;
using VeskTest::WireBody;
using VeskTest::hexText;

namespace {

// Captured assertion texts carry this in front of the message, so expected texts are built as
// ASSERTED plus the message. Where the failed expression is reported too, it stands before this
// prefix, as in the getClientInfo(ownClInfo, connectionID) text further down.
std::string const ASSERTED = "\nError Message: ";
// Must differ from the IDs the protocol's own handlers hold, such as 0x100000e, because the
// handler table refuses a second handler for one ID. Logs and assertions print it in decimal, as
// 33554433.
uint32_t const ECHO_ID = 0x2000001;

// A host handler for a private ID: sends the whole message back and records the connection.
class EchoHandler : public Network::Message::MessageHandler {
public:
    EchoHandler() : MessageHandler(ECHO_ID) {}
    bool handleMessage(Network::Message::MessageReader* reader, uint32_t connectionID) override {
        IO::Stream* body = reader->getStream();
        auto* reply = new (Interface::getGlobalAllocator()) Memory::MemoryStream("stream", 0xffff);
        std::vector<uint8_t> bytes(static_cast<size_t>(body->getLength()));
        // The ID has already been read off the stream when a handler is called, so without going
        // back to the start the echo would lack it.
        body->seek(0, IO::Stream::SORIGIN_BEGIN);
        body->read(bytes.data(), bytes.size());
        reply->write(bytes.data(), bytes.size());
        {
            // Recorded before the reply is sent, so a client that has its echo can rely on finding
            // its connection in seen(). The guard's own block releases the lock before the send.
            std::lock_guard<std::mutex> guard(gSeenLock);
            gSeen.push_back(connectionID);
        }
        // An accepted stream belongs to the server from here on; after a refusal it is still the
        // handler's and must be deleted here.
        if (!Server::getInstance()->sendMessage(connectionID, reply)) {
            delete reply;
            return false;
        }
        return true;
    }

    // Returns a copy made under the lock, so the caller can compare it while the server thread
    // goes on recording.
    static std::vector<uint32_t> seen() {
        std::lock_guard<std::mutex> guard(gSeenLock);
        return gSeen;
    }
    // Static, so the test can read the record without keeping a pointer to the handler it handed
    // over. The record therefore also outlasts a run, and a test that relies on it has to clear it
    // first.
    static std::mutex gSeenLock;
    static std::vector<uint32_t> gSeen;
};
std::mutex EchoHandler::gSeenLock;
std::vector<uint32_t> EchoHandler::gSeen;

// Picks the texts whose type equals the given one and keeps their order, which lets tests compare
// whole sequences and not just single texts.
std::vector<std::string> typedMessages(VeskTest::LogCapture const& log, unsigned int type) {
    std::vector<std::string> texts;
    for (auto const& entry : log.entries) {
        if (entry.type == type) {
            texts.push_back(entry.message);
        }
    }
    return texts;
}

// The network is started before a test body can create a server and closed only after the server
// is gone. The destructor also runs when an ASSERT leaves a test early, so a server still running
// is stopped then as well.
struct DebuggerServer : ::testing::Test {
    DebuggerServer() { Network::InitializeNetwork(); }
    ~DebuggerServer() override {
        // Tests may have destroyed the server themselves, and destroyInstance() without an
        // instance raises an assertion, hence the check.
        if (Server::getInstance() != nullptr) {
            Server::destroyInstance();
        }
        Network::CloseNetwork();
    }

    // Leaves the server created but not running. Connection limits can only be set in this state,
    // while handlers can only be registered once it runs. The 10 is what getWaitTime() returns
    // later.
    Server* create() {
        Server::createInstance(Interface::getGlobalAllocator(), 10);
        return Server::getInstance();
    }
    // Creates the server and lets it listen on 127.0.0.1 at a free port.
    Server* createRunning() {
        Server* server = create();
        // Port 0 lets the system choose a free port, which port() then reports. EXPECT is used
        // since a fatal ASSERT cannot stand in a function that returns a value.
        EXPECT_TRUE(Server::runAsync(HostAddress(0)));
        return server;
    }
    // Asks the listening address for the port really taken, not the 0 that was passed in. Needs an
    // existing instance.
    unsigned short port() const { return Server::getInstance()->getListenAddress().getPort(); }
};

}  // namespace

// Runs one instance twice and compares the complete list of messages, so a missing, additional or
// reordered lifecycle text fails the test.
TEST_F(DebuggerServer, RunsExitsAndRunsAgainOnOnePortWithItsLifecycleTexts) {
    // Has to exist before the server does, as the first expected text is written during creation.
    VeskTest::LogCapture log;
    Server* server = createRunning();
    unsigned short const firstPort = port();
    ASSERT_NE(0, firstPort);
    EXPECT_EQ("127.0.0.1", std::string(server->getListenAddress().toString().getCString()));
    EXPECT_TRUE(Server::exitAsync());
    // Asking for the very port of the first run only succeeds if exitAsync() has given up its
    // listening socket.
    EXPECT_TRUE(Server::runAsync(HostAddress(firstPort)));
    EXPECT_EQ(firstPort, port());
    Server::destroyInstance();  // stops the running thread first
    EXPECT_EQ(nullptr, Server::getInstance());

    std::string const listening = "Debugger server listens on 127.0.0.1:" + std::to_string(firstPort);
    // The first stop text comes from exitAsync(), the second from destroyInstance(), which ends
    // the second run before it reports the destruction.
    std::vector<std::string> const expected = {"Debugger server was created",
                                               listening,
                                               "Debugger server runs within his own thread",
                                               "Debugger server was stopped and his thread was deleted",
                                               listening,
                                               "Debugger server runs within his own thread",
                                               "Debugger server was stopped and his thread was deleted",
                                               "Debugger server was destroyed"};
    EXPECT_EQ(expected, typedMessages(log, Debug::LT_MESSAGE));
    EXPECT_TRUE(typedMessages(log, Debug::LT_WARNING).empty());
    EXPECT_TRUE(typedMessages(log, Debug::LT_ERROR).empty());
}

// Calls each lifecycle function in a state where it must be refused. Wrong runs and exits return
// false and log an error; a wrong create or destroy raises an assertion instead.
TEST_F(DebuggerServer, RefusesCallsOutOfOrderAndChangesNothing) {
    VeskTest::LogCapture log;
    EXPECT_FALSE(Server::runAsync(HostAddress(0)));
    EXPECT_FALSE(Server::exitAsync());
    Server::destroyInstance();
    EXPECT_EQ(ASSERTED + "There isn't a Debugger Server to destroy", VeskTest::takeSingleAssertion());

    Server* server = create();
    EXPECT_FALSE(Server::exitAsync());
    Server::createInstance(Interface::getGlobalAllocator(), 10);
    EXPECT_EQ(ASSERTED + "there is already an instance of Debugger Server", VeskTest::takeSingleAssertion());
    // The second createInstance() must have left the first instance in place, so the pointer taken
    // earlier is still the current one.
    EXPECT_EQ(server, Server::getInstance());
    EXPECT_EQ(10u, server->getWaitTime());
    EXPECT_TRUE(Server::runAsync(HostAddress(0)));
    EXPECT_FALSE(Server::runAsync(HostAddress(0)));
    // Succeeds only if the refused second runAsync() left the first run untouched.
    EXPECT_TRUE(Server::exitAsync());

    // In the order of the calls: run without an instance, exit without an instance, exit without a
    // run, and run during a run. The create and destroy refusals are absent because they were
    // assertions.
    std::vector<std::string> const expected = {
        "Forgot to call createInstance() before runAsync() ? Debugger Server instance missing",
        "Debugger Server instance doesn't exist, did you call destroyInstance before",
        "Debugger Server thread isn't running - did you start debugger server with runAsync() ?",
        "There is already a running debugger server: use getInstance() instead of starting a new one"};
    EXPECT_EQ(expected, typedMessages(log, Debug::LT_ERROR));
    // Entry 0 is the refused run at the very start, as nothing was logged before it. The function
    // is recorded with its full scope.
    EXPECT_EQ("VESK::Common::Debugger::Server::runAsync", log.entries[0].function);
}

TEST_F(DebuggerServer, ABusyPortFailsTheRunAndALaterRunMayTryAgain) {
    Network::Sockets::TCPSocket busy;
    // A real listener holds the port for the whole test, so the server's own attempt to listen
    // there must fail.
    ASSERT_TRUE(busy.listen(HostAddress(0), 1));
    unsigned short const taken = busy.getLocalAddress().getPort();
    VeskTest::LogCapture log;
    create();
    EXPECT_FALSE(Server::runAsync(HostAddress(taken)));
    std::vector<std::string> const errors = typedMessages(log, Debug::LT_ERROR);
    // The failure is reported at two levels: first the socket with its cause, then the start of
    // the server. Only the fixed beginning of the first is compared, as the cause follows it.
    ASSERT_EQ(2u, errors.size());
    EXPECT_EQ(0u, errors[0].find("Error at start listening on socket of debugger server: "));
    EXPECT_EQ("Couldn't start debugger server because of error during connect of ConnectionLayer", errors[1]);
    // Nothing of the failed run is kept: a handler has no dispatcher to go to, and a send no layer.
    auto* stream = new (Interface::getGlobalAllocator()) Memory::MemoryStream("stream", 0xffff);
    // The send returns false, so the stream was not taken over and is deleted here.
    EXPECT_FALSE(Server::getInstance()->sendMessage(0, stream));
    delete stream;
    EchoHandler* handler = new (Interface::getGlobalAllocator()) EchoHandler();
    EXPECT_FALSE(Server::getInstance()->registerMessageHandler(handler));
    EXPECT_EQ(ASSERTED + "Tried to register a MessageHandler while the debugger server isn't running",
              VeskTest::takeSingleAssertion());
    delete handler;

    // Port 0 avoids the port still held by the busy socket; success shows the failed attempt left
    // the instance able to run.
    EXPECT_TRUE(Server::runAsync(HostAddress(0)));
}

TEST_F(DebuggerServer, AnAddressOutsideLoopbackIsWarnedAbout) {
    VeskTest::LogCapture log;
    create();
    ASSERT_TRUE(Server::runAsync(HostAddress(Network::Sockets::IPV4::ANY, 0)));
    std::vector<std::string> const warnings = typedMessages(log, Debug::LT_WARNING);
    ASSERT_EQ(1u, warnings.size());
    EXPECT_EQ("Debugger server listens on 0.0.0.0:" + std::to_string(port()) +
                  ", outside the loopback network: every host reaching it may read and write this process's memory",
              warnings[0]);
}

// Connects three clients in turn and checks through the recorded IDs that the ID of a closed
// connection is given out again, then tries registrations the handler table must refuse.
TEST_F(DebuggerServer, AHostHandlerEchoesOnItsOwnIDAndSeesFreedConnectionIDsAgain) {
    EchoHandler::gSeen.clear();
    Server* server = createRunning();
    ASSERT_TRUE(server->registerMessageHandler(new (Interface::getGlobalAllocator()) EchoHandler()));

    Bytes body = WireBody().u32(ECHO_ID).bytes;
    // The ID takes 5 bytes, a type byte and four of value, so 595 more make a body of 600. The
    // values wrap at 256, for instance i = 37 gives 259 and is stored as 3, so lost or shifted
    // bytes show up.
    for (int i = 0; i < 600 - 5; ++i) {
        body.push_back(static_cast<uint8_t>(i * 7));
    }
    std::string const echoed = VeskTest::hexOf(body);
    {
        DebugWireClient first(port());
        DebugWireClient second(port());
        ASSERT_TRUE(first.sendFrame(body));
        EXPECT_EQ(echoed, first.receiveHex());
        ASSERT_TRUE(second.sendFrame(body));
        EXPECT_EQ(echoed, second.receiveHex());
        // Waiting here matters: had the third client connected before the first was gone, ID 0
        // would still be taken and it would get another.
        ASSERT_TRUE(first.shutdownAndWaitForClose());  // the server has freed its ID
        DebugWireClient third(port());
        ASSERT_TRUE(third.sendFrame(body));
        EXPECT_EQ(echoed, third.receiveHex());
    }
    // First and second get 0 and 1, and the third gets the 0 that the first gave back.
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 0}), EchoHandler::seen());

    // The handler table refuses null and IDs that have a handler, the protocol's too.
    EXPECT_FALSE(server->registerMessageHandler(nullptr));
    EXPECT_EQ(ASSERTED + "Tried to register a NULL pointer as a new MessageHandler", VeskTest::takeSingleAssertion());
    struct Case {
        uint32_t id;
    } const cases[] = {{ECHO_ID}, {0x100000e}};
    for (Case const& c : cases) {
        struct Other : Network::Message::MessageHandler {
            explicit Other(uint32_t id) : MessageHandler(id) {}
            bool handleMessage(Network::Message::MessageReader*, uint32_t) override { return true; }
        };
        Other* other = new (Interface::getGlobalAllocator()) Other(c.id);
        EXPECT_FALSE(server->registerMessageHandler(other));
        EXPECT_EQ(ASSERTED + "another messageHandler is already registered for this messageID: " + std::to_string(c.id),
                  VeskTest::takeSingleAssertion());
        delete other;  // a refused handler stays the caller's
    }
}

// Tries to end the run from inside a handler, that is on the thread the call would have to stop.
// Both ways must be refused, and the reply sent afterwards proves that instance and connection
// still work.
TEST_F(DebuggerServer, ExitOnTheServerThreadIsRefused) {
    struct Stopper : Network::Message::MessageHandler {
        Stopper() : MessageHandler(ECHO_ID) {}
        bool handleMessage(Network::Message::MessageReader*, uint32_t connectionID) override {
            answered = Server::exitAsync();
            // Raises the same assertion as the exit above, naming exitAsync(), which is why the
            // text is expected twice. The next getInstance() relies on this call having changed
            // nothing.
            Server::destroyInstance();
            auto* reply = new (Interface::getGlobalAllocator()) Memory::MemoryStream("stream", 0xffff);
            reply->write("x", 1);
            return Server::getInstance()->sendMessage(connectionID, reply);
        }
        // Starts as true, so the false expected at the end can only come from the call having been
        // made and refused.
        bool answered = true;
    };
    Server* server = createRunning();
    Stopper* stopper = new (Interface::getGlobalAllocator()) Stopper();
    ASSERT_TRUE(server->registerMessageHandler(stopper));
    DebugWireClient client(port());
    ASSERT_TRUE(client.sendFrame(WireBody().u32(ECHO_ID).bytes));
    // 78 is the hex form of the single byte "x". Once it has arrived, the handler has set its
    // result, so the test may read it.
    EXPECT_EQ("78", client.receiveHex());  // the server goes on
    std::string const own = ASSERTED + "exitAsync() called on the debugger server's own thread";
    EXPECT_EQ((std::vector<std::string>{own, own}), VeskTest::takeAssertions());
    EXPECT_FALSE(stopper->answered);
}

TEST_F(DebuggerServer, GameTimeIsStoredAndSystemTimeGrows) {
    Server* server = create();
    EXPECT_EQ(0u, server->getGameTime());
    server->setGameTime(1234);
    EXPECT_EQ(1234u, server->getGameTime());
    Platform::MilliSeconds const before = Server::getSystemTime();
    Threading::Thread::sleep(5);
    // Only a lower bound is checked: a sleep may last longer than asked, but not give fewer than
    // its 5 milliseconds.
    EXPECT_GE(Server::getSystemTime() - before, 5u);
}

TEST_F(DebuggerServer, CountsTheReflectionStartOncePerServer) {
    // The reflection may already be started by something else in the process, so the test
    // remembers the state it finds and doesn't assume either.
    bool const startedBefore = !Reflection::ReflectionInterface::getDatatypeManager().isNull();
    create();
    EXPECT_FALSE(Reflection::ReflectionInterface::getDatatypeManager().isNull());
    Server::destroyInstance();
    // Destroying the server must undo only its own start: a reflection running before stays, one
    // started by create() ends.
    EXPECT_EQ(startedBefore, !Reflection::ReflectionInterface::getDatatypeManager().isNull());
}

// ---- client sessions -----------------------------------------------------------------------

TEST_F(DebuggerServer, AnswersBothIdentitiesAndKeepsAWrongVersionConnected) {
    createRunning();
    DebugWireClient client(port());
    std::string const text = "Client ( PCName: pc, user: me, protocolVersion: 3 ) used wrong protocolNumber. Server used (2)";
    ASSERT_TRUE(client.sendFrame(VeskTest::clientInfoBody("pc", "me", 3)));
    // The refusal carries the reply's ID, a result byte of 1 and the reason as text. The accepted
    // identity below gets the same layout with 0 and an empty text.
    EXPECT_EQ(VeskTest::hexOf(WireBody().u32(0x100000f).u8(1).str(text).bytes), client.receiveHex());
    // Sent on the same connection, so an accepted identity shows that the wrong version did not
    // close it.
    ASSERT_TRUE(client.sendFrame(VeskTest::clientInfoBody("pc", "me", 2)));
    EXPECT_EQ(hexText("07 0100000F 05 00 0B 00000000"), client.receiveHex());
}

// Three clients share one short time limit: one sends a request without identifying itself, one an
// identity of a wrong version, one nothing. Only the last may be closed, as a complete frame
// counts, not its content.
TEST_F(DebuggerServer, OnlyAClientThatSendsNoFrameInTimeIsClosedWithOrWithoutAnIdentity) {
    VeskTest::LogCapture log;
    // Created without running, because the limits are refused once the run has begun.
    Server* server = create();
    ConnectionLimits limits;
    limits.firstFrameTimeoutMilliseconds = 2000;
    ASSERT_TRUE(server->setConnectionLimits(limits));
    ASSERT_TRUE(Server::runAsync(HostAddress(0)));
    // No module of that name exists here. The request only has to be a complete frame that gets an
    // answer, whatever the answer says.
    Bytes const request = WireBody().u32(0x1000003).str("none").u32(1).flag(false).bytes;  // connect a module
    std::string const wrongVersion =
        VeskTest::hexOf(WireBody()
                            .u32(0x100000f)
                            .u8(1)
                            .str("Client ( PCName: pc, user: me, protocolVersion: 3 ) used wrong protocolNumber. "
                                 "Server used (2)")
                            .bytes);
    // Accepted in the order they connect: once the silent one, the last, is closed, the time of
    // the others has passed too.
    DebugWireClient anonymous(port());
    ASSERT_TRUE(anonymous.sendFrame(request));
    DebugWireClient wrong(port());
    ASSERT_TRUE(wrong.sendFrame(VeskTest::clientInfoBody("pc", "me", 3)));
    DebugWireClient silent(port());
    EXPECT_NE("", anonymous.receiveHex());
    EXPECT_EQ(wrongVersion, wrong.receiveHex());
    // Blocks until the server closes the silent client, so the checks that follow happen after the
    // time limit has really passed.
    EXPECT_TRUE(silent.waitForClose());

    // A second exchange is what proves that the connection is still open; the first reply came
    // before the limit was over.
    ASSERT_TRUE(anonymous.sendFrame(request));
    EXPECT_NE("", anonymous.receiveHex()) << "a client without an identity that sent requests stays";
    EXPECT_TRUE(VeskTest::identify(wrong, "pc", "me")) << "a client of another version stays";
    Server::exitAsync();
    std::vector<std::string> closed;
    for (std::string const& text : typedMessages(log, Debug::LT_MESSAGE)) {
        // The 7 is the length of "Closed " with its blank. Other messages of the run are left out.
        if (text.compare(0, 7, "Closed ") == 0) {
            closed.push_back(text);
        }
    }
    ASSERT_EQ(1u, closed.size());
    // Connection IDs start at 0, so the silent client, accepted third, has ID 2. Its own port
    // varies and is not compared.
    EXPECT_EQ(0u, closed[0].find("Closed connection 2 (127.0.0.1:")) << closed[0];
    EXPECT_NE(std::string::npos, closed[0].find("): no complete frame within 2000 ms")) << closed[0];
}

// Sends identities that break off or go wrong at a different field each time. The server raises an
// assertion naming that field, sends no reply, and must still accept a good identity on the same
// connection.
TEST_F(DebuggerServer, AnUnreadableIdentityGetsNoReplyAndTheNextOneIsServed) {
    VeskTest::LogCapture log;
    createRunning();
    struct Case {
        char const* name;
        Bytes body;
        char const* field;
    } const cases[] = {
        {"no fields", WireBody().u32(0x100000e).bytes, "ComputerName"},
        {"user name cut", WireBody().u32(0x100000e).str("pc").raw({0x0B, 0, 0, 0, 9, 'a'}).bytes, "UserName"},
        {"version as a string", WireBody().u32(0x100000e).str("pc").str("me").str("2").bytes, "protocolVersion"},
    };
    DebugWireClient client(port());
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Messages of one client are handled in order: the first answer after the bad identity
        // is the one to the good identity behind it.
        ASSERT_TRUE(client.sendFrame(c.body));
        ASSERT_TRUE(client.sendFrame(VeskTest::clientInfoBody("pc", "me", 2)));
        EXPECT_EQ(hexText("07 0100000F 05 00 0B 00000000"), client.receiveHex());
        std::vector<std::string> const assertions = VeskTest::takeAssertions();
        // More assertions may come before the one about the field, so only the last is compared.
        // The check for emptiness must be fatal because back() needs an element.
        ASSERT_FALSE(assertions.empty());
        EXPECT_EQ(ASSERTED + "Couldn't read the " + c.field +
                      " out of the clientInfo: { string:ComputerName; string:UserName, uint32:protocolVersion }",
                  assertions.back());
    }
    // The second identity's names win.
    ASSERT_TRUE(client.sendFrame(VeskTest::clientInfoBody("pc1", "u1", 2)));
    EXPECT_EQ(hexText("07 0100000F 05 00 0B 00000000"), client.receiveHex());
    ASSERT_TRUE(client.sendFrame(VeskTest::clientInfoBody("pc2", "u2", 2)));
    EXPECT_EQ(hexText("07 0100000F 05 00 0B 00000000"), client.receiveHex());
    Server::exitAsync();
    std::vector<std::string> const messages = typedMessages(log, Debug::LT_MESSAGE);
    // pc1 appears in a connect text, while the disconnect text at the end of the run names pc2,
    // the identity in force by then.
    EXPECT_NE(messages.end(), std::find(messages.begin(), messages.end(), "Connected client (name: pc1, user: u1)"));
    EXPECT_NE(messages.end(), std::find(messages.begin(), messages.end(), "Disconnecting client (name: pc2, user: u2)"));
}

// Floods the server with messages it cannot assign. One error per client is logged, the rest are
// counted, and the total is written when the client goes.
TEST_F(DebuggerServer, UnknownMessagesAreLoggedOncePerClientThenCountedAndRaiseNoAssertion) {
    VeskTest::LogCapture log;
    createRunning();
    DebugWireClient client(port());
    DebugWireClient other(port());
    DebugWireClient empty(port());
    ASSERT_TRUE(client.sendFrame(VeskTest::clientInfoBody("pc", "me", 2)));
    EXPECT_EQ(hexText("07 0100000F 05 00 0B 00000000"), client.receiveHex());
    Bytes const unknown = WireBody().u32(0x1000001).bytes;
    Bytes const unreadable = {0x0B, 0x00};  // opens with a string, not the message ID
    // Both sorts count together: 50 rounds of two make the 100 in the summary, which includes the
    // one message logged in full.
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(client.sendFrame(unknown));
        ASSERT_TRUE(client.sendFrame(unreadable));
    }
    // Sent before this client has identified itself, which is why its error names it as "(, )".
    ASSERT_TRUE(other.sendFrame(unreadable));
    // Four zero bytes announce a frame of length 0. They are sent raw, since the point is the
    // length field itself.
    ASSERT_TRUE(empty.sendRaw({0, 0, 0, 0}));
    EXPECT_TRUE(empty.shutdownAndWaitForClose());  // an empty frame breaks the framing: dropped
    // The reply comes only after the hundred messages before it were handled, so none is still
    // waiting when the connection is closed.
    ASSERT_TRUE(client.sendFrame(VeskTest::clientInfoBody("pc", "me", 2)));
    EXPECT_EQ(hexText("07 0100000F 05 00 0B 00000000"), client.receiveHex());
    ASSERT_TRUE(other.sendFrame(VeskTest::clientInfoBody("pc2", "you", 2)));
    EXPECT_EQ(hexText("07 0100000F 05 00 0B 00000000"), other.receiveHex());
    EXPECT_TRUE(client.shutdownAndWaitForClose());
    Server::exitAsync();

    EXPECT_TRUE(VeskTest::takeAssertions().empty());
    std::vector<std::string> errors;
    // The run may log errors of another kind, such as one for the broken framing, so only those
    // starting with "Client " are compared.
    for (std::string const& text : typedMessages(log, Debug::LT_ERROR)) {
        if (text.compare(0, 7, "Client ") == 0) {
            errors.push_back(text);
        }
    }
    std::sort(errors.begin(), errors.end());  // the two clients' records may come in either order
    // In sorted order the nameless client comes first, because a comma sorts before a letter.
    // 16777217 is 0x1000001 in decimal.
    std::vector<std::string> const expected = {
        "Client (, ) sent a message without a readable message ID; further unknown messages of this client are only "
        "counted",
        "Client (pc, me) sent a message of unknown ID 16777217; further unknown messages of this client are only "
        "counted"};
    EXPECT_EQ(expected, errors);
    std::vector<std::string> const messages = typedMessages(log, Debug::LT_MESSAGE);
    EXPECT_NE(messages.end(), std::find(messages.begin(), messages.end(),
                                        "Client (pc, me) sent 100 messages of unknown IDs and named 0 unknown module "
                                        "IDs"));
}

// Raises the same kinds of assertion repeatedly through protocol messages and through a host
// handler. The protocol's are shown once per client and kind and then counted; the host's are
// shown each time.
TEST_F(DebuggerServer, AClientsAssertionsAreShownOncePerKindAndCountedUntilItGoesButTheHostsAlways) {
    struct Misused : Network::Message::MessageHandler {
        Misused() : MessageHandler(ECHO_ID) {}
        bool handleMessage(Network::Message::MessageReader*, uint32_t) override {
            VESK_ASSERT_ALWAYS("the host's own misuse");
            return false;
        }
    };
    VeskTest::LogCapture log;
    Server* server = createRunning();
    ASSERT_TRUE(server->registerMessageHandler(new (Interface::getGlobalAllocator()) Misused()));
    std::string const layout = " out of the getHistoryMessage: { uint32:moduleID, uint32:objectInstanceID }";
    // The history request lacks both fields here and only the second below, so the two bodies
    // raise different texts and count as different kinds.
    Bytes const noModule = WireBody().u32(0x100000c).bytes;
    Bytes const noInstance = WireBody().u32(0x100000c).u32(0).bytes;
    Bytes const step = WireBody().u32(0x100001e).flag(false).u32(0xFFFFFFFFu).bytes;
    Bytes const host = WireBody().u32(ECHO_ID).bytes;
    DebugWireClient client(port());
    DebugWireClient other(port());
    ASSERT_TRUE(other.sendFrame(VeskTest::clientInfoBody("pc2", "you", 2)));
    EXPECT_EQ(hexText("07 0100000F 05 00 0B 00000000"), other.receiveHex());
    // Traced: noModule comes three times, shown once and counted twice; step twice, shown once and
    // counted once; noInstance once and shown; host twice and shown twice. That makes five
    // assertions shown.
    for (Bytes const& body : {noModule, noModule, step, noModule, step, noInstance, host, host}) {
        ASSERT_TRUE(client.sendFrame(body));
    }
    // Serves as the sync point and also gives the client its names late: the summary must use
    // these although the assertions were raised before.
    ASSERT_TRUE(client.sendFrame(VeskTest::clientInfoBody("pc", "me", 2)));
    EXPECT_EQ(hexText("07 0100000F 05 00 0B 00000000"), client.receiveHex());
    std::vector<std::string> const shown = {
        ASSERTED + "Couldn't read the moduleID" + layout, ASSERTED + "Tried to make step but no Breakpoint is holding",
        ASSERTED + "Couldn't read the objectInstanceID" + layout, ASSERTED + "the host's own misuse",
        ASSERTED + "the host's own misuse"};
    EXPECT_EQ(shown, VeskTest::takeAssertions());
    // Another client's first of a kind is shown all the same.
    ASSERT_TRUE(other.sendFrame(noModule));
    ASSERT_TRUE(other.sendFrame(VeskTest::clientInfoBody("pc2", "you", 2)));
    EXPECT_EQ(hexText("07 0100000F 05 00 0B 00000000"), other.receiveHex());
    EXPECT_EQ(ASSERTED + "Couldn't read the moduleID" + layout, VeskTest::takeSingleAssertion());

    // The counts are written when the client goes, so it has to close before the log is searched
    // for them.
    EXPECT_TRUE(client.shutdownAndWaitForClose());
    Server::exitAsync();
    std::vector<std::string> counted;
    for (std::string const& text : typedMessages(log, Debug::LT_MESSAGE)) {
        if (text.find(" more assertions like this one") != std::string::npos) {
            counted.push_back(text);
        }
    }
    // The number leaves out the assertion already shown: 3 of noModule give 2, 2 of step give 1.
    // Kinds raised once, such as noInstance, get no line.
    std::vector<std::string> const expected = {
        "Client (pc, me) raised 2 more assertions like this one, only counted: Couldn't read the moduleID" + layout,
        "Client (pc, me) raised 1 more assertions like this one, only counted: Tried to make step but no Breakpoint "
        "is holding"};
    EXPECT_EQ(expected, counted);
}

namespace {

// Waits until the clients hold `bytes` in the server (as its total bound counts them): true,
// or false once the hang guard has passed.
bool heldBytesReach(Server const& server, uint64_t bytes) {
    // Polls, because the server may still hold the last frame for a moment after its reply has
    // arrived. The total must match exactly, so this suits only values that stay once reached, not
    // ones passed through.
    auto const end = std::chrono::steady_clock::now() + std::chrono::milliseconds(DebugWireClient::TIMEOUT_MS);
    while (server.getHeldBytes() != bytes) {
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace

// Several clients each call an unknown function with a very long name. The assertion shows a
// shortened name, the server keeps only the beginning of the text, and what it holds must return
// to zero.
TEST_F(DebuggerServer, AClientsLongNamesAreShownAndKeptByTheirFirstBytesUntilTheClientGoes) {
    VeskTest::LogCapture log;
    Server* server = createRunning();
    std::string const name(300000, 'n');
    std::string const shownName(256, 'n');
    std::string const message = "the RPC (" + shownName +
                                ") isn't known within the server or any connected module ( 0 connected ) (trying to "
                                "call function of removed module?)";
    // What is kept is the message without the ASSERTED prefix, cut at the bound for texts of a
    // client.
    std::string const kept = message.substr(0, ClientInfo::MAX_TEXT_BYTES);
    int const clients = 4;
    std::vector<std::unique_ptr<DebugWireClient>> connected;
    for (int i = 0; i < clients; ++i) {
        connected.emplace_back(new DebugWireClient(port()));
        DebugWireClient& client = *connected.back();
        std::string const computer = "pc" + std::to_string(i);
        ASSERT_TRUE(VeskTest::identify(client, computer, "me"));
        ASSERT_TRUE(client.sendFrame(VeskTest::rpcBody(name)));
        // The same kind again, so it is counted and not shown: just one assertion is taken below,
        // although two calls were sent.
        ASSERT_TRUE(client.sendFrame(VeskTest::rpcBody(name)));
        ASSERT_TRUE(VeskTest::identify(client, computer, "me"));  // messages are handled in order
        EXPECT_EQ(std::vector<std::string>{ASSERTED + message}, VeskTest::takeAssertions());
    }
    // Of each client, the kind of its assertion alone, with the first bytes of its message.
    uint64_t const perClient = sizeof(ClientInfo::RaisedAssertion) + kept.size();
    EXPECT_TRUE(heldBytesReach(*server, clients * perClient)) << server->getHeldBytes();
    // Closed one after the other, each waited for, so the summaries are logged in the order of the
    // clients and pc0 comes first.
    for (auto& client : connected) {
        EXPECT_TRUE(client->shutdownAndWaitForClose());
    }
    EXPECT_TRUE(heldBytesReach(*server, 0)) << server->getHeldBytes();
    Server::exitAsync();
    std::vector<std::string> counted;
    for (std::string const& text : typedMessages(log, Debug::LT_MESSAGE)) {
        if (text.find(" more assertions like this one") != std::string::npos) {
            counted.push_back(text);
        }
    }
    ASSERT_EQ(std::size_t(clients), counted.size());
    EXPECT_EQ("Client (pc0, me) raised 1 more assertions like this one, only counted: " + kept, counted[0]);
}

// Identifies with overlong names and checks that the same cut applies in three places: the refusal
// sent to the client, the stored record and the log.
TEST_F(DebuggerServer, AClientsIdentityNamesAreKeptLoggedAndQuotedByTheirFirstBytes) {
    // Reads the client's record where the server keeps it, on the server thread.
    struct RecordReader : Network::Message::MessageHandler {
        RecordReader() : MessageHandler(ECHO_ID) {}
        bool handleMessage(Network::Message::MessageReader*, uint32_t connectionID) override {
            ClientInfo* client = nullptr;
            // Fills the pointer only for a connection the server knows, so the names are copied
            // inside the condition alone.
            if (Server::getInstance()->getClientInfo(client, connectionID)) {
                std::lock_guard<std::mutex> guard(lock);
                // Copied by length, not up to a terminator, so the comparison covers the stored
                // size as well. The bar separates the two names.
                names = std::string(client->ComputerName.getCString(), client->ComputerName.getLength()) + "|" +
                        std::string(client->UserName.getCString(), client->UserName.getLength());
            }
            auto* reply = new (Interface::getGlobalAllocator()) Memory::MemoryStream("stream", 0xffff);
            reply->write("x", 1);
            return Server::getInstance()->sendMessage(connectionID, reply);
        }
        std::string kept() {
            std::lock_guard<std::mutex> guard(lock);
            return names;
        }
        // The names are written on the server thread and read by the test thread through kept().
        std::mutex lock;
        std::string names;
    };
    VeskTest::LogCapture log;
    Server* server = createRunning();
    RecordReader* reader = new (Interface::getGlobalAllocator()) RecordReader();
    ASSERT_TRUE(server->registerMessageHandler(reader));
    uint32_t const bound = ClientInfo::MAX_TEXT_BYTES;
    std::string const computer(300000, 'c');
    // One name far beyond the bound and one just past it test the cut both roughly and at its
    // edge.
    std::string const user = std::string(bound, 'u') + "v";  // one byte too many
    // The two names joined as the refusal and the log texts both write them, so one string serves
    // all three expectations.
    std::string const shown = std::string(bound, 'c') + ", user: " + std::string(bound, 'u');
    DebugWireClient client(port());

    ASSERT_TRUE(client.sendFrame(VeskTest::clientInfoBody(computer, user, 3)));
    std::string const wrong =
        "Client ( PCName: " + shown + ", protocolVersion: 3 ) used wrong protocolNumber. Server used (2)";
    EXPECT_EQ(VeskTest::hexOf(WireBody().u32(0x100000f).u8(1).str(wrong).bytes), client.receiveHex());
    ASSERT_TRUE(client.sendFrame(WireBody().u32(ECHO_ID).bytes));
    EXPECT_EQ("78", client.receiveHex());
    // The bare separator means that both names are still empty.
    EXPECT_EQ("|", reader->kept());  // a wrong version keeps nothing

    ASSERT_TRUE(VeskTest::identify(client, computer, user));
    ASSERT_TRUE(client.sendFrame(WireBody().u32(ECHO_ID).bytes));
    EXPECT_EQ("78", client.receiveHex());
    EXPECT_EQ(std::string(bound, 'c') + "|" + std::string(bound, 'u'), reader->kept());
    EXPECT_TRUE(client.shutdownAndWaitForClose());
    Server::exitAsync();

    std::vector<std::string> named;
    for (std::string const& text : typedMessages(log, Debug::LT_MESSAGE)) {
        // "onnect" is common to "Connected" and "Disconnecting", whose c differs in case. The
        // second condition leaves out texts that do not name a client.
        if (text.find("onnect") != std::string::npos && text.find("client (name: ") != std::string::npos) {
            named.push_back(text);
        }
    }
    // Exactly two texts: the refused identity of version 3 must not have been logged as a connect.
    EXPECT_EQ((std::vector<std::string>{"Connected client (name: " + shown + ")",
                                        "Disconnecting client (name: " + shown + ")"}),
              named);
}

// Feeds a client's filter three kinds more than it keeps, then the first kind again, and compares
// which were admitted, how many bytes were held and what the summaries say.
TEST_F(DebuggerServer, AClientsKindsOfAssertionsAreKeptUpToTheirBoundAndFurtherOnesCounted) {
    // On the server thread, as the protocol's handlers raise them: the filter of the client's
    // message sees more kinds than it keeps.
    struct Raiser : Network::Message::MessageHandler {
        Raiser() : MessageHandler(ECHO_ID) {}
        bool handleMessage(Network::Message::MessageReader*, uint32_t connectionID) override {
            Server* server = Server::getInstance();
            ClientInfo* client = nullptr;
            if (server->getClientInfo(client, connectionID)) {
                // Tied to the client by connection ID and serial, as connection IDs are given out
                // again while serials move on.
                ClientAssertionFilter filter(*server, connectionID, client->serial, ECHO_ID);
                for (unsigned int line = 1; line <= ClientInfo::MAX_ASSERTION_KINDS + 3; ++line) {
                    // Text and line number both change with each round, so each call is a new
                    // kind. The result tells whether the assertion would be shown.
                    shown.push_back(filter.admit(("\nError Message: kind " + std::to_string(line)).c_str(), "f", line));
                }
                shown.push_back(filter.admit("\nError Message: kind 1", "f", 1));
                // Read while this message is still being handled, so its own frame is part of the
                // sum.
                held = server->getHeldBytes();
            }
            auto* reply = new (Interface::getGlobalAllocator()) Memory::MemoryStream("stream", 0xffff);
            reply->write("x", 1);
            return server->sendMessage(connectionID, reply);
        }
        // Filled on the server thread without a lock; the test reads both values only after the
        // reply, which is sent last.
        std::vector<bool> shown;
        uint64_t held = 0;
    };
    VeskTest::LogCapture log;
    Server* server = createRunning();
    Raiser* raiser = new (Interface::getGlobalAllocator()) Raiser();
    ASSERT_TRUE(server->registerMessageHandler(raiser));
    DebugWireClient client(port());
    ASSERT_TRUE(VeskTest::identify(client, "pc", "me"));
    ASSERT_TRUE(client.sendFrame(WireBody().u32(ECHO_ID).bytes));
    EXPECT_EQ("78", client.receiveHex());
    // Kept kinds are shown once; the first kind beyond the bound is shown, the others not.
    std::vector<bool> expected(ClientInfo::MAX_ASSERTION_KINDS + 1, true);
    // The three refused ones are kinds MAX_ASSERTION_KINDS + 2 and + 3 and the repeat of kind 1.
    // If the client were not found, the list would be empty and the comparison fail.
    expected.insert(expected.end(), {false, false, false});
    EXPECT_EQ(expected, raiser->shown);
    // What the client held meanwhile: the kinds kept, and the frame being dispatched.
    uint64_t keptBytes = WireBody().u32(ECHO_ID).bytes.size();
    for (unsigned int line = 1; line <= ClientInfo::MAX_ASSERTION_KINDS; ++line) {
        // Each kept kind costs one record plus its text without the prefix: 6 bytes for "kind 1",
        // 7 for "kind 10".
        keptBytes += sizeof(ClientInfo::RaisedAssertion) + ("kind " + std::to_string(line)).size();
    }
    EXPECT_EQ(keptBytes, raiser->held);
    EXPECT_TRUE(client.shutdownAndWaitForClose());
    EXPECT_TRUE(heldBytesReach(*server, 0)) << server->getHeldBytes();
    Server::exitAsync();
    std::vector<std::string> const messages = typedMessages(log, Debug::LT_MESSAGE);
    // All three beyond the bound are counted here, the one shown included. The repeat of kind 1 is
    // reported separately, under its own kind.
    EXPECT_NE(messages.end(), std::find(messages.begin(), messages.end(),
                                        "Client (pc, me) raised 3 assertions of kinds beyond those kept, only the "
                                        "first shown"));
    EXPECT_NE(messages.end(), std::find(messages.begin(), messages.end(),
                                        "Client (pc, me) raised 1 more assertions like this one, only counted: kind 1"));
}

// Lets a handler throw three different things and checks that each becomes one logged error,
// without a reply, while the connection and the server thread stay in use.
TEST_F(DebuggerServer, AHandlerThatThrowsFailsItsMessageAloneAndTheServerGoesOn) {
    // Each message throws what its first byte after the ID names, then the handler echoes "x".
    struct Thrower : Network::Message::MessageHandler {
        Thrower() : MessageHandler(ECHO_ID) {}
        bool handleMessage(Network::Message::MessageReader* reader, uint32_t connectionID) override {
            unsigned char kind = 0;
            // The stream stands just behind the ID when the handler is called, so this reads the
            // untagged byte added by raw().
            reader->getStream()->read(&kind, 1);
            switch (kind) {
            // The library's exception is thrown as a pointer, the two standard ones by value, so
            // the server has to deal with both forms.
            case 1: throw new Exceptions::Exception("kit failure");
            case 2: throw std::bad_alloc();
            case 3: throw std::runtime_error("standard failure");
            default: break;
            }
            auto* reply = new (Interface::getGlobalAllocator()) Memory::MemoryStream("stream", 0xffff);
            reply->write("x", 1);
            return Server::getInstance()->sendMessage(connectionID, reply);
        }
    };
    VeskTest::LogCapture log;
    Server* server = createRunning();
    ASSERT_TRUE(server->registerMessageHandler(new (Interface::getGlobalAllocator()) Thrower()));
    DebugWireClient client(port());
    for (uint8_t kind : {1, 2, 3}) {
        ASSERT_TRUE(client.sendFrame(WireBody().u32(ECHO_ID).raw({kind}).bytes));
    }
    ASSERT_TRUE(client.sendFrame(WireBody().u32(ECHO_ID).raw({0}).bytes));
    EXPECT_EQ("78", client.receiveHex());  // the three failures were not answered, the fourth is
    Server::exitAsync();
    // Connection 0 is the first and only client of this run.
    std::string const prefix = "The handler of message " + std::to_string(ECHO_ID) + " from connection 0 failed: ";
    std::vector<std::string> const expected = {prefix + "Exception: kit failure", prefix + "std::bad_alloc",
                                               prefix + "standard failure"};
    EXPECT_EQ(expected, typedMessages(log, Debug::LT_ERROR));
}

// Calls the server's session operations with arguments that never come from a working connection
// layer, and checks the result and the assertions of each. A second client repeats it on the
// reused connection ID.
TEST_F(DebuggerServer, ClientSessionsReportTheirInternalErrors) {
    // Driven from a host handler: it runs on the server thread under the server lock, where
    // the connection layer calls these operations.
    struct Prober : Network::Message::MessageHandler {
        Prober() : MessageHandler(ECHO_ID) {}
        bool handleMessage(Network::Message::MessageReader*, uint32_t connectionID) override {
            Server* server = Server::getInstance();
            // This connection is known already, since its message is just being handled, so
            // announcing it again must fail.
            results.push_back(server->notifyNewConnection(connectionID));
            results.push_back(server->setClientInfo("pc", 77, "me", 2));
            // The connection is right but the version is not the 2 the server uses, so this is
            // refused as well.
            results.push_back(server->setClientInfo("pc", connectionID, "me", 1));
            results.push_back(server->disconnectClient(77));
            ClientInfo* client = nullptr;
            // The only call meant to succeed: after the failures above, the client's own record
            // must still be there.
            results.push_back(server->getClientInfo(client, connectionID));
            serial = client == nullptr ? 0 : client->serial;
            auto* reply = new (Interface::getGlobalAllocator()) Memory::MemoryStream("stream", 0xffff);
            reply->write("x", 1);
            return server->sendMessage(connectionID, reply);
        }
        std::vector<bool> results;
        uint64_t serial = 0;
    };
    Server* server = createRunning();
    Prober* prober = new (Interface::getGlobalAllocator()) Prober();
    ASSERT_TRUE(server->registerMessageHandler(prober));
    // Four texts for the failed calls. The number of known clients stays 1, as the failures
    // neither added nor removed one. The last text begins with the failed expression, in front of
    // the prefix.
    std::vector<std::string> const expected = {
        ASSERTED + "Tried to notify about a connection that is already known within the server",
        ASSERTED + "Tried to set ClientInfo (pc, me) for not connected socket",
        ASSERTED + "Internal error: missing ClientInfo for connectionID (77), known Clients (1)",
        "getClientInfo(ownClInfo, connectionID)" + ASSERTED + "Tried to disconnect unkown Client (not connected)"};
    DebugWireClient first(port());
    ASSERT_TRUE(first.sendFrame(WireBody().u32(ECHO_ID).bytes));
    EXPECT_EQ("78", first.receiveHex());
    EXPECT_EQ((std::vector<bool>{false, false, false, false, true}), prober->results);
    EXPECT_EQ(expected, VeskTest::takeAssertions());
    uint64_t const firstSerial = prober->serial;
    EXPECT_TRUE(first.shutdownAndWaitForClose());

    DebugWireClient second(port());  // the freed connection ID again, but a new serial
    ASSERT_TRUE(second.sendFrame(WireBody().u32(ECHO_ID).bytes));
    EXPECT_EQ("78", second.receiveHex());
    // Serials go up by one per new client and are not reused, which tells the second client from
    // the first although both have the same connection ID.
    EXPECT_EQ(firstSerial + 1, prober->serial);
    EXPECT_EQ(expected, VeskTest::takeAssertions());
}

// Sets up a client record without a socket behind it, connects it to a module and ends the run,
// checking that the module is released from it in time.
TEST_F(DebuggerServer, TheEndOfARunDisconnectsTheModulesOfAClientTheLayerDoesNotKnow) {
    // A host handler makes a client for a connection the layer never had and connects it to a
    // module; the end of the run must take the module from it before the client is deleted.
    static uint32_t const STRAY = 77;
    struct StrayClient : Network::Message::MessageHandler {
        StrayClient() : MessageHandler(ECHO_ID) {}
        bool handleMessage(Network::Message::MessageReader*, uint32_t connectionID) override {
            Server* server = Server::getInstance();
            // Each step needs the one before it: the record must exist before it gets an identity,
            // and then it can take the module. The chain stops at the first failure, so the flag
            // stands for all three.
            connected = server->notifyNewConnection(STRAY) && server->setClientInfo("stray", STRAY, "x", 2) &&
                        server->connectModule("M", STRAY, 1, false);
            auto* reply = new (Interface::getGlobalAllocator()) Memory::MemoryStream("stream", 0xffff);
            reply->write("x", 1);
            return server->sendMessage(connectionID, reply);
        }
        bool connected = false;
    };
    Server* server = create();
    Module* module = server->createModule("M", 1, 4);
    module->attach();
    ASSERT_TRUE(Server::runAsync(HostAddress(0)));
    StrayClient* handler = new (Interface::getGlobalAllocator()) StrayClient();
    ASSERT_TRUE(server->registerMessageHandler(handler));
    {
        DebugWireClient client(port());
        ASSERT_TRUE(client.sendFrame(WireBody().u32(ECHO_ID).bytes));
        EXPECT_EQ("78", client.receiveHex());
    }
    EXPECT_TRUE(handler->connected);
    EXPECT_EQ(STRAY, module->getClient()->connectionID);
    VeskTest::takeAssertions();  // the answer to connection 77 had nowhere to go
    // Captured only from here, so the disconnect text found below belongs to the end of the run.
    VeskTest::LogCapture log;
    EXPECT_TRUE(Server::exitAsync());
    std::vector<std::string> const messages = typedMessages(log, Debug::LT_MESSAGE);
    EXPECT_NE(messages.end(),
              std::find(messages.begin(), messages.end(), "Disconnecting client (name: stray, user: x)"));
    // The module was deleted without a client: no report of one still registered.
    EXPECT_EQ(std::vector<std::string>{ASSERTED + "Tried to remove a TCPConnection with unknown connectionID (77)"},
              VeskTest::takeAssertions());
}

// Checks the default limits, the refusal of bad values and of changes during a run, and finally
// that a limit of one connection turns away the second client.
TEST_F(DebuggerServer, ConnectionLimitsAreSetBeforeARunAndBindItsClients) {
    VeskTest::LogCapture log;
    Server* server = create();
    ConnectionLimits const defaults = server->getConnectionLimits();
    EXPECT_EQ(64u, defaults.maxConnections);
    EXPECT_EQ(64ull * 1024 * 1024, defaults.maxBufferedBytes);
    EXPECT_EQ(16u * 1024 * 1024, defaults.maxFrameBytes);
    EXPECT_EQ(256ull * 1024 * 1024, defaults.maxTotalBufferedBytes);
    EXPECT_EQ(10000u, defaults.firstFrameTimeoutMilliseconds);

    ConnectionLimits bad;
    // One byte above the largest frame allowed: 16777217 in the error text, where the accepted
    // default is 16777216.
    bad.maxFrameBytes = ConnectionLimits::DEFAULT_MAX_FRAME_BYTES + 1;
    EXPECT_FALSE(server->setConnectionLimits(bad));
    // A time of zero is not taken as "no limit" but refused like the value above.
    ConnectionLimits noTime;
    noTime.firstFrameTimeoutMilliseconds = 0;
    EXPECT_FALSE(server->setConnectionLimits(noTime));
    ConnectionLimits one;
    one.maxConnections = 1;
    EXPECT_TRUE(server->setConnectionLimits(one));
    ASSERT_TRUE(Server::runAsync(HostAddress(0)));
    EXPECT_FALSE(server->setConnectionLimits(ConnectionLimits()));
    // Still the 1 set before the run, so the refused call with default limits changed nothing.
    EXPECT_EQ(1u, server->getConnectionLimits().maxConnections);

    DebugWireClient first(port());
    ASSERT_TRUE(first.sendFrame(VeskTest::clientInfoBody("pc", "me", 2)));
    EXPECT_EQ(hexText("07 0100000F 05 00 0B 00000000"), first.receiveHex());
    DebugWireClient second(port());
    EXPECT_TRUE(second.shutdownAndWaitForClose());  // refused: the first has the only place
    // The client in the only place must be served as before, not suffer from the refusal of the
    // other.
    ASSERT_TRUE(first.sendFrame(VeskTest::clientInfoBody("pc", "me", 2)));
    EXPECT_EQ(hexText("07 0100000F 05 00 0B 00000000"), first.receiveHex());
    Server::exitAsync();

    std::vector<std::string> const errors = typedMessages(log, Debug::LT_ERROR);
    // Two for bad values, one for the change during the run and one for the refused client, in the
    // order they happened.
    ASSERT_EQ(4u, errors.size());
    EXPECT_EQ("Refused connection limits: 64 connections, 67108864 bytes per connection, 16777217 bytes per frame, "
              "268435456 bytes in all, 10000 ms to the first frame",
              errors[0]);
    EXPECT_EQ("Refused connection limits: 64 connections, 67108864 bytes per connection, 16777216 bytes per frame, "
              "268435456 bytes in all, 0 ms to the first frame",
              errors[1]);
    EXPECT_EQ("Connection limits can only be set while the debugger server does not run", errors[2]);
    EXPECT_EQ(0u, errors[3].find("Refused connection from 127.0.0.1:")) << errors[3];
}

namespace {

// Processor time the thread named `name` (as the system shows it) has used, in clock ticks.
long threadTicks(std::string const& name) {
    // Linux lists each thread of the process as a directory here. The result stays -1 when no
    // thread has the name, which callers use to wait for it.
    DIR* tasks = ::opendir("/proc/self/task");
    long ticks = -1;
    // With a directory that could not be opened the condition is null at once, so the loop is
    // skipped and -1 returned.
    while (dirent* task = tasks == nullptr ? nullptr : ::readdir(tasks)) {
        std::string const base = std::string("/proc/self/task/") + task->d_name;
        std::ifstream comm(base + "/comm");
        std::string shown;
        // An entry without a readable name, such as "." or a thread that has just ended, is passed
        // over.
        if (!std::getline(comm, shown) || shown != name) {
            continue;
        }
        std::ifstream statFile(base + "/stat");
        // The name may contain blanks itself, as "Debugger server" does, so the fields are counted
        // from the last closing bracket and not from the start of the line. The 2 steps over the
        // bracket and the blank behind it.
        std::string stat;
        std::getline(statFile, stat);
        // After the name in brackets: state, then 10 fields, then utime and stime.
        std::istringstream fields(stat.substr(stat.rfind(')') + 2));
        std::string skipped;
        for (int i = 0; i < 11; ++i) {
            fields >> skipped;
        }
        long user = 0;
        long system = 0;
        fields >> user >> system;
        ticks = user + system;
    }
    // closedir() must not be given a null pointer.
    if (tasks != nullptr) {
        ::closedir(tasks);
    }
    return ticks;
}

}  // namespace

// Breaks the server's listening socket from outside and measures the processor time of the server
// thread over a second, to show that a loop whose waits keep failing does not run hot.
TEST_F(DebuggerServer, ACycleThatKeepsFailingPausesInsteadOfSpinning) {
    Server* server = createRunning();
    // Close the listener under the server: every wait of the loop fails from now on.
    int listener = -1;
    // The server does not hand out its socket, so the test searches the process's descriptors,
    // starting after the three standard streams.
    for (int fd = 3; fd < 1024 && listener < 0; ++fd) {
        sockaddr_in address{};
        socklen_t size = sizeof(address);
        int listening = 0;
        socklen_t flagSize = sizeof(listening);
        // A number that is not an open socket fails the first call and is passed over. The
        // listening flag matters besides the port, because accepted connections share the
        // listener's port.
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0 && address.sin_family == AF_INET &&
            ntohs(address.sin_port) == port() &&
            ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &flagSize) == 0 && listening != 0) {
            listener = fd;
        }
    }
    ASSERT_GE(listener, 0);
    // Linux keeps 15 characters of a thread name and this one has exactly 15, so it can be
    // compared whole. Taken before the socket is closed, so that the start of the thread is not
    // counted.
    long before = threadTicks("Debugger server");
    // Until the thread has named itself; the time is only a hang guard.
    auto const giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(DebugWireClient::TIMEOUT_MS);
    while (before < 0 && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        before = threadTicks("Debugger server");
    }
    ASSERT_GE(before, 0);
    ::close(listener);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    long const used = threadTicks("Debugger server") - before;
    // The unit of the tick counts. At 100 ticks a second, for example, the limit of a fifth is 20
    // ticks, or 200 ms of processor time.
    long const perSecond = ::sysconf(_SC_CLK_TCK);
    // A spinning loop uses the whole second; pausing up to 100 ms per failure, next to none.
    EXPECT_LT(used, perSecond / 5) << used << " ticks of " << perSecond;
    // The reactor reports each failed wait; with the pauses they are a handful a second.
    std::vector<std::string> const reports = VeskTest::takeAssertions();
    // Full pauses of 100 ms would give about ten reports in the second; the bound leaves room for
    // shorter ones.
    EXPECT_LT(reports.size(), 40u);
    // Keep the number taken until the server closes it: nothing else may get it meanwhile.
    int const placeholder = ::open("/dev/null", O_RDONLY);
    // open() returns the lowest free number, so this holds if nothing else in the process took or
    // freed a descriptor during the test.
    ASSERT_EQ(listener, placeholder);
    Server::exitAsync();
    // Reports raised since the last take are dropped, as their number depends on timing.
    VeskTest::takeAssertions();
    (void)server;
}

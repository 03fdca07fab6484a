/*
 * Runs a Reactor over loopback socket pairs with handlers that log their calls and deletions, then
 * compares the log with the expected order. The near socket of a pair goes to the reactor with its
 * handler, and the test sends on the far one to make it readable. Each handleEvents call is one
 * cycle: readable sockets get their read handlers, sockets with a write request their write
 * handlers. Handlers accepted with a socket are deleted by the reactor along with that socket,
 * while refused ones and those without a socket stay with the test.
 */
#include "common/network/support/loopbackpair.h"
#include "support/testsupport.h"

#include <vesk/common/interface.h>
#include <vesk/common/network/eventhandler.h>
#include <vesk/common/network/reactor.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace VESK::Common;
using namespace VESK::Common::Network;

namespace {

std::string const ASSERTED = "\nError Message: ";

// Records its calls as "<name>" in a shared log and its deletion as "~<name>"; reads what is
// waiting so that its socket is quiet again, and answers `result`.
class FakeHandler : public EventHandler {
public:
    // The log is held by reference and must outlive the handler, whose destructor adds a last
    // entry.
    FakeHandler(int type, Sockets::Socket* socket, std::string name, std::vector<std::string>& log, bool result = true)
        : EventHandler(type, socket), mName(std::move(name)), mLog(log),
          mResult(result) {}
    ~FakeHandler() override { mLog.push_back("~" + mName); }

    bool handleEvent() override {
        mLog.push_back(mName);
        // Handlers may have no socket, hence the null check. 64 bytes are ample for the one byte
        // that poke sends.
        if (mType == EVENTHANDLER_READ && mSocket != nullptr) {
            char buffer[64];
            static_cast<Sockets::TCPSocket*>(mSocket)->receive(buffer, sizeof(buffer), 0);
        }
        // Runs after the log entry and before the reactor asks for another step, so a callback can
        // still change `more` for that question.
        if (onEvent) {
            onEvent();
        }
        return mResult;
    }

    bool wantsAnotherStep() const override { return more; }

    std::function<void()> onEvent;
    // The answer to wantsAnotherStep, public so that tests and callbacks can change it between
    // steps.
    bool more = false;

private:
    std::string mName;
    std::vector<std::string>& mLog;
    bool mResult;
};

struct ReactorFixture : ::testing::Test {
    // -1 sets no limit on the wait, so a cycle that has connections needs a ready socket, a write
    // request or a pause to come back.
    ReactorFixture() : reactor(new (Interface::getGlobalAllocator()) Reactor(-1)) {
        a = NetTest::makeLoopbackPair();
        b = NetTest::makeLoopbackPair();
    }
    ~ReactorFixture() override {
        delete reactor;  // deletes the near sockets it was given and their handlers
        // A near socket that no handler was made for never reached the reactor and is deleted
        // here. The set is searched by pointer value alone, since the reactor may already have
        // deleted the socket.
        for (Sockets::Socket* near : {a.near, b.near}) {
            if (given.count(near) == 0) {
                delete near;
            }
        }
        delete a.far;
        delete b.far;
    }

    FakeHandler* handler(int type, Sockets::Socket* socket, std::string const& name, bool result = true) {
        // Noted when the handler is made, not when it is registered. A test must therefore get at
        // least one handler accepted for each socket it names here, or nobody deletes that socket.
        given.insert(socket);
        return new (Interface::getGlobalAllocator()) FakeHandler(type, socket, name, log, result);
    }
    // Makes the near socket of `pair` readable.
    static void poke(NetTest::LoopbackPair const& pair) { ASSERT_EQ(1, pair.far->send("!", 1, 0)); }

    Reactor* reactor;
    NetTest::LoopbackPair a;
    NetTest::LoopbackPair b;
    std::vector<std::string> log;
    std::set<Sockets::Socket*> given;
};

}  // namespace

TEST(Reactor, ACycleWithoutConnectionsReturnsAtOnce) {
    Reactor reactor(-1);  // no limit: a wait would never end
    EXPECT_TRUE(reactor.handleEvents());
}

TEST_F(ReactorFixture, EveryCycleRunsTheReadHandlersAndThenTheWriteHandlers) {
    ASSERT_TRUE(reactor->registerEventHandler(handler(EVENTHANDLER_READ, a.near, "read a")));
    ASSERT_TRUE(reactor->registerEventHandler(handler(EVENTHANDLER_WRITE, b.near, "write b")));
    ASSERT_TRUE(reactor->registerEventHandler(handler(EVENTHANDLER_ERROR, b.near, "error b")));
    // A request stays in force until it is unregistered, which is why "write b" appears in both
    // cycles without a second request.
    reactor->registerWriteRequest(b.near);
    poke(a);

    // A socket that is readable on every cycle must not keep the others' replies waiting.
    EXPECT_TRUE(reactor->handleEvents());
    EXPECT_EQ((std::vector<std::string>{"read a", "write b"}), log);
    poke(a);
    EXPECT_TRUE(reactor->handleEvents());
    EXPECT_EQ((std::vector<std::string>{"read a", "write b", "read a", "write b"}), log);
}

TEST_F(ReactorFixture, AWriteHandlerTakesAnotherStepWhileItWantsOneUpToTheBound) {
    FakeHandler* greedy = handler(EVENTHANDLER_WRITE, a.near, "a");
    // Never satisfied, so it is the bound alone that ends its turn and lets b write in the same
    // cycle.
    greedy->more = true;
    ASSERT_TRUE(reactor->registerEventHandler(greedy));
    ASSERT_TRUE(reactor->registerEventHandler(handler(EVENTHANDLER_WRITE, b.near, "b")));
    reactor->registerWriteRequest(a.near);
    reactor->registerWriteRequest(b.near);

    EXPECT_TRUE(reactor->handleEvents());
    std::vector<std::string> expected(Reactor::MAX_WRITE_STEPS_PER_CYCLE, "a");
    expected.push_back("b");
    EXPECT_EQ(expected, log);

    int steps = 0;
    // Steps 1 and 2 leave `more` true and step 3 clears it, which makes three entries for a.
    greedy->onEvent = [&] { greedy->more = ++steps < 3; };
    log.clear();
    EXPECT_TRUE(reactor->handleEvents());
    EXPECT_EQ((std::vector<std::string>{"a", "a", "a", "b"}), log);
}

TEST(Reactor, APausedSocketIsNotReadUntilItsPauseEndsEvenWithoutASelectTimeout) {
    Reactor* reactor = new (Interface::getGlobalAllocator()) Reactor(-1);
    NetTest::LoopbackPair pair = NetTest::makeLoopbackPair();
    std::vector<std::string> log;
    ASSERT_TRUE(reactor->registerEventHandler(
        new (Interface::getGlobalAllocator()) FakeHandler(EVENTHANDLER_READ, pair.near, "read", log)));
    ASSERT_EQ(1, pair.far->send("!", 1, 0));

    // The byte sent above is already waiting, so it is the pause alone that keeps the handler from
    // running.
    reactor->pauseReading(pair.near, 20000);
    // With no select timeout, the end of the pause has to limit the wait. This cycle runs no
    // handler; the next one reads the byte.
    EXPECT_TRUE(reactor->handleEvents());  // waits for the pause to end, not for ever
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(reactor->handleEvents());
    EXPECT_EQ(std::vector<std::string>{"read"}, log);
    // Has to come before the log goes out of scope, as the handler's destructor still writes to
    // it.
    delete reactor;  // closes the near socket
    delete pair.far;
}

TEST_F(ReactorFixture, TheFirstFailingHandlerEndsTheCycle) {
    ASSERT_TRUE(reactor->registerEventHandler(handler(EVENTHANDLER_READ, a.near, "read a", false)));
    ASSERT_TRUE(reactor->registerEventHandler(handler(EVENTHANDLER_READ, b.near, "read b")));
    poke(a);
    poke(b);

    // a takes its byte before it answers false, and b's byte stays unread in its socket. The
    // failure does not remove a from the reactor.
    EXPECT_FALSE(reactor->handleEvents());
    EXPECT_EQ(std::vector<std::string>{"read a"}, log);
    EXPECT_TRUE(reactor->handleEvents());  // a is quiet now; b's turn has come
    EXPECT_EQ((std::vector<std::string>{"read a", "read b"}), log);
}

TEST_F(ReactorFixture, ARemovalRequestedByAHandlerIsPurgedAtTheNextPurge) {
    FakeHandler* reader = handler(EVENTHANDLER_READ, a.near, "read a");
    // Keeps the pointer value for the calls after the purge, when the socket itself is gone.
    Sockets::Socket* const socket = a.near;
    reader->onEvent = [&] { EXPECT_TRUE(reactor->removeConnectionRequest(socket)); };
    ASSERT_TRUE(reactor->registerEventHandler(reader));
    ASSERT_TRUE(reactor->registerEventHandler(handler(EVENTHANDLER_WRITE, a.near, "write a")));
    // The request is pending, yet "write a" is missing after the cycle: the read handler runs
    // first, and its removal request holds back the write.
    reactor->registerWriteRequest(a.near);
    poke(a);

    EXPECT_TRUE(reactor->handleEvents());
    EXPECT_EQ(std::vector<std::string>{"read a"}, log);
    EXPECT_TRUE(reactor->removeConnectionRequest(socket));  // still a connection until the purge

    // Deletes both handlers of the connection, the reader before the writer, and closes the
    // socket.
    EXPECT_TRUE(reactor->purgeDirtyConnections());
    EXPECT_EQ((std::vector<std::string>{"read a", "~read a", "~write a"}), log);
    char byte;
    // receive returns 0 once the peer has closed the connection in order.
    EXPECT_EQ(0, a.far->receive(&byte, 1, 0));  // the near socket was closed

    EXPECT_FALSE(reactor->removeConnectionRequest(socket));
    EXPECT_EQ(ASSERTED + "Tried to remove unknown connection", VeskTest::takeSingleAssertion());
    EXPECT_TRUE(reactor->handleEvents());  // no connection left: returns without waiting
}

TEST_F(ReactorFixture, RefusalsKeepWhatWasRegistered) {
    ASSERT_TRUE(reactor->registerEventHandler(handler(EVENTHANDLER_READ, a.near, "read a")));
    // This handler and the three made below are never accepted, so the test keeps them and deletes
    // them at the end.
    FakeHandler* second = handler(EVENTHANDLER_READ, a.near, "second");
    EXPECT_FALSE(reactor->registerEventHandler(second));
    EXPECT_EQ(ASSERTED + "Tried to register a second EventHandler for reading on an occupied socket",
              VeskTest::takeSingleAssertion());

    FakeHandler* odd = handler(7, a.near, "odd");
    EXPECT_FALSE(reactor->registerEventHandler(odd));
    EXPECT_EQ(ASSERTED + "Unknown EventHandlerType tried to register in Reactor, type: 7",
              VeskTest::takeSingleAssertion());
    EXPECT_FALSE(reactor->unregisterEventHandler(odd));
    EXPECT_EQ(ASSERTED + "Trief to unregister unkown EventHandlerType: 7", VeskTest::takeSingleAssertion());
    // Never registered, so unregistering must fail although its socket is known to the reactor.
    FakeHandler* writer = handler(EVENTHANDLER_WRITE, a.near, "write a");
    EXPECT_FALSE(reactor->unregisterEventHandler(writer));
    EXPECT_EQ(ASSERTED + "trying to unregister unknown EventHandlerWrite", VeskTest::takeSingleAssertion());
    // Handlers without a socket are looked up apart from the others and have their own message.
    FakeHandler* everyCycle = handler(EVENTHANDLER_READ, nullptr, "every cycle");
    EXPECT_FALSE(reactor->unregisterEventHandler(everyCycle));
    EXPECT_EQ(ASSERTED + "trying to unregister unknown EventHandlerNoSocket", VeskTest::takeSingleAssertion());

    poke(a);
    EXPECT_TRUE(reactor->handleEvents());
    // Checked before the deletes below, which would add "~" entries to the log.
    EXPECT_EQ(std::vector<std::string>{"read a"}, log);
    delete second;
    delete odd;
    delete writer;
    delete everyCycle;
}

TEST_F(ReactorFixture, AWriteRequestListedTwiceRunsTwice) {
    ASSERT_TRUE(reactor->registerEventHandler(handler(EVENTHANDLER_WRITE, a.near, "write a")));
    reactor->registerWriteRequest(a.near);
    // The second request is reported but listed all the same, so the handler runs twice in one
    // cycle.
    reactor->registerWriteRequest(a.near);
    EXPECT_EQ(ASSERTED + "Tried to register the same OutHandler twice for sending over socket - forgotten to unregister ?",
              VeskTest::takeSingleAssertion());
    EXPECT_TRUE(reactor->handleEvents());
    EXPECT_EQ((std::vector<std::string>{"write a", "write a"}), log);

    // The first two calls take back the two requests; the third finds none left and causes the
    // single report.
    reactor->unregisterWriteRequest(a.near);
    reactor->unregisterWriteRequest(a.near);
    reactor->unregisterWriteRequest(a.near);
    EXPECT_EQ(ASSERTED + "Tried to unregister OutHandler from list of Handler waiting to write data BUT the socket "
                         "wasn't registered before",
              VeskTest::takeSingleAssertion());
}

TEST_F(ReactorFixture, DeletingReportsHandlersWithoutSocketLeftBehind) {
    FakeHandler* everyCycle = handler(EVENTHANDLER_READ, nullptr, "every cycle");
    ASSERT_TRUE(reactor->registerEventHandler(everyCycle));
    ASSERT_TRUE(reactor->registerEventHandler(handler(EVENTHANDLER_READ, a.near, "read a")));
    // Without a socket the handler belongs to no connection and is kept in a list of its own.
    EXPECT_EQ(1u, reactor->getHandlersNoSocket().size());
    delete reactor;
    // Keeps the fixture's destructor from deleting the reactor a second time.
    reactor = nullptr;
    EXPECT_EQ(ASSERTED + "1 mHandlerNoSocket are still existing", VeskTest::takeSingleAssertion());
    // The handler with a socket went with the reactor; the one without was just counted in the
    // report, so the test deletes it below.
    EXPECT_EQ(std::vector<std::string>{"~read a"}, log);
    delete everyCycle;
}

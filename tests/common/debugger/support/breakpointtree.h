#ifndef VESK_TESTS_COMMON_DEBUGGER_SUPPORT_BREAKPOINTTREE_H
#define VESK_TESTS_COMMON_DEBUGGER_SUPPORT_BREAKPOINTTREE_H

// A running debugger server with two small modules whose breakpoints the tests pass on host
// threads, and the wire helpers to watch holds from a test client.

#include "common/debugger/support/debugwireclient.h"
#include "support/testsupport.h"

#include <vesk/common/debugger/breakpointinstance.h>
#include <vesk/common/debugger/module.h>
#include <vesk/common/debugger/objectgroup.h>
#include <vesk/common/debugger/objectinstance.h>
#include <vesk/common/debugger/objecttype.h>
#include <vesk/common/debugger/server.h>
#include <vesk/common/interface.h>
#include <vesk/common/library.h>
#include <vesk/common/network/network.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace VeskTest {

// "AI" 1 (module 0, at most 3 history entries per instance; breakpoint types Attack 0, Think 1):
//   G (group 0) / Tank (type 0): a (variable 0), b (1), c (2), all uint32; hp (3), int32
//     hit (breakpoint 0, Attack, stores a and b), look (breakpoint 1, Think, stores nothing)
//     T1 (instance 0), T2 (instance 1), both attached
// "Nav" 1 (module 1; breakpoint type Attack 0):
//   N (group 0) / Walker (type 0): a (variable 0, uint32); step (breakpoint 0, Attack); W1 (instance 0)
struct BreakpointTree {
    BreakpointTree() {
        using namespace VESK::Common;
        using namespace VESK::Common::Debugger;
        Network::InitializeNetwork();
        Server::createInstance(Interface::getGlobalAllocator(), 10);
        server = Server::getInstance();
        ai = server->createModule("AI", 1, 3);
        ai->registerBreakpointType("Attack");
        ai->registerBreakpointType("Think");
        tank = ai->createObjectGroup("G")->createObjectType("Tank");
        for (char const* name : {"a", "b", "c"}) {
            tank->registerVariableType(Network::Message::STREAM_TYPE_UINT32, name, false);
        }
        tank->registerVariableType(Network::Message::STREAM_TYPE_INT32, "hp", false);
        BreakpointInstance::NameList stored(Library::getTempAlloc());
        stored.push_back("a");
        stored.push_back("b");
        hit = tank->registerBreakpointInstance("Attack", "hit", &stored);
        look = tank->registerBreakpointInstance("Think", "look", nullptr);
        tank->attach();
        t1 = makeTank("T1", t1Values, t1Hp);
        t2 = makeTank("T2", t2Values, t2Hp);
        ai->attach();

        nav = server->createModule("Nav", 1, 3);
        nav->registerBreakpointType("Attack");
        walker = nav->createObjectGroup("N")->createObjectType("Walker");
        walker->registerVariableType(Network::Message::STREAM_TYPE_UINT32, "a", false);
        step = walker->registerBreakpointInstance("Attack", "step", nullptr);
        walker->attach();
        w1 = walker->createObjectInstance("W1");
        w1->registerVariable("a", &w1Value);
        w1->attach();
        nav->attach();
        EXPECT_TRUE(Server::runAsync(Network::Sockets::HostAddress(0)));
    }
    ~BreakpointTree() {
        if (VESK::Common::Debugger::Server::getInstance() != nullptr) {
            VESK::Common::Debugger::Server::destroyInstance();
        }
        VESK::Common::Network::CloseNetwork();
    }
    BreakpointTree(BreakpointTree const&) = delete;
    BreakpointTree& operator=(BreakpointTree const&) = delete;

    VESK::Common::Debugger::ObjectInstance* makeTank(char const* name, uint32_t (&values)[3], int& hp) {
        VESK::Common::Debugger::ObjectInstance* made = tank->createObjectInstance(name);
        made->registerVariable("a", &values[0]);
        made->registerVariable("b", &values[1]);
        made->registerVariable("c", &values[2]);
        made->registerVariable("hp", &hp);
        made->attach();
        return made;
    }

    unsigned short port() const { return server->getListenAddress().getPort(); }

    /// A client identified as `computer` / `user`.
    std::unique_ptr<DebugWireClient> client(std::string const& computer, std::string const& user) const {
        std::unique_ptr<DebugWireClient> made(new DebugWireClient(port()));
        EXPECT_TRUE(identify(*made, computer, user));
        return made;
    }
    /// Connects `to` to "AI" (true) or "Nav" (false) and reads the reply and the tree.
    static void connect(DebugWireClient& to, bool toAI) {
        EXPECT_TRUE(to.sendFrame(WireBody().u32(0x1000003).str(toAI ? "AI" : "Nav").u32(1).flag(false).bytes));
        for (int i = 0; i < (toAI ? 5 : 4); ++i) {
            EXPECT_NE("", to.receiveHex());
        }
    }

    VESK::Common::Debugger::Server* server = nullptr;
    VESK::Common::Debugger::Module* ai = nullptr;
    VESK::Common::Debugger::Module* nav = nullptr;
    VESK::Common::Debugger::ObjectType* tank = nullptr;
    VESK::Common::Debugger::ObjectType* walker = nullptr;
    VESK::Common::Debugger::BreakpointInstance* hit = nullptr;
    VESK::Common::Debugger::BreakpointInstance* look = nullptr;
    VESK::Common::Debugger::BreakpointInstance* step = nullptr;
    VESK::Common::Debugger::ObjectInstance* t1 = nullptr;
    VESK::Common::Debugger::ObjectInstance* t2 = nullptr;
    VESK::Common::Debugger::ObjectInstance* w1 = nullptr;
    uint32_t t1Values[3] = {1, 2, 3};
    uint32_t t2Values[3] = {21, 22, 23};
    int t1Hp = 0;
    int t2Hp = 0;
    uint32_t w1Value = 31;
};

/// A value block of a uint32 `value`: uint08[] of the typed value.
inline WireBody& valueBlock(WireBody& body, uint32_t value) {
    return body.raw({0x85}).word(5).u32(value);
}

/// The wire form of a history entry with `variables` (ID, uint32 value) in order.
inline WireBody& historyEntry(WireBody& body, uint32_t gameTime, uint32_t systemTime, uint32_t breakpointID,
                              std::vector<std::pair<uint32_t, uint32_t>> const& variables) {
    body.u32(gameTime).u32(systemTime).u32(breakpointID).u32(static_cast<uint32_t>(variables.size()));
    for (auto const& variable : variables) {
        valueBlock(body.u32(variable.first), variable.second);
    }
    return body;
}

/// The uint32 of typed field `index` (0 the message ID) of a body made of uint32 fields up to it.
inline uint32_t u32Field(Bytes const& body, size_t index) {
    size_t const at = index * 5 + 1;
    if (body.size() < at + 4) {
        return 0;
    }
    return uint32_t(body[at]) << 24 | uint32_t(body[at + 1]) << 16 | uint32_t(body[at + 2]) << 8 | body[at + 3];
}

/// A host thread passing `breakpoint` with `instance`.
class HostHit {
public:
    HostHit(VESK::Common::Debugger::BreakpointInstance* breakpoint, VESK::Common::Debugger::ObjectInstance* instance)
        : mThread([this, breakpoint, instance] {
              breakpoint->enterBreakpoint(instance);
              mDone = true;
          }) {}
    ~HostHit() { mThread.join(); }
    HostHit(HostHit const&) = delete;
    HostHit& operator=(HostHit const&) = delete;

    /// Whether the hit ends within `timeoutMs`.
    bool ends(int timeoutMs = DebugWireClient::TIMEOUT_MS) {
        auto const end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!mDone && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return mDone;
    }
    /// A held thread stays held: it has not ended after a generous pause.
    bool staysHeld() { return !ends(50); }

private:
    std::atomic<bool> mDone{false};
    std::thread mThread;
};

/// A message the server cannot read: `body`, and its assertion's text after "\nError Message: ".
struct DroppedMessage {
    Bytes body;
    std::string assertion;
};

/// Sends each of `messages` on `client` (identified as "pc", "me"): each raises its assertion and
/// gets no reply, so the next answer is that of the identity sent after it.
inline void expectDropped(DebugWireClient& client, std::vector<DroppedMessage> const& messages) {
    for (DroppedMessage const& message : messages) {
        SCOPED_TRACE(message.assertion);
        ASSERT_TRUE(client.sendFrame(message.body));
        EXPECT_TRUE(identify(client, "pc", "me"));
        EXPECT_EQ("\nError Message: " + message.assertion, takeSingleAssertion());
    }
}

inline Bytes continueBody() { return WireBody().u32(0x100001f).bytes; }
/// A hit of `breakpoint` with `instance` that holds: `client` hears of it and continues it.
inline void expectHold(DebugWireClient& client, VESK::Common::Debugger::BreakpointInstance* breakpoint,
                       VESK::Common::Debugger::ObjectInstance* instance) {
    HostHit host(breakpoint, instance);
    Bytes state;
    EXPECT_TRUE(client.receiveFrame(state));
    EXPECT_EQ(0x1000000u, u32Field(state, 0));
    EXPECT_TRUE(host.staysHeld());
    EXPECT_TRUE(client.sendFrame(continueBody()));
    EXPECT_TRUE(host.ends());
}
/// A hit that does not hold: it ends, and the module records it (one more entry, up to 3).
inline void expectPass(VESK::Common::Debugger::BreakpointInstance* breakpoint,
                       VESK::Common::Debugger::ObjectInstance* instance) {
    HostHit host(breakpoint, instance);
    EXPECT_TRUE(host.ends());
}
inline Bytes makeStepBody(bool instanceFilter, uint32_t typeFilter) {
    return WireBody().u32(0x100001e).flag(instanceFilter).u32(typeFilter).bytes;
}

}  // namespace VeskTest

#endif

#include "debugger/tcpconnectionlayer.h"
#include "support/countingallocator.h"
#include "support/logcapture.h"
#include "support/pythonpeer.h"
#include "support/testsupport.h"

#include <vesk/common/debugger/connectionlimits.h>
#include <vesk/common/debugger/connectionowner.h>
#include <vesk/common/interface.h>
#include <vesk/common/memory/memorystream.h>
#include <vesk/common/network/sockets/socketerror.h>
#include <vesk/common/network/sockets/tcpsocket.h>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

using namespace VESK::Common;
using namespace VESK::Common::Debugger;
using Network::Sockets::HostAddress;
using Network::Sockets::TCPSocket;

namespace {

std::string const ASSERTED = "\nError Message: ";

std::string hexOf(std::vector<unsigned char> const& bytes) {
    static char const digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text.empty() ? "-" : text;
}

Memory::MemoryStream* streamOf(std::vector<unsigned char> const& bytes) {
    auto* stream = new (Interface::getGlobalAllocator()) Memory::MemoryStream("stream", 65535);
    stream->open();
    stream->write(bytes.data(), bytes.size());
    return stream;
}

// Records what the layer tells it: "new <ID>", "gone <ID>", "message <ID> <HEX>"; echoes each
// message back when asked to.
class RecordingOwner : public ConnectionOwner {
public:
    bool notifyNewConnection(uint32_t connectionID) override { return record("new " + std::to_string(connectionID)); }
    bool disconnectClient(uint32_t connectionID) override { return record("gone " + std::to_string(connectionID)); }
    void dispatchMessage(IO::Stream* message, uint32_t connectionID) override {
        std::vector<unsigned char> body(static_cast<std::size_t>(message->getLength()));
        message->seek(0, IO::Stream::SORIGIN_BEGIN);
        message->read(body.data(), body.size());
        record("message " + std::to_string(connectionID) + " " + hexOf(body));
        if (echo && connectionID != notEchoed) {
            EXPECT_TRUE(layer->send(connectionID, streamOf(body)));
        }
    }

    std::vector<std::string> events() {
        std::lock_guard<std::mutex> guard(mLock);
        return mEvents;
    }

    bool echo = false;
    uint32_t notEchoed = ~0u;  ///< a connection whose messages are not echoed
    TCPConnectionLayer* layer = nullptr;

private:
    bool record(std::string const& event) {
        std::lock_guard<std::mutex> guard(mLock);
        mEvents.push_back(event);
        return true;
    }

    std::mutex mLock;
    std::vector<std::string> mEvents;
};

// A port nobody listens on right now.
unsigned short freePort() {
    TCPSocket probe;
    probe.listen(HostAddress(0), 1);
    return probe.getLocalAddress().getPort();
}

// The default limits, but a client is never closed for silence: on a loaded machine a test's
// client may wait longer than the default time before its first frame.
ConnectionLimits patientLimits() {
    ConnectionLimits limits;
    limits.firstFrameTimeoutMilliseconds = 0xFFFFFFFFu;
    return limits;
}

struct TCPConnectionLayerFixture : ::testing::Test {
    explicit TCPConnectionLayerFixture(ConnectionLimits const& limits = patientLimits(),
                                       SharedPtr<Memory::Allocator> const& allocator = Interface::getGlobalAllocator())
        : layer(new (allocator) TCPConnectionLayer(&owner, 2000, limits)) {
        owner.layer = layer;
        for (int attempt = 0; attempt < 5 && port == 0; ++attempt) {
            unsigned short const candidate = freePort();
            if (layer->connect(HostAddress(candidate))) {
                port = candidate;
            }
        }
        peer.reset(new VeskTest::PythonPeer(VESK_TEST_PYTHON, {VESK_TEST_FRAME_CLIENT, std::to_string(port)}));
    }
    ~TCPConnectionLayerFixture() override {
        peer.reset();
        delete layer;  // closes what is left
    }

    void SetUp() override {
        if (std::string(VESK_TEST_PYTHON).empty()) {
            GTEST_SKIP() << "python3 was not found: the frame client cannot run";
        }
        ASSERT_NE(0, port) << "the layer could not listen";
        ASSERT_TRUE(peer->started());
    }

    // The longest wait for what the client or the layer must do: it only guards against a
    // hang, far beyond what the slowest loaded machine takes.
    static constexpr unsigned GUARD_MS = 120000;

    // Sends `line` to the client and runs the server loop until the client reports `reply`.
    void client(std::string const& line, std::string const& reply = "sent") {
        peer->command(line);
        ASSERT_FALSE(waitFor(reply).empty()) << line << "\n" << peer->transcript();
    }
    std::string waitFor(std::string const& prefix) {
        return peer->waitFor(prefix, GUARD_MS, [this] { layer->process(); });
    }
    // Runs the server loop until `done` answers true: true, or false once the guard passed.
    bool loopUntil(std::function<bool()> const& done) {
        auto const end = std::chrono::steady_clock::now() + std::chrono::milliseconds(GUARD_MS);
        while (!done()) {
            if (std::chrono::steady_clock::now() >= end) {
                return false;
            }
            layer->process();
        }
        return true;
    }
    // Runs the server loop until the owner has heard `count` events.
    std::vector<std::string> eventsAfter(std::size_t count) {
        loopUntil([&] { return owner.events().size() >= count; });
        return owner.events();
    }
    // Runs the server loop until the connections hold `bytes` (unread input and queued
    // output): the bytes the client sent have all been read.
    void heldBytesReach(uint64_t bytes) {
        EXPECT_TRUE(loopUntil([&] { return layer->getHeldBytes() == bytes; }))
            << layer->getHeldBytes() << " bytes held, not " << bytes << "\n" << peer->transcript();
    }
    void cycles(int count) {
        for (int i = 0; i < count; ++i) {
            layer->process();
        }
    }

    RecordingOwner owner;
    TCPConnectionLayer* layer;
    unsigned short port = 0;
    std::unique_ptr<VeskTest::PythonPeer> peer;
};

}  // namespace

TEST_F(TCPConnectionLayerFixture, AFreedConnectionIDIsHandedOutAgain) {
    client("connect", "connected 1");
    EXPECT_EQ(std::vector<std::string>{"new 0"}, eventsAfter(1));
    client("connect", "connected 2");
    EXPECT_EQ((std::vector<std::string>{"new 0", "new 1"}), eventsAfter(2));
    client("close 1", "closed 1");
    // The layer must have seen the close before the next client arrives, or that client
    // would get the next free ID instead of the one just freed.
    EXPECT_EQ((std::vector<std::string>{"new 0", "new 1", "gone 0"}), eventsAfter(3));
    client("connect", "connected 3");
    EXPECT_EQ((std::vector<std::string>{"new 0", "new 1", "gone 0", "new 0"}), eventsAfter(4));
}

TEST_F(TCPConnectionLayerFixture, EchoesAMessageLongerThanOnePiece) {
    owner.echo = true;
    std::vector<unsigned char> body(600);
    for (std::size_t i = 0; i < body.size(); ++i) {
        body[i] = static_cast<unsigned char>(i * 7);
    }
    client("connect", "connected 1");
    client("frame 1 " + hexOf(body));
    EXPECT_EQ("frame 1 600 " + hexOf(body), waitFor("frame 1"));
}

TEST_F(TCPConnectionLayerFixture, GathersFramesWhateverTheSegmentsAre) {
    struct Case {
        char const* name;
        std::vector<std::string> pieces;
        std::vector<std::string> messages;
    } const cases[] = {
        {"length in two segments", {"0000", "0003aabbcc"}, {"aabbcc"}},
        {"body in one-byte pieces", {"00000003", "aa", "bb", "cc"}, {"aabbcc"}},
        {"two frames in one segment", {"00000001aa00000002bbcc"}, {"aa", "bbcc"}},
    };
    int client = 0;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ++client;
        std::size_t const before = owner.events().size();
        this->client("connect", "connected " + std::to_string(client));
        std::vector<std::string> expected = eventsAfter(before + 1);  // the new connection
        for (std::string const& piece : c.pieces) {
            this->client("raw " + std::to_string(client) + " " + piece);
            cycles(3);  // read what arrived before the next piece is sent
        }
        for (std::string const& message : c.messages) {
            expected.push_back("message " + std::to_string(client - 1) + " " + message);
        }
        EXPECT_EQ(expected, eventsAfter(expected.size()));
    }
}

TEST_F(TCPConnectionLayerFixture, ALengthOfZeroOrAboveTheLimitDropsTheConnection) {
    struct Case {
        char const* bytes;
        char const* length;
    } const cases[] = {{"0000000000000001aa", "0"}, {"01000001aaaa", "16777217"}};
    int client = 0;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.length);
        ++client;
        VeskTest::LogCapture log;
        this->client("connect", "connected " + std::to_string(client));
        this->client("raw " + std::to_string(client) + " " + c.bytes);
        this->client("", "ended " + std::to_string(client));
        std::vector<std::string> const events = owner.events();
        ASSERT_GE(events.size(), 2u);
        EXPECT_EQ((std::vector<std::string>{"new 0", "gone 0"}), std::vector<std::string>(events.end() - 2, events.end()));
        ASSERT_EQ(2u, log.entries.size());  // the accepted client, then the drop
        EXPECT_TRUE(std::regex_match(log.entries[0].message, std::regex("Accepted connection 0 from 127\\.0\\.0\\.1:[0-9]+")))
            << log.entries[0].message;
        EXPECT_EQ(unsigned(Debug::LT_ERROR), log.entries[1].type);
        EXPECT_TRUE(std::regex_match(log.entries[1].message,
                                     std::regex("Dropped connection 0 \\(127\\.0\\.0\\.1:[0-9]+\\): frame length " +
                                                std::string(c.length) + " is outside 1\\.\\.16777216")))
            << log.entries[1].message;
    }
}

TEST_F(TCPConnectionLayerFixture, SendAndRemoveRefuseAnIDThatIsGone) {
    client("connect", "connected 1");
    eventsAfter(1);
    EXPECT_TRUE(layer->removeConnection(0));
    Memory::MemoryStream* stream = streamOf({1, 2, 3});
    EXPECT_FALSE(layer->send(0, stream));
    EXPECT_EQ(ASSERTED + "Tried to send a message to unknown Connection: connectionID (0)",
              VeskTest::takeSingleAssertion());
    delete stream;  // still the caller's
    EXPECT_FALSE(layer->removeConnection(0));
    EXPECT_EQ(ASSERTED + "Tried to remove a TCPConnection with unknown connectionID (0)",
              VeskTest::takeSingleAssertion());
    client("", "ended 1");
    EXPECT_EQ((std::vector<std::string>{"new 0", "gone 0"}), owner.events());
}

TEST_F(TCPConnectionLayerFixture, CloseEndsEveryConnection) {
    client("connect", "connected 1");
    client("connect", "connected 2");
    eventsAfter(2);
    EXPECT_TRUE(layer->send(1, streamOf({9})));
    layer->close();
    EXPECT_FALSE(peer->waitFor("ended 1", GUARD_MS).empty());
    EXPECT_FALSE(peer->waitFor("ended 2", GUARD_MS).empty());
    EXPECT_EQ((std::vector<std::string>{"new 0", "new 1"}), owner.events());
}

TEST_F(TCPConnectionLayerFixture, AClientThatNeverReadsIsDroppedWhenItsQueueIsFull) {
    client("connect", "connected 1");
    client("deaf 1");
    eventsAfter(1);
    std::vector<unsigned char> const quarter(4u * 1024u * 1024u, 0x5a);
    for (int i = 0; i < 16; ++i) {
        ASSERT_TRUE(layer->send(0, streamOf(quarter))) << i;
    }
    Memory::MemoryStream* refused = streamOf({1});
    EXPECT_FALSE(layer->send(0, refused));
    delete refused;

    VeskTest::LogCapture log;
    layer->process();
    EXPECT_EQ((std::vector<std::string>{"new 0", "gone 0"}), owner.events());
    ASSERT_FALSE(log.entries.empty());
    EXPECT_EQ(unsigned(Debug::LT_ERROR), log.entries[0].type);
    EXPECT_TRUE(std::regex_match(log.entries[0].message,
                                 std::regex("Dropped connection 0 \\(127\\.0\\.0\\.1:[0-9]+\\): more than 67108864 "
                                            "bytes queued for sending")))
        << log.entries[0].message;
}

TEST_F(TCPConnectionLayerFixture, AClientDroppedForItsOwnFaultIsNoFailureOfTheCycle) {
    // A failed cycle makes the server pause, which would slow every other client.
    struct Case {
        char const* name;
        std::string command;
    } const cases[] = {{"the client closes", "close 1"}, {"a frame of length 0", "raw 2 00000000"}};
    int client = 0;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ++client;
        std::size_t const before = owner.events().size();
        this->client("connect", "connected " + std::to_string(client));
        eventsAfter(before + 1);
        peer->command(c.command);
        std::vector<int> results;
        for (int i = 0; i < 5000 && owner.events().size() < before + 2; ++i) {
            results.push_back(layer->process());
        }
        EXPECT_EQ("gone 0", owner.events().back());
        EXPECT_EQ(std::vector<int>(results.size(), 0), results);
    }
}

TEST_F(TCPConnectionLayerFixture, AClientStreamingMaximumSizeFramesDoesNotHoldBackTheOthersReplies) {
    owner.echo = true;
    owner.notEchoed = 0;  // the flood's frames, should one be complete, are not sent back
    client("connect", "connected 1");
    client("connect", "connected 2");
    eventsAfter(2);
    client("flood 1 " + std::to_string(ConnectionLimits::DEFAULT_MAX_FRAME_BYTES));
    // From the flood's first bytes on, connection 0 is readable in nearly every cycle.
    ASSERT_TRUE(loopUntil([&] { return layer->getHeldBytes() != 0; })) << peer->transcript();
    for (int request = 0; request < 5; ++request) {
        std::string const body = "0" + std::to_string(request);
        client("frame 2 " + body);
        // Each reply comes while the flood goes on, before the next request: without writes
        // in every cycle it would wait for the flood to pause, which it never does.
        EXPECT_EQ("frame 2 1 " + body, waitFor("frame 2")) << peer->transcript();
    }
    std::vector<std::string> const events = owner.events();
    EXPECT_EQ(events.end(), std::find(events.begin(), events.end(), "gone 0")) << "the streaming client was dropped";
}

TEST(TCPConnectionLayer, ABusyPortIsLoggedAndRefused) {
    TCPSocket holder;
    ASSERT_TRUE(holder.listen(HostAddress(0), 1));
    RecordingOwner owner;
    TCPConnectionLayer* layer = new (Interface::getGlobalAllocator()) TCPConnectionLayer(&owner, 1000);
    VeskTest::LogCapture log;
    EXPECT_FALSE(layer->connect(holder.getLocalAddress()));
    ASSERT_EQ(1u, log.entries.size());
    EXPECT_EQ(unsigned(Debug::LT_ERROR), log.entries[0].type);
    EXPECT_EQ("Error at start listening on socket of debugger server: " +
                  std::string(Network::Sockets::getErrorText(10048).getCString()),
              log.entries[0].message);
    EXPECT_EQ("VESK::Common::Debugger::TCPConnectionLayer::connect", log.entries[0].function);
    EXPECT_EQ(0, layer->process());  // nothing to wait on
    delete layer;
}

namespace {

double threadCpuSeconds() {
    timespec now;
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Runs in a process of its own (the descriptors it takes are the whole process's): a client
// waits while no descriptor is left, then the descriptors are freed. Reports what went wrong
// on stderr and exits with 1, or exits with 0.
void runLoopAtTheDescriptorLimit() {
    auto fail = [](std::string const& what) {
        std::fprintf(stderr, "%s\n", what.c_str());
        std::fflush(stderr);
        std::_Exit(1);
    };
    RecordingOwner owner;
    TCPConnectionLayer* layer = new (Interface::getGlobalAllocator()) TCPConnectionLayer(&owner, 10000);
    if (!layer->connect(HostAddress(0))) {
        fail("the layer could not listen");
    }
    VeskTest::LogCapture log;
    TCPSocket client;
    client.connect(layer->getListenAddress());  // waits in the listener's queue

    rlimit limit;
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_cur, 256);  // few descriptors to fill
    ::setrlimit(RLIMIT_NOFILE, &limit);
    std::vector<int> taken;
    for (int fd; (fd = ::dup(2)) >= 0;) {
        taken.push_back(fd);
    }
    if (errno != EMFILE) {
        fail("descriptors could not be exhausted");
    }

    // The pending client keeps the listener readable: a loop that retries at once spins.
    double const wallStart = steadySeconds();
    double const cpuStart = threadCpuSeconds();
    while (steadySeconds() - wallStart < 0.5) {
        layer->process();
    }
    double const ratio = (threadCpuSeconds() - cpuStart) / (steadySeconds() - wallStart);
    if (ratio > 0.25) {
        fail("the loop used " + std::to_string(ratio) + " of a core while it could not accept");
    }
    if (!owner.events().empty()) {
        fail("a client was accepted without a descriptor");
    }

    for (int fd : taken) {
        ::close(fd);
    }
    for (double const start = steadySeconds(); owner.events().empty() && steadySeconds() - start < 120;) {
        layer->process();
    }
    if (owner.events() != std::vector<std::string>{"new 0"}) {
        fail("the waiting client was not accepted once descriptors were free");
    }
    std::vector<std::string> records;
    for (VeskTest::LogCapture::Entry const& entry : log.snapshot()) {
        if (entry.message.compare(0, 9, "Accepted ") != 0) {
            records.push_back(std::to_string(entry.type) + " " + entry.message);
        }
    }
    std::vector<std::string> const expected{
        std::to_string(Debug::LT_ERROR) +
            " Cannot accept debugger clients (no file descriptor left): trying again every 100 ms",
        std::to_string(Debug::LT_MESSAGE) + " Accepting debugger clients again"};
    if (records != expected) {
        std::string all;
        for (std::string const& record : records) {
            all += record + "\n";
        }
        fail("log records:\n" + all);
    }
    layer->close();
    delete layer;
    std::_Exit(0);
}

}  // namespace

// A death test only for its process of its own: the child runs the layer and exits.
TEST(TCPConnectionLayerDescriptorLimitDeathTest, TheLoopRestsWhileNoDescriptorIsLeftAndAcceptsOnceOneIsFree) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers open pipes of their own to check memory; without a descriptor left they
    // report errors that are not the program's.
    GTEST_SKIP() << "needs every descriptor taken, which a sanitizer's own checks cannot bear";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: no other test's threads
    EXPECT_EXIT(runLoopAtTheDescriptorLimit(), ::testing::ExitedWithCode(0), "");
}

// Sends on other threads share the connection table and the queues with the loop.
struct TCPConnectionLayerThreads : TCPConnectionLayerFixture {};

TEST_F(TCPConnectionLayerThreads, SendsFromOtherThreadsArriveWhileTheLoopRuns) {
    client("connect", "connected 1");
    eventsAfter(1);
    int const threads = 4;
    int const perThread = 50;
    std::vector<std::thread> senders;
    for (int t = 0; t < threads; ++t) {
        senders.emplace_back([this, t] {
            for (int i = 0; i < perThread; ++i) {
                std::vector<unsigned char> body(100, static_cast<unsigned char>(t));
                EXPECT_TRUE(layer->send(0, streamOf(body)));
            }
        });
    }
    int arrived = 0;
    for (; arrived < threads * perThread; ++arrived) {
        if (waitFor("frame 1 100").empty()) {
            break;
        }
    }
    for (std::thread& sender : senders) {
        sender.join();
    }
    EXPECT_EQ(threads * perThread, arrived) << peer->transcript();
}

namespace {

ConnectionLimits smallLimits() {
    ConnectionLimits limits = patientLimits();
    limits.maxConnections = 2;
    limits.maxBufferedBytes = 1000;
    limits.maxFrameBytes = 4000;
    return limits;
}

// A connection layer with small limits, to reach them with a few bytes.
struct TCPConnectionLayerLimits : TCPConnectionLayerFixture {
    explicit TCPConnectionLayerLimits(ConnectionLimits const& limits = smallLimits())
        : TCPConnectionLayerFixture(limits) {}

    // The Error records of `log`.
    static std::vector<std::string> errors(VeskTest::LogCapture const& log) {
        std::vector<std::string> texts;
        for (VeskTest::LogCapture::Entry const& entry : log.snapshot()) {
            if (entry.type == Debug::LT_ERROR) {
                texts.push_back(entry.message);
            }
        }
        return texts;
    }
};

}  // namespace

TEST_F(TCPConnectionLayerLimits, AClientBeyondTheConnectionLimitIsClosedAndAFreedPlaceIsTakenAgain) {
    VeskTest::LogCapture log;
    client("connect", "connected 1");
    client("connect", "connected 2");
    EXPECT_EQ((std::vector<std::string>{"new 0", "new 1"}), eventsAfter(2));
    client("connect", "connected 3");
    EXPECT_FALSE(waitFor("ended 3").empty()) << peer->transcript();
    std::vector<std::string> const refused = errors(log);
    ASSERT_EQ(1u, refused.size());
    EXPECT_TRUE(std::regex_match(refused[0], std::regex("Refused connection from 127\\.0\\.0\\.1:[0-9]+: 2 "
                                                        "connections are open already")))
        << refused[0];
    client("close 1", "closed 1");
    eventsAfter(3);
    client("connect", "connected 4");
    EXPECT_EQ((std::vector<std::string>{"new 0", "new 1", "gone 0", "new 0"}), eventsAfter(4));
}

TEST_F(TCPConnectionLayerLimits, AFrameOrItsBytesWithTheQueuedRepliesBeyondTheLimitsDropTheClient) {
    struct Case {
        char const* name;
        std::string bytes;  // what the client sends
        std::string error;  // the drop's reason
    } const cases[] = {
        {"a frame above the frame limit", "00000fa1aaaa", "frame length 4001 is outside 1\\.\\.4000"},
        {"a frame above the byte limit", "00000fa0" + std::string(2 * 1200, 'a'),
         "more than 1000 bytes of unread input and queued output"},
    };
    int client = 0;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ++client;
        VeskTest::LogCapture log;
        this->client("connect", "connected " + std::to_string(client));
        this->client("raw " + std::to_string(client) + " " + c.bytes);
        EXPECT_FALSE(waitFor("ended " + std::to_string(client)).empty()) << peer->transcript();
        std::vector<std::string> const dropped = errors(log);
        ASSERT_EQ(1u, dropped.size());
        EXPECT_TRUE(std::regex_match(dropped[0], std::regex("Dropped connection 0 \\(127\\.0\\.0\\.1:[0-9]+\\): " +
                                                            c.error)))
            << dropped[0];
    }

    // A frame half in counts against the replies: 600 bytes in leave room for 400 bytes out.
    VeskTest::LogCapture log;
    std::size_t const before = owner.events().size();
    this->client("connect", "connected 3");
    eventsAfter(before + 1);
    this->client("raw 3 00000384" + std::string(2 * 600, 'b'));
    heldBytesReach(600);
    Memory::MemoryStream* fits = streamOf(std::vector<unsigned char>(400, 1));
    EXPECT_TRUE(layer->send(0, fits));
    Memory::MemoryStream* over = streamOf({1});
    EXPECT_FALSE(layer->send(0, over));
    delete over;
    EXPECT_FALSE(waitFor("ended 3").empty()) << peer->transcript();
    std::vector<std::string> const dropped = errors(log);
    ASSERT_EQ(1u, dropped.size());
    EXPECT_TRUE(std::regex_match(dropped[0], std::regex("Dropped connection 0 \\(127\\.0\\.0\\.1:[0-9]+\\): more "
                                                        "than 1000 bytes queued for sending")))
        << dropped[0];
}

namespace {

// Four clients, each bound to 1000 bytes, all together to 1500.
ConnectionLimits totalLimits() {
    ConnectionLimits limits = smallLimits();
    limits.maxConnections = 4;
    limits.maxTotalBufferedBytes = 1500;
    return limits;
}

struct TCPConnectionLayerTotal : TCPConnectionLayerLimits {
    TCPConnectionLayerTotal() : TCPConnectionLayerLimits(totalLimits()) {}
};

}  // namespace

TEST_F(TCPConnectionLayerTotal, TheClientHoldingTheMostUnreadBytesGoesWhenAllTogetherWouldPassTheBound) {
    owner.echo = true;
    VeskTest::LogCapture log;
    // Clients 1 and 2 park frames of 900 bytes, 700 and 790 of them in: 1490 of the 1500 bytes.
    client("connect", "connected 1");
    client("connect", "connected 2");
    eventsAfter(2);
    client("raw 1 00000384" + std::string(2 * 700, 'a'));
    heldBytesReach(700);
    client("raw 2 00000384" + std::string(2 * 790, 'b'));
    heldBytesReach(1490);

    // A fresh client's small request passes the bound: client 2, which holds the most, makes
    // room, and the request is served.
    std::string const request(2 * 20, 'c');
    client("connect", "connected 3");
    eventsAfter(3);
    client("frame 3 " + request);
    EXPECT_EQ("frame 3 20 " + request, waitFor("frame 3")) << peer->transcript();
    EXPECT_FALSE(waitFor("ended 2").empty()) << peer->transcript();
    heldBytesReach(700);

    // A client whose own frame holds the most is the one that goes.
    client("connect", "connected 4");
    eventsAfter(6);
    client("raw 4 00000384" + std::string(2 * 850, 'd'));
    EXPECT_FALSE(waitFor("ended 4").empty()) << peer->transcript();

    // A reply that passes the bound makes room the same way: client 1 goes, the reply is sent.
    EXPECT_TRUE(layer->send(2, streamOf(std::vector<unsigned char>(900, 7))));
    EXPECT_EQ("frame 3 900 " + hexOf(std::vector<unsigned char>(900, 7)), waitFor("frame 3 900"));
    EXPECT_FALSE(waitFor("ended 1").empty()) << peer->transcript();
    heldBytesReach(0);

    // The request may be dispatched before or after its room is made; the rest is in order.
    std::vector<std::string> events = owner.events();
    std::vector<std::string> const expectedEvents = {"new 0", "new 1", "new 2", "message 2 " + request,
                                                     "gone 1", "new 1", "gone 1", "gone 0"};
    ASSERT_EQ(expectedEvents.size(), events.size());
    if (events[3] == "gone 1") {
        std::swap(events[3], events[4]);
    }
    EXPECT_EQ(expectedEvents, events);
    std::vector<std::string> const dropped = errors(log);
    ASSERT_EQ(3u, dropped.size());
    for (std::size_t i = 0; i < dropped.size(); ++i) {
        EXPECT_TRUE(std::regex_match(dropped[i], std::regex("Dropped connection " + std::string(i < 2 ? "1" : "0") +
                                                            " \\(127\\.0\\.0\\.1:[0-9]+\\): all connections "
                                                            "together would hold more than 1500 bytes")))
            << dropped[i];
    }
}

namespace {

// The first frame must have come 2 s after the acceptance: far longer than a loaded machine
// takes from accepting a client to reading the frame that is waiting for it already.
ConnectionLimits shortSilenceLimits() {
    ConnectionLimits limits;
    limits.firstFrameTimeoutMilliseconds = 2000;
    return limits;
}

struct TCPConnectionLayerSilence : TCPConnectionLayerFixture {
    TCPConnectionLayerSilence() : TCPConnectionLayerFixture(shortSilenceLimits()) {}
};

}  // namespace

TEST_F(TCPConnectionLayerSilence, AClientIsClosedOnlyWhenNoCompleteFrameCameInTime) {
    owner.echo = true;
    VeskTest::LogCapture log;
    // All three connect before the layer accepts any: the first one's frame and the second
    // one's half frame are there when they are accepted, the third sends nothing.
    for (char const* line : {"connect", "frame 1 aa", "connect", "raw 2 00000002bb", "connect"}) {
        peer->command(line);
    }
    for (char const* report : {"connected 1", "sent 1", "connected 2", "sent 2", "connected 3"}) {
        ASSERT_FALSE(peer->waitFor(report, GUARD_MS).empty()) << peer->transcript();
    }
    EXPECT_EQ("frame 1 1 aa", waitFor("frame 1"));
    EXPECT_FALSE(waitFor("ended 2").empty()) << peer->transcript();
    EXPECT_FALSE(waitFor("ended 3").empty()) << peer->transcript();
    client("frame 1 cc");
    EXPECT_EQ("frame 1 1 cc", waitFor("frame 1")) << "the client that sent a frame stays";

    std::vector<std::string> events = owner.events();
    std::sort(events.begin(), events.end());
    EXPECT_EQ((std::vector<std::string>{"gone 1", "gone 2", "message 0 aa", "message 0 cc", "new 0", "new 1", "new 2"}),
              events);
    std::vector<std::string> closed;
    for (VeskTest::LogCapture::Entry const& entry : log.snapshot()) {
        if (entry.type == Debug::LT_MESSAGE && entry.message.compare(0, 7, "Closed ") == 0) {
            closed.push_back(entry.message);
        }
    }
    ASSERT_EQ(2u, closed.size());
    for (std::size_t i = 0; i < closed.size(); ++i) {
        EXPECT_TRUE(std::regex_match(closed[i], std::regex("Closed connection " + std::to_string(i + 1) +
                                                           " \\(127\\.0\\.0\\.1:[0-9]+\\): no complete frame "
                                                           "within 2000 ms")))
            << closed[i];
    }
}

namespace {

// Counts the calls of releaseUnusedMemory.
struct ReleaseCountingAllocator : VeskTest::CountingAllocator {
    uint64_t releaseUnusedMemory() override {
        ++releases;
        return 0;
    }
    std::atomic<int> releases{0};
};

ReleaseCountingAllocator* gReleasing = nullptr;

SharedPtr<Memory::Allocator> releaseCountingAllocator() {
    gReleasing = new ReleaseCountingAllocator();
    return SharedPtr<Memory::Allocator>(gReleasing);
}

struct TCPConnectionLayerRelease : TCPConnectionLayerFixture {
    TCPConnectionLayerRelease() : TCPConnectionLayerFixture(patientLimits(), releaseCountingAllocator()) {}
};

}  // namespace

TEST_F(TCPConnectionLayerRelease, MemoryGoesBackAfterALargeFrameALongQueueOrAClosedClientButNotForSmallMessages) {
    // Runs the loop until `count` requests to give memory back were made, for at most
    // `seconds` (longer than RELEASE_INTERVAL_MILLISECONDS): the count then. A request that
    // must come waits up to the hang guard.
    auto releasesAfter = [this](int count, double seconds) {
        auto const end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (gReleasing->releases.load() < count && std::chrono::steady_clock::now() < end) {
            layer->process();
        }
        return gReleasing->releases.load();
    };
    uint32_t const large = 2u * 1024u * 1024u;
    client("connect", "connected 1");
    client("frames 1 20 1000");
    eventsAfter(21);
    EXPECT_EQ(0, releasesAfter(1, 1.5)) << "small frames";
    uint64_t const idle = gReleasing->liveBytes();

    client("frames 1 1 " + std::to_string(large));
    eventsAfter(22);
    EXPECT_EQ(1, releasesAfter(1, GUARD_MS / 1000.0)) << "a large frame";
    EXPECT_EQ(idle, gReleasing->liveBytes());

    EXPECT_TRUE(layer->send(0, streamOf(std::vector<unsigned char>(large, 7))));
    EXPECT_EQ("frame 1 " + std::to_string(large) + " -", waitFor("frame 1"));
    EXPECT_EQ(2, releasesAfter(2, GUARD_MS / 1000.0)) << "a long queue";

    // A client that goes while its frame is half in: the length of 4 MiB, then over 1 MiB of it.
    client("connect", "connected 2");
    eventsAfter(23);
    client("raw 2 00400000");
    client("frames 2 20 65536");
    loopUntil([&] { return gReleasing->liveBytes() >= idle + large / 2; });
    EXPECT_LE(idle + large / 2, gReleasing->liveBytes());
    client("close 2", "closed 2");
    eventsAfter(24);
    EXPECT_EQ(3, releasesAfter(3, GUARD_MS / 1000.0)) << "a closed client";
    EXPECT_GE(idle + 4096, gReleasing->liveBytes());  // the tables may have grown for the second client
}

namespace {

// Refuses the big blocks of message streams while `refuse` is set; everything else is served.
struct BigBlockRefusingAllocator : VeskTest::CountingAllocator {
    void* alloc(unsigned int size) override {
        return refuse && size >= 0xffff ? nullptr : CountingAllocator::alloc(size);
    }
    std::atomic<bool> refuse{false};
};

BigBlockRefusingAllocator* gRefusing = nullptr;

SharedPtr<Memory::Allocator> refusingAllocator() {
    gRefusing = new BigBlockRefusingAllocator();
    return SharedPtr<Memory::Allocator>(gRefusing);
}

struct TCPConnectionLayerMemory : TCPConnectionLayerFixture {
    TCPConnectionLayerMemory() : TCPConnectionLayerFixture(patientLimits(), refusingAllocator()) {}
};

}  // namespace

TEST_F(TCPConnectionLayerMemory, RunningOutOfMemoryWhileAFrameArrivesDropsThatClientAlone) {
    owner.echo = true;
    client("connect", "connected 1");
    eventsAfter(1);
    VeskTest::LogCapture log;
    gRefusing->refuse = true;  // the next frame's block, of its 70000 bytes, is refused
    client("frames 1 1 70000");
    EXPECT_FALSE(waitFor("ended 1").empty()) << peer->transcript();
    ASSERT_FALSE(log.entries.empty());
    EXPECT_EQ(unsigned(Debug::LT_ERROR), log.entries[0].type);
    EXPECT_TRUE(std::regex_match(log.entries[0].message,
                                 std::regex("Dropped connection 0 \\(127\\.0\\.0\\.1:[0-9]+\\): out of memory "
                                            "while reading a frame")))
        << log.entries[0].message;
    gRefusing->refuse = false;
    client("connect", "connected 2");
    client("frame 2 abcd");
    EXPECT_EQ("frame 2 2 abcd", waitFor("frame 2"));
}

// Hosts written against the timeout's former name keep compiling and set the same field.
TEST(ConnectionLimitsNames, TheFirstFrameTimeoutsFormerNamesStayAliases) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    EXPECT_EQ(ConnectionLimits::DEFAULT_FIRST_FRAME_TIMEOUT_MILLISECONDS,
              ConnectionLimits::DEFAULT_IDENTITY_TIMEOUT_MILLISECONDS);
    ConnectionLimits limits;
    EXPECT_EQ(ConnectionLimits::DEFAULT_FIRST_FRAME_TIMEOUT_MILLISECONDS, limits.identityTimeoutMilliseconds);
    limits.identityTimeoutMilliseconds = 1234;
    EXPECT_EQ(1234u, limits.firstFrameTimeoutMilliseconds);
    ConnectionLimits const copy = limits;
    EXPECT_EQ(1234u, copy.firstFrameTimeoutMilliseconds);
#pragma GCC diagnostic pop
}

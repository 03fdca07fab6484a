/*
 * Drives the packet sender one writable event at a time and watches what reaches the other end of
 * a loopback connection. Messages go in through queueMessage; the sender then moves one step per
 * handleEvent, writing a four-byte length and after it the content in pieces. The first test
 * mostly calls the steps directly, while the second lets the reactor run them with socket buffers
 * too small for the message.
 */
#include "common/network/support/loopbackpair.h"
#include "support/testsupport.h"

#include <vesk/common/interface.h>
#include <vesk/common/memory/memorystream.h>
#include <vesk/common/network/reactor.h>
#include <vesk/common/network/tcppacketsendhandler.h>

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <string>
#include <vector>

using namespace VESK::Common;
using namespace VESK::Common::Network;

namespace {

// The destructor frees the reactor and the far end. The near end and the sender have been handed
// over, so a test must not delete them.
struct SendHandlerFixture : ::testing::Test {
    SendHandlerFixture() : reactor(new (Interface::getGlobalAllocator()) Reactor(1000)) {
        pair = NetTest::makeLoopbackPair();
        sender = new (Interface::getGlobalAllocator()) TCPPacketSendHandler(pair.near, reactor);
        reactor->registerEventHandler(sender);
    }
    ~SendHandlerFixture() override {
        delete reactor;
        delete pair.far;
    }

    Memory::MemoryStream* message(std::size_t length) {
        auto* stream = new (Interface::getGlobalAllocator()) Memory::MemoryStream("stream", 65535);
        stream->open();
        for (std::size_t i = 0; i < length; ++i) {
            // The pattern repeats after 251 bytes, not 256, so a lost or swapped piece shifts the
            // values and is noticed.
            unsigned char const byte = static_cast<unsigned char>(i % 251);
            stream->write(&byte, 1);
        }
        return stream;
    }

    // The bytes the peer has received after each of `events` writable events.
    std::vector<int> arrivedPerEvent(int events) {
        std::vector<int> arrived;
        for (int i = 0; i < events; ++i) {
            EXPECT_TRUE(sender->handleEvent());
            // The peer does not read between events, so the numbers are running totals.
            arrived.push_back(NetTest::pendingBytes(pair.far));
        }
        return arrived;
    }

    Reactor* reactor;
    NetTest::LoopbackPair pair;
    TCPPacketSendHandler* sender;
};

}  // namespace

TEST_F(SendHandlerFixture, SendsTheLengthThenPiecesOfAtMost256BytesAfterAnIdleStep) {
    sender->queueMessage(message(600));
    // new -> idle, idle -> length, the length, 256, 256, 88; then the socket leaves the write list.
    EXPECT_EQ((std::vector<int>{0, 0, 4, 260, 516, 604}), arrivedPerEvent(6));
    EXPECT_EQ(0u, sender->getQueuedBytes());
    EXPECT_TRUE(reactor->handleEvents());  // nothing to write: no handler runs, the cycle does not wait

    unsigned char received[604];
    ASSERT_EQ(604, pair.far->receive(received, sizeof(received), 0));
    // 600 is 0x258, sent high byte first as 0, 0, 2, 0x58.
    EXPECT_EQ((std::vector<unsigned char>{0, 0, 2, 0x58, 0, 1, 2}), std::vector<unsigned char>(received, received + 7));
    EXPECT_EQ(599 % 251, received[603]);

    sender->queueMessage(message(1));
    sender->queueMessage(message(2));
    EXPECT_EQ(3u, sender->getQueuedBytes());
    // The sender is already idle, so one step without output comes first, then 4 length bytes and
    // 1 of content. The second message repeats this: 5, 9, 11.
    EXPECT_EQ((std::vector<int>{0, 4, 5, 5, 9, 11}), arrivedPerEvent(6));

    // The reactor runs the steps of short messages in one cycle.
    pair.far->receive(received, sizeof(received), 0);
    sender->queueMessage(message(1));
    sender->queueMessage(message(2));
    EXPECT_TRUE(reactor->handleEvents());
    EXPECT_EQ(11, NetTest::pendingBytes(pair.far));
    EXPECT_EQ(0u, sender->getQueuedBytes());
}

TEST_F(SendHandlerFixture, APieceTheSocketCannotTakeWaitsForTheNextWritableEvent) {
    int const small = 4096;
    ::setsockopt(pair.near->getHandle(), SOL_SOCKET, SO_SNDBUF, &small, sizeof(small));
    ::setsockopt(pair.far->getHandle(), SOL_SOCKET, SO_RCVBUF, &small, sizeof(small));
    // One thread both writes and reads here, so a write that blocked on the full socket would
    // leave nobody to empty it.
    pair.near->setNonBlocking(true);
    std::size_t const length = 300000;  // far more than both buffers hold
    sender->queueMessage(message(length));

    std::vector<unsigned char> received;
    for (int cycle = 0; cycle < 100000 && received.size() < length + 4; ++cycle) {
        ASSERT_TRUE(reactor->handleEvents()) << "cycle " << cycle;
        unsigned char buffer[4096];
        int got;
        // The far end still blocks, so it is read only when bytes are waiting.
        while (NetTest::pendingBytes(pair.far) > 0 && (got = pair.far->receive(buffer, sizeof(buffer), 0)) > 0) {
            received.insert(received.end(), buffer, buffer + got);
        }
    }
    // A piece dropped or sent twice on a retry would change this count.
    ASSERT_EQ(length + 4, received.size());
    for (std::size_t i = 0; i < length; ++i) {
        ASSERT_EQ(i % 251, received[4 + i]) << "at " << i;
    }
}

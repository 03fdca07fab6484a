#include "pipes/unadataproxythread.h"
#include "voiceclient/support/recordingpipe.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

using namespace VESK::VoiceClient;
using VoiceTest::Journal;
using VoiceTest::RecordingPipe;
using VoiceTest::textOf;

namespace {

/// A proxy in front of a pipe that holds the first chunk it is written until released.
class unaDataProxyThreadTest : public testing::Test {
protected:
    unaDataProxyThreadTest() { pipe.holdFirstWrite = true; }

    Journal journal;
    RecordingPipe pipe{"P", journal};
    unaDataProxyThread proxy{pipe};
};

}  // namespace

TEST_F(unaDataProxyThreadTest, HoldsAtMostThirtyNineWaitingChunksAndDropsTheNext) {
    EXPECT_EQ(0u, proxy.write("x", 0, nullptr));
    EXPECT_EQ(0u, proxy.write(nullptr, 1, nullptr));
    ASSERT_EQ(1u, proxy.write("A", 1, &pipe));
    pipe.firstWriteEntered.wait();  // the thread holds "A"; the ring is empty again
    std::string expected = "A";
    for (int i = 0; i < 39; ++i) {
        char const chunk = static_cast<char>('a' + i % 26);
        ASSERT_EQ(1u, proxy.write(&chunk, 1, nullptr)) << "chunk " << i;
        expected += chunk;
    }
    EXPECT_EQ(39u, proxy.getWaitingCount());
    EXPECT_EQ(0u, proxy.write("!", 1, nullptr));  // full: dropped, and the caller sees 0 taken

    pipe.releaseFirstWrite.open();
    while (pipe.received().size() < expected.size()) {
        std::this_thread::yield();
    }
    EXPECT_EQ(expected, textOf(pipe.received()));
    EXPECT_EQ(nullptr, pipe.lastProvider());  // the last chunk came from no provider

    EXPECT_EQ(3u, proxy.write("end", 3, nullptr));  // room again
    proxy.stopAndDrop();
    proxy.refuseChunks();
    EXPECT_EQ(0u, proxy.write("late", 4, nullptr));
}

TEST_F(unaDataProxyThreadTest, StoppingDropsTheChunksThatWait) {
    ASSERT_EQ(1u, proxy.write("A", 1, nullptr));
    pipe.firstWriteEntered.wait();
    ASSERT_EQ(1u, proxy.write("B", 1, nullptr));
    std::thread stopper([&] { proxy.stopAndDrop(); });
    while (proxy.getStatus() == Thread::STATUS_RUNNING) {
        std::this_thread::yield();
    }
    pipe.releaseFirstWrite.open();
    stopper.join();
    EXPECT_EQ(0u, proxy.getWaitingCount());
    EXPECT_EQ("A", textOf(pipe.received()));
}

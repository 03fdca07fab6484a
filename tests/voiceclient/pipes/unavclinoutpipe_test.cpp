/*
 * Drives linked pipes through linking, opening and closing, format passing, chunk delivery,
 * dumping to files and access from several threads. Recording pipes append their opens, closes and
 * received formats to one shared journal, so a single string comparison checks both what happened
 * and in which order. Data enters through produce() on a provider and is read back from what its
 * consumers received. Many tests clear the journal after their setup, so the expected text covers
 * just the step that follows. Where threads are involved, the tests hold an open or poll for
 * delivery.
 */
#include "pipes/unavclinoutpipe.h"
#include "support/tempdirectory.h"
#include "voiceclient/support/recordingpipe.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace VESK::VoiceClient;
using VoiceTest::bytesOf;
using VoiceTest::Journal;
using VoiceTest::RecordingPipe;
using VoiceTest::textOf;

namespace {

/// The pipes' names in list order, as "B C".
std::string consumersOf(unavclInOutPipe& pipe, std::vector<RecordingPipe*> const& named,
                        std::vector<std::string> const& names, bool providers = false) {
    // The same loop serves both directions of a link. A linked pipe that is not in the named list
    // shows up as "?", so an unexpected link changes the text and fails the comparison.
    std::string text;
    std::size_t const count = providers ? pipe.getProviderCount() : pipe.getConsumerCount();
    for (std::size_t i = 0; i < count; ++i) {
        unavclInOutPipe* linked = providers ? pipe.getProviderAt(i) : pipe.getConsumerAt(i);
        auto const found = std::find(named.begin(), named.end(), linked);
        text += (text.empty() ? "" : " ") + (found == named.end() ? "?" : names[found - named.begin()]);
    }
    return text;
}

// The journal is declared before the pipes because they refer to it: members are destroyed in
// reverse order, so it still exists when the pipes go.
class unavclInOutPipeTest : public testing::Test {
protected:
    std::string consumers(unavclInOutPipe& pipe) { return consumersOf(pipe, mAll, mNames); }
    std::string providers(unavclInOutPipe& pipe) { return consumersOf(pipe, mAll, mNames, true); }

    Journal mJournal;
    RecordingPipe mA{"A", mJournal};
    RecordingPipe mB{"B", mJournal};
    RecordingPipe mC{"C", mJournal};
    std::vector<RecordingPipe*> const mAll{&mA, &mB, &mC};
    std::vector<std::string> const mNames{"A", "B", "C"};
};

// Keeps just the permission bits. A path that cannot be examined gives 0, which never equals the
// expected 0600, so a missing file fails the check too.
unsigned fileMode(std::string const& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 0777 : 0;
}

}  // namespace

TEST_F(unavclInOutPipeTest, LinksAreTwoWayAndEitherSideUnlinksBoth) {
    mA.addConsumer(&mB);
    EXPECT_EQ("B", consumers(mA));
    EXPECT_EQ("A", providers(mB));
    // The link was made from the provider's side and is undone from the consumer's; the next block
    // does it the other way round.
    mB.removeProvider(&mA);
    EXPECT_EQ("", consumers(mA));
    EXPECT_EQ("", providers(mB));

    mC.addProvider(&mA);
    EXPECT_EQ("C", consumers(mA));
    EXPECT_EQ("A", providers(mC));
    mA.removeConsumer(&mC);
    EXPECT_EQ("", providers(mC));

    mA.setConsumer(&mB);
    mA.addConsumer(&mC);
    // A has B and C at this point. B goes and C, already linked, is not listed twice, so the text
    // is "C" and not "C C".
    mA.setConsumer(&mC);  // replaces the first consumer
    EXPECT_EQ("C", consumers(mA));
    EXPECT_EQ("", providers(mB));
    EXPECT_EQ(&mC, mA.getConsumer());
    mA.setConsumer(nullptr);
    EXPECT_EQ(nullptr, mA.getConsumer());

    mA.addConsumer(&mA);  // never its own consumer
    mA.addConsumer(nullptr);
    EXPECT_EQ("", consumers(mA));
}

// M sits between A and C, so its destruction has to clear a link on each side. C closes before M,
// as in an ordinary close.
TEST_F(unavclInOutPipeTest, DestroyingAPipeUnlinksItFromBothSidesAndClosesItsConsumers) {
    auto middle = std::make_unique<RecordingPipe>("M", mJournal);
    mA.addConsumer(middle.get());
    middle->addConsumer(&mC);
    ASSERT_TRUE(middle->setActive(true));
    ASSERT_TRUE(mC.getActive());
    mJournal.clear();
    middle.reset();
    EXPECT_EQ("close C, close M", mJournal.text());
    EXPECT_EQ(0u, mA.getConsumerCount());
    EXPECT_EQ(0u, mC.getProviderCount());
}

TEST_F(unavclInOutPipeTest, AChainOpensFromItsFarEndAndClosesTogether) {
    mA.addConsumer(&mB);
    mB.addConsumer(&mC);
    EXPECT_TRUE(mA.setActive(true));
    EXPECT_EQ("open C, open B, open A", mJournal.text());
    EXPECT_TRUE(mB.getActive());
    EXPECT_TRUE(mC.getActive());

    mJournal.clear();
    // setActive() returns the state the pipe ends in, not whether the call worked, so false is the
    // answer to a successful close.
    EXPECT_FALSE(mA.setActive(false));
    EXPECT_EQ("close C, close B, close A", mJournal.text());
    EXPECT_FALSE(mC.getActive());
}

TEST_F(unavclInOutPipeTest, ConsumersSwitchEvenWhenTheProvidersOwnDeviceDoesNotOpen) {
    mA.failOpen = true;
    mA.addConsumer(&mB);
    EXPECT_FALSE(mA.setActive(true));
    EXPECT_TRUE(mB.getActive());

    // B is still open from the failed attempt; closing it first lets the last check tell whether A
    // opened it again. With auto-activation off, A opens alone.
    mB.setActive(false);
    mA.setAutoActivate(false);
    mA.failOpen = false;
    EXPECT_TRUE(mA.setActive(true));
    EXPECT_FALSE(mB.getActive());
}

TEST_F(unavclInOutPipeTest, ANewConsumerTakesItsProvidersState) {
    ASSERT_TRUE(mA.setActive(true));
    mA.addConsumer(&mB);
    EXPECT_TRUE(mB.getActive());

    // C is opened on its own, before it has any provider, so the close seen below can come only
    // from the new link.
    ASSERT_TRUE(mC.setActive(true));
    mA.setActive(false);
    mA.addConsumer(&mC);  // a closed provider closes every consumer it gains
    EXPECT_FALSE(mC.getActive());
}

TEST_F(unavclInOutPipeTest, FormatsAreSentOnlyWhenNewOrWhenALinkForcesThem) {
    RecordingPipe d("D", mJournal);
    mA.setIsFormatProvider(true);
    mA.setFormat("pcm8k");
    // The second argument forces the format out. B gets it even unforced, because A has not sent
    // "pcm8k" to anyone yet.
    mA.addConsumer(&mB, false);
    EXPECT_EQ("format B pcm8k", mJournal.text());

    mJournal.clear();
    mA.addConsumer(&mB, true);  // already a consumer: nothing at all
    // A compares with the format it last sent, not with what each consumer has seen, so C stays
    // without it until the forced link of D below.
    mA.addConsumer(&mC, false);  // unchanged format, not forced: nobody gets it
    EXPECT_EQ("", mJournal.text());
    mA.addConsumer(&d, true);  // forced: every consumer gets it again
    EXPECT_EQ("format B pcm8k, format C pcm8k, format D pcm8k", mJournal.text());

    mJournal.clear();
    EXPECT_FALSE(mA.sendFormat());  // unchanged
    mA.setFormat("gsm");
    EXPECT_TRUE(mA.sendFormat());
    EXPECT_EQ("format B gsm, format C gsm, format D gsm", mJournal.text());

    mJournal.clear();
    mB.setIsFormatProvider(true);  // a provider whose format is empty sends nothing
    mB.setFormat("");
    // C is now a consumer of both A and B, and an empty format reaches it neither through the link
    // nor through sendFormat().
    mB.addConsumer(&mC);
    EXPECT_FALSE(mB.sendFormat());
    EXPECT_EQ("", mJournal.text());
}

TEST_F(unavclInOutPipeTest, APipeThatRefusesAFormatKeepsItFromItsConsumers) {
    mA.setIsFormatProvider(true);
    mA.setFormat("f1");
    mA.addConsumer(&mB);
    mB.addConsumer(&mC);
    unavclInOutPipe* afterProvider = nullptr;
    mB.setOnFormatChangeAfter([&](unavclInOutPipe*, unavclInOutPipe* provider, void const*, unsigned) {
        afterProvider = provider;
    });
    // The handler decides through its allow argument. For "bad" B has already been told the
    // format, hence its journal entry, but C is not told, the after handler does not run and
    // sendFormat() returns false.
    mB.setOnFormatChangeBefore(
        [](unavclInOutPipe*, unavclInOutPipe*, void const* format, unsigned len, bool& allow) {
            allow = std::string(static_cast<char const*>(format), len) != "bad";
        });

    mJournal.clear();
    mA.setFormat("bad");
    EXPECT_FALSE(mA.sendFormat());
    EXPECT_EQ("format B bad", mJournal.text());
    EXPECT_EQ(nullptr, afterProvider);

    mJournal.clear();
    mA.setFormat("good");
    EXPECT_TRUE(mA.sendFormat());
    EXPECT_EQ("format B good, format C good", mJournal.text());  // passed on by B
    EXPECT_EQ(&mA, afterProvider);
}

TEST_F(unavclInOutPipeTest, OnlyOpenConsumersGetChunksAndEachCountsWhatItTook) {
    RecordingPipe closed("closed", mJournal);
    // Without this, opening A would open all three consumers and none would be left closed for the
    // test.
    mA.setAutoActivate(false);
    mA.addConsumer(&mB);
    mA.addConsumer(&mC);
    mA.addConsumer(&closed);
    ASSERT_TRUE(mA.setActive(true));
    ASSERT_TRUE(mB.setActive(true));
    ASSERT_TRUE(mC.setActive(true));
    // C takes 4 of the 10 bytes, so its count is 4 while B's is 10. A counts the 10 it produced
    // once, however many consumers it has and however little they take.
    mC.takeAtMost = 4;

    mA.produce(bytesOf("0123456789"));
    // Neither an empty chunk nor a null one with a length may change the counters or the received
    // text checked below.
    mA.produce({});
    mA.dataProduced(nullptr, 5, nullptr);
    EXPECT_EQ("0123456789", textOf(mB.received()));
    EXPECT_EQ(10u, mB.getInBytes());
    EXPECT_EQ(4u, mC.getInBytes());
    EXPECT_EQ(&mA, mB.lastProvider());
    EXPECT_TRUE(closed.received().empty());
    EXPECT_EQ(10u, mA.getOutBytes());

    mB.setActive(false);
    mB.setActive(true);  // opening clears the counters
    EXPECT_EQ(0u, mB.getInBytes());
}

TEST_F(unavclInOutPipeTest, OnDataDSPChangesTheChunkBeforeDistributionAndOnDataAvailableSeesItAfter) {
    mA.addConsumer(&mB);
    ASSERT_TRUE(mA.setActive(true));
    mB.journalWrites = true;
    // Reversing in place works on a copy of the chunk: B and the later handler see "cba" while the
    // producer's vector still holds "abc".
    mA.setOnDataDSP([this](unavclInOutPipe* sender, void* data, unsigned len) {
        mJournal.add(std::string("dsp ") + (sender == &mA ? "A" : "?"));
        std::reverse(static_cast<char*>(data), static_cast<char*>(data) + len);
    });
    mA.setOnDataAvailable([this](unavclInOutPipe*, void* data, unsigned len) {
        mJournal.add("available " + std::string(static_cast<char*>(data), len));
    });
    mJournal.clear();
    std::vector<unsigned char> const chunk = bytesOf("abc");
    mA.produce(chunk);
    EXPECT_EQ("dsp A, write B, available cba", mJournal.text());
    EXPECT_EQ("cba", textOf(mB.received()));
    EXPECT_EQ("abc", textOf(chunk));  // the producer's buffer is left alone

    // A null handler switches the processing off, so the second chunk arrives unreversed behind
    // the first: "cba" then "abc".
    mA.setOnDataDSP(nullptr);
    mA.produce(chunk);
    EXPECT_EQ("cbaabc", textOf(mB.received()));
}

TEST_F(unavclInOutPipeTest, DumpsTheChunksItReceivesAndProducesToPrivateFiles) {
    VeskTest::TempDirectory folder;
    std::string const in = folder / "in.raw";
    std::string const out = folder / "out.raw";
    mA.addConsumer(&mB);
    // Blanks around a path are trimmed, and a path of blanks alone means no dump. C also gets a
    // path in a folder that does not exist, to cover a dump file that cannot be created.
    mA.setDumpOutput("  " + out + " ");
    mB.setDumpInput(in);
    mC.setDumpInput("   ");
    mC.setDumpOutput(folder / "missing/out.raw");
    mA.addConsumer(&mC);
    ASSERT_TRUE(mA.setActive(true));
    EXPECT_TRUE(mA.isDumpingOutput());
    EXPECT_TRUE(mB.isDumpingInput());
    EXPECT_FALSE(mC.isDumpingInput());
    EXPECT_FALSE(mC.isDumpingOutput());
    EXPECT_TRUE(mC.getActive());  // a dump that cannot be made does not keep the pipe shut

    mA.produce(bytesOf("one"));
    mA.produce(bytesOf("two"));
    // Both files are read while the pipes are still open, so each chunk must have reached its file
    // by the time produce() returns.
    EXPECT_EQ("onetwo", VeskTest::readTextFile(out));
    EXPECT_EQ("onetwo", VeskTest::readTextFile(in));
    EXPECT_EQ(0600u, fileMode(out));
    EXPECT_EQ(0600u, fileMode(in));

    mA.setActive(false);
    ASSERT_TRUE(mA.setActive(true));  // made anew at each open
    mA.produce(bytesOf("3"));
    // The file is emptied by the second open; appending would have given "onetwo3".
    EXPECT_EQ("3", VeskTest::readTextFile(out));
}

TEST_F(unavclInOutPipeTest, ADumpThatCannotBeWrittenSwitchesItselfOff) {
    // This Linux device opens normally and then fails each write with "no space left", so the dump
    // starts and breaks on its first chunk.
    if (::access("/dev/full", W_OK) != 0) {
        GTEST_SKIP() << "no /dev/full to fill";
    }
    mA.setDumpOutput("/dev/full");
    mA.addConsumer(&mB);
    ASSERT_TRUE(mA.setActive(true));
    ASSERT_TRUE(mA.isDumpingOutput());
    mA.produce(bytesOf("lost"));
    EXPECT_FALSE(mA.isDumpingOutput());
    EXPECT_EQ("lost", textOf(mB.received()));  // the chunk still went its way
}

TEST_F(unavclInOutPipeTest, ActiveSetDuringLoadingOpensAtTheEndOfLoading) {
    mA.addConsumer(&mB);
    mA.beginLoad();
    // While loading, the call returns false because nothing has opened, and the request is merely
    // remembered. endLoad() then opens the chain in its usual order, consumer first.
    EXPECT_FALSE(mA.setActive(true));
    EXPECT_TRUE(mA.getActive());  // the wanted state
    EXPECT_EQ("", mJournal.text());
    mA.endLoad();
    EXPECT_EQ("open B, open A", mJournal.text());

    mA.setActive(false);
    mA.beginLoad();
    mA.endLoad();  // nothing wanted: stays closed
    EXPECT_FALSE(mA.getActive());

    auto loading = std::make_unique<RecordingPipe>("L", mJournal);
    ASSERT_TRUE(loading->setActive(true));
    loading->beginLoad();
    mJournal.clear();
    loading.reset();  // destroyed while loading: closes all the same
    EXPECT_EQ("close L", mJournal.text());
}

TEST_F(unavclInOutPipeTest, ProxiedConsumersGetTheirChunksInOrderOnTheirOwnThread) {
    VeskTest::TempDirectory folder;
    mB.setEnableDataProxy(true);
    mB.setDumpInput(folder / "in.raw");
    mA.addConsumer(&mB);
    ASSERT_TRUE(mA.setActive(true));
    std::string sent;
    // Twenty chunks stay below the 39 that the proxy's own test lets wait, so none is dropped even
    // if the thread is slow. They add up to 10 × 3 + 10 × 4 = 70 bytes.
    for (int i = 0; i < 20; ++i) {
        std::string const chunk = "<" + std::to_string(i) + ">";
        mA.produce(bytesOf(chunk));
        sent += chunk;
    }
    EXPECT_EQ(sent.size(), mB.getInBytes());  // counted when queued
    // Delivery runs behind produce(), so the test waits for the last byte. Closing earlier could
    // lose chunks, as stopping the proxy drops those still waiting.
    while (mB.received().size() < sent.size()) {
        std::this_thread::yield();
    }
    EXPECT_EQ(sent, textOf(mB.received()));
    for (std::thread::id const writer : mB.writerThreads()) {
        EXPECT_NE(std::this_thread::get_id(), writer);
    }
    mA.setActive(false);  // closing stops the proxy thread
    EXPECT_EQ(sent, VeskTest::readTextFile(folder / "in.raw"));
}

TEST_F(unavclInOutPipeTest, ACloseThatComesWhileAnotherThreadOpensWaitsForThatOpenAndThenCloses) {
    mA.addConsumer(&mB);
    mA.holdOpen = true;
    std::thread opener([this] { mA.setActive(true); });
    // From here the opener is inside A's own open and B, opened before it, is already open. That
    // is why both pipes appear as opened and then closed in the journal.
    mA.openEntered.wait();
    std::atomic<bool> closed{false};
    std::thread closer([&] {
        mA.setActive(false, 120000);
        closed = true;
    });
    // The sleep only makes the overlap likely. If the closer starts later, it closes a pipe that
    // is already open and the expected journal is the same.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // let the close begin
    mA.releaseOpen.open();
    opener.join();
    closer.join();
    EXPECT_TRUE(closed.load());
    EXPECT_FALSE(mA.getActive()) << "the close came last";
    EXPECT_FALSE(mB.getActive());
    EXPECT_EQ("open B, open A, close B, close A", mJournal.text());
}

TEST_F(unavclInOutPipeTest, SettingActiveWhileAnotherThreadOpensWaitsForThatOpen) {
    mA.holdOpen = true;
    std::thread opener([this] { mA.setActive(true); });
    mA.openEntered.wait();

    EXPECT_FALSE(mA.setActive(true, 20));  // the other open does not end within 20 ms
    // A separate thread must release the open, since this one is blocked in setActive() until that
    // happens. The long limit of 120000 ms keeps a slow machine from failing the test.
    std::thread releaser([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        mA.releaseOpen.open();
    });
    EXPECT_TRUE(mA.setActive(true, 120000));  // waits for that open instead of opening again
    opener.join();
    releaser.join();
    // One entry for three requests to open: neither the call that timed out nor the one that
    // waited opened the pipe again.
    EXPECT_EQ("open A", mJournal.text());
    EXPECT_FALSE(mA.setActive(false));
    EXPECT_FALSE(mA.getActive());
}

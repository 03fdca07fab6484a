/*
 * Runs whole navmesh builds through the builder's public calls and checks what a caller sees: the
 * messages and their order, whether a build is running, and who owns the result. A fixture sets up
 * one small floor, a recording handler and the builder. The plain tests build on the calling
 * thread. The threaded ones use a hook in the handler to hold a build at a chosen message, so that
 * calls from other threads meet it at a known point. Handler records are read once the build has
 * ended, because the build's threads write them.
 */
#include "map/support/buildfixture.h"
#include "map/support/recordinghandler.h"
#include "map/support/voxelscenes.h"
#include "support/logcapture.h"
#include "support/testsupport.h"

#include <vesk/common/memory/memorystream.h>
#include <vesk/map/build/navmeshbuilder.h>
#include <vesk/map/build/navmeshbuildconfig.h>
#include <vesk/map/interface.h>
#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/map/navmesh/navmeshsector.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using VESK::Map::NavMeshContainer;
using VESK::Map::Build::NavMeshBuilder;
using VeskTest::LogCapture;
using VeskTest::sectorLine;

namespace {

// The floor is one quad, hence two triangles. Messages are compared whole, and the hooks below
// also use this text to recognise the first report of a build, which comes before any sector work.
std::string const STARTING = "Starting NavMesh build from 2 triangles";
// Reported at the end of a build, also of one cancelled at STARTING, so its presence does not show
// that a sector was finished; SECTOR_DONE does.
std::string const DETECTED_1 = "Detected 1 sector(s) with changes";
std::string const DETECTED_0 = "Detected 0 sector(s) with changes";
std::string const SECTOR_DONE = sectorLine(0, 0, 8, "Finished sector build with 1 nodes");

/// A point in a build's course that the test waits for, and a gate the build waits at.
class Gate {
public:
    /// Called on the build's thread: says it arrived, then waits until the gate opens.
    void arriveAndWait() {
        // The arrival flag is set under the mutex and stays set, so it is not lost if the build
        // gets here before the test calls waitForArrival.
        std::unique_lock<std::mutex> lock(mMutex);
        mArrived = true;
        mChanged.notify_all();
        mChanged.wait(lock, [this] { return mOpen; });
    }
    void waitForArrival() {
        std::unique_lock<std::mutex> lock(mMutex);
        // Both sides wait on the same condition variable, each with its own flag as predicate, so
        // a wake-up meant for the other side or a spurious one just goes back to waiting.
        mChanged.wait(lock, [this] { return mArrived; });
    }
    void open() {
        std::lock_guard<std::mutex> lock(mMutex);
        mOpen = true;
        mChanged.notify_all();
    }

private:
    // Guards both flags. Neither is ever reset, so a gate serves for one build, and a test that
    // runs several needs a fresh one for each.
    std::mutex mMutex;
    std::condition_variable mChanged;
    bool mArrived = false;
    bool mOpen = false;
};

/// Records as RecordingHandler does, after calling mHook with the message.
class HookedHandler : public VeskTest::RecordingHandler {
public:
    void reportProgress(float progress, VESK::Common::BasicString<char> const& message) override {
        // An empty std::function throws when called, and tests without a hook leave it empty.
        // While a hook blocks here, the message it was given is not yet in mMessages.
        if (mHook) {
            mHook(message.getCString());
        }
        RecordingHandler::reportProgress(progress, message);
    }
    // Read without a lock on whichever thread reports, so it is set only while no build runs.
    // Hooks often capture locals of a test by reference; those must live until the build has
    // ended.
    std::function<void(std::string const&)> mHook;
};

// The small build of the sector task's tests through the front end: the floor
// (0,0,0)-(4,4,0) in one sector of 8, cube 1.
class NavMeshBuilderTest : public ::testing::Test {
protected:
    NavMeshBuilderTest() : mBuilder(VESK::Map::Interface::createNavMeshBuilder()) {
        VeskTest::configureSmallBuild(*mBuilder->getBuildConfig());
        mScene.quad(0, 0, 4, 4, 0);
        mBuilder->addInputGeometry(VeskTest::geometryOf(mScene.vertices, mScene.indices, &mScene.classifier));
        mBuilder->setBuildProgressHandler(&mHandler);
    }

    /// The result, taken; checks that it is the floor's one node and that a second take
    /// gives nothing.
    void expectFloorResult() {
        // The caller owns what returnBuildResult gives, so the unique_ptr deletes it. A failing
        // ASSERT below leaves only this helper, not the test that called it.
        std::unique_ptr<NavMeshContainer> result(mBuilder->returnBuildResult());
        ASSERT_NE(nullptr, result);
        // Sector 0 holds one node: the 4 x 4 floor fits in the single sector of 8 and becomes one
        // polygon.
        EXPECT_EQ("0:1", VeskTest::sectorNodeCounts(*result));
        EXPECT_TRUE(result->getSector(0)->isNodeSearchInitialized());
        EXPECT_TRUE(result->validateNavMesh());
        EXPECT_EQ(nullptr, mBuilder->returnBuildResult());
    }

    // The scene and the handler outlive the builder, which points at them.
    VeskTest::Scene mScene;
    HookedHandler mHandler;
    std::unique_ptr<NavMeshBuilder> mBuilder;
};

// Builds that start threads, or cross threads with their calls.
class NavMeshBuilderThreads : public NavMeshBuilderTest {};

}  // namespace

TEST_F(NavMeshBuilderTest, SynchronousBuildReportsInOrderAndHandsTheMeshOver) {
    // The first argument asks for a synchronous build, the second gives the number of threads;
    // with 0 the sector is built inline, which is what makes the message order below fixed.
    mBuilder->startNavMeshGeneration(true, 0);
    EXPECT_FALSE(mBuilder->isRunning());
    EXPECT_EQ(std::vector<std::string>({STARTING, SECTOR_DONE, DETECTED_1}), mHandler.mMessages);
    // With one sector, its end already brings the progress to 100, and the closing "Detected" line
    // repeats that value.
    EXPECT_EQ(std::vector<float>({0.0f, 100.0f, 100.0f}), mHandler.mProgress);
    expectFloorResult();
}

TEST_F(NavMeshBuilderTest, ABuilderFromTheInterfaceDeletesAResultNobodyTook) {
    mBuilder->startNavMeshGeneration(true, 0);
    mBuilder.reset();  // the sanitizer run finds what it leaves behind
}

TEST_F(NavMeshBuilderTest, ABuildAfterACancelledOneRunsAgain) {
    bool cancelled = false;
    // The hook stays installed for the second build, so the flag limits the cancel to the first
    // message of the first one. It runs on the build's own thread, where cancelBuild must return
    // without waiting for the build to end.
    mHandler.mHook = [this, &cancelled](std::string const&) {
        if (!cancelled) {
            cancelled = true;
            mBuilder->cancelBuild();
        }
    };
    mBuilder->startNavMeshGeneration(true, 0);
    EXPECT_EQ(nullptr, mBuilder->returnBuildResult());
    // The cancelled build left its own messages, which would otherwise stand before those of the
    // second build in the comparison.
    mHandler.mMessages.clear();
    mBuilder->startNavMeshGeneration(true, 0);
    EXPECT_EQ(std::vector<std::string>({STARTING, SECTOR_DONE, DETECTED_1}), mHandler.mMessages);
    expectFloorResult();
}

TEST_F(NavMeshBuilderTest, ACancelWhileNoBuildRunsIsForgotten) {
    // A request left pending here would stop the next build and leave no result. The wait must
    // also return although nothing was ever started.
    mBuilder->cancelBuild();
    mBuilder->waitForFinished();
    mBuilder->startNavMeshGeneration(true, 0);
    expectFloorResult();
}

TEST_F(NavMeshBuilderTest, AHandlerThatThrowsFailsTheBuildWithoutLettingTheExceptionOut) {
    // The handler records a message before it throws, so STARTING is expected in mMessages, and
    // nothing after it because the first report ends the build.
    mHandler.mThrow = true;
    LogCapture log;
    mBuilder->startNavMeshGeneration(true, 0);
    EXPECT_FALSE(mBuilder->isRunning());
    EXPECT_EQ(std::vector<std::string>({STARTING}), mHandler.mMessages);
    EXPECT_EQ(std::vector<std::string>({"NavMesh build failed: handler failed"}), log.messages());
    EXPECT_EQ(nullptr, mBuilder->returnBuildResult());
}

TEST_F(NavMeshBuilderTest, ASectorCacheThatCannotBeOpenedLeavesTheBuilderWithoutOne) {
    VESK::Common::Memory::MemoryStream* junk = new (VESK::Map::Interface::getGlobalAllocator()) VESK::Common::Memory::MemoryStream("junk", 64);
    // The text is exactly 16 characters, written without its terminator.
    junk->write("not a dictionary", 16);
    LogCapture log;
    EXPECT_FALSE(mBuilder->setSectorCache(VESK::Common::SharedPtr<VESK::Common::IO::Stream>(junk)));
    EXPECT_EQ("success\nError Message: Cannot read from stream, stream corrupted?", VeskTest::takeSingleAssertion());
    // Calling back() on an empty vector is undefined, so the test stops here if nothing was
    // logged.
    ASSERT_FALSE(log.messages().empty());
    EXPECT_EQ("Failed to initialize sector cache !", log.messages().back());
    // The refused cache must not spoil the builder: a build after it gives the same floor as one
    // that never had a cache.
    mBuilder->startNavMeshGeneration(true, 0);
    expectFloorResult();
}

TEST_F(NavMeshBuilderThreads, AsynchronousBuildRunsUntilWaitedForAndReportsAsASynchronousOne) {
    Gate gate;
    mHandler.mHook = [&gate](std::string const& message) {
        if (message == STARTING) {
            gate.arriveAndWait();
        }
    };
    mBuilder->startNavMeshGeneration(false, 0);
    // The worker may not have reached the gate yet, so this checks that the build counts as
    // running from the moment the start returns; the second check below sees it inside the build.
    EXPECT_TRUE(mBuilder->isRunning());
    gate.waitForArrival();
    EXPECT_TRUE(mBuilder->isRunning());
    // Must come before waitForFinished: the worker waits at the gate, and the two would otherwise
    // wait for each other forever.
    gate.open();
    mBuilder->waitForFinished();
    EXPECT_FALSE(mBuilder->isRunning());
    EXPECT_EQ(std::vector<std::string>({STARTING, SECTOR_DONE, DETECTED_1}), mHandler.mMessages);
    expectFloorResult();
    mBuilder->waitForFinished();  // an ended build: at once
}

TEST_F(NavMeshBuilderThreads, ChangesAndASecondStartAreRefusedWhileABuildRuns) {
    Gate gate;
    mHandler.mHook = [&gate](std::string const& message) {
        if (message == STARTING) {
            gate.arriveAndWait();
        }
    };
    mBuilder->startNavMeshGeneration(false, 0);
    gate.waitForArrival();

    // A recorded assertion is the failed condition, then its message on a second line.
    std::string const refused = "!isRunning()\nError Message: Modification during navmesh build is not allowed";
    struct Case {
        char const* name;
        std::function<void()> call;
        std::string assertion;
    };
    // Were it accepted, the input would hold two geometries, and the size checks of 1 below would
    // fail.
    VESK::Map::Build::GeometryInfo const extra;
    // The two getters are refused too, since they are the non-const overloads through which input
    // and configuration could be changed. They still return their objects, so the lambdas can
    // check them while the assertion is recorded.
    std::vector<Case> const cases = {
        {"addInputGeometry", [&] { mBuilder->addInputGeometry(extra); }, refused},
        {"clearInputGeometry", [&] { mBuilder->clearInputGeometry(); }, refused},
        {"setBuildProgressHandler", [&] { mBuilder->setBuildProgressHandler(nullptr); }, refused},
        {"setUpdateNavMesh", [&] { mBuilder->setUpdateNavMesh(nullptr); }, refused},
        {"setSectorCache",
         [&] {
             EXPECT_FALSE(mBuilder->setSectorCache(VESK::Common::SharedPtr<VESK::Common::IO::Stream>(
                 new (VESK::Map::Interface::getGlobalAllocator()) VESK::Common::Memory::MemoryStream("cache", 64))));
         },
         refused},
        {"getInputGeometry", [&] { EXPECT_EQ(1u, mBuilder->getInputGeometry().size()); }, refused},
        {"getBuildConfig", [&] { EXPECT_NE(nullptr, mBuilder->getBuildConfig()); }, refused},
        {"a second start", [&] { mBuilder->startNavMeshGeneration(true, 0); },
         "!isRunning()\nError Message: Cannot start two concurrent navmesh builds on the same NavMeshBuilder"},
        {"returnBuildResult", [&] { EXPECT_EQ(nullptr, mBuilder->returnBuildResult()); },
         "!isRunning()\nError Message: The build result cannot be taken while a build is running"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        c.call();
        // Taking the assertion also clears it, so each case is judged by its own call alone.
        EXPECT_EQ(c.assertion, VeskTest::takeSingleAssertion());
    }
    // Through a const reference the const overloads are chosen, which may be used for reading
    // while the build runs.
    NavMeshBuilder const& constBuilder = *mBuilder;
    EXPECT_EQ(1u, constBuilder.getInputGeometry().size());
    EXPECT_EQ(1.0f, constBuilder.getBuildConfig()->mCubeSize);

    gate.open();
    mBuilder->waitForFinished();
    // Nothing was changed: the handler stayed and so did the input.
    EXPECT_EQ(std::vector<std::string>({STARTING, SECTOR_DONE, DETECTED_1}), mHandler.mMessages);
    EXPECT_EQ(1u, mBuilder->getInputGeometry().size());
    expectFloorResult();
}

TEST_F(NavMeshBuilderThreads, DestroyingTheBuilderLetsARunningBuildFinish) {
    Gate gate;
    mHandler.mHook = [&gate](std::string const& message) {
        if (message == STARTING) {
            gate.arriveAndWait();
        }
    };
    mBuilder->startNavMeshGeneration(false, 2);
    gate.waitForArrival();
    // The reset below blocks this thread until the build ends, and the build waits at the gate, so
    // another thread has to open it. The pause makes it likely that the destructor is already
    // waiting by then.
    std::thread opener([&gate] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        gate.open();
    });
    mBuilder.reset();  // joins the worker; the result is deleted with the build
    // The opener uses the gate, a local of this test, and must be done with it before the test
    // returns.
    opener.join();
    // Start, sector and "Detected" make three; a build cancelled at the gate would report only
    // two. Just the number is checked, because with pool threads the last two may come in either
    // order.
    EXPECT_EQ(3u, mHandler.mMessages.size()) << "the build was finished, not cancelled";
}

TEST_F(NavMeshBuilderThreads, CancelFromAnotherThreadLeavesNoResult) {
    for (bool synchronous : {true, false}) {
        SCOPED_TRACE(synchronous ? "synchronous" : "asynchronous");
        Gate gate;
        mHandler.mMessages.clear();
        mHandler.mProgress.clear();
        mHandler.mHook = [&gate](std::string const& message) {
            if (message == STARTING) {
                gate.arriveAndWait();
            }
        };
        std::atomic<bool> cancelling(false);
        if (synchronous) {
            // The build holds this thread: another one cancels, then lets it go on.
            std::thread canceller([&] {
                gate.waitForArrival();
                // The cancel comes before the opening, so the build sees it as soon as it goes on.
                // From another thread, cancelling a synchronous build must not wait for its end,
                // or the gate would never open.
                mBuilder->cancelBuild();
                gate.open();
            });
            mBuilder->startNavMeshGeneration(true, 0);
            canceller.join();
        } else {
            // cancelBuild waits for the build, so the gate opens from elsewhere once it asked.
            mBuilder->startNavMeshGeneration(false, 0);
            gate.waitForArrival();
            std::thread opener([&] {
                while (!cancelling) {
                    std::this_thread::yield();
                }
                // The flag is set just before cancelBuild is called, so it cannot tell that the
                // request was made. The pause gives the call time to make it; with the gate opened
                // earlier, the sector could be finished and SECTOR_DONE reported.
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                gate.open();
            });
            cancelling = true;
            mBuilder->cancelBuild();
            EXPECT_FALSE(mBuilder->isRunning());
            opener.join();
        }
        // SECTOR_DONE is missing because the cancel was there before the sector's work began, yet
        // the closing line still counts the sector as changed.
        EXPECT_EQ(std::vector<std::string>({STARTING, DETECTED_1}), mHandler.mMessages);
        EXPECT_EQ(nullptr, mBuilder->returnBuildResult());
    }
}

TEST_F(NavMeshBuilderThreads, CancelStopsASectorOfManySmallCubesWhileItRuns) {
    // One sector of 2048 x 2048 cubes, all floor: seconds of voxel work, which the cancel
    // must cut short instead of waiting for.
    VESK::Map::Build::NavMeshBuildConfig& config = *mBuilder->getBuildConfig();
    config.mSectorSize = 256.0f;
    config.mCubeSize = 0.125f;
    VeskTest::Scene floor;
    // Ends half a unit, or four cubes of 0.125, short of the sector's side of 256.
    floor.quad(0, 0, 255.5f, 255.5f, 0);
    // The small floor from the fixture has to go first, or both would be built together.
    mBuilder->clearInputGeometry();
    mBuilder->addInputGeometry(VeskTest::geometryOf(floor.vertices, floor.indices, &floor.classifier));
    LogCapture log;
    auto sectorStarted = [&log] {
        // Works on a snapshot because the worker keeps logging meanwhile. Searching backwards from
        // position 0 can match only at the start of the message, so this is a prefix test.
        for (LogCapture::Entry const& entry : log.snapshot()) {
            if (entry.message.rfind("Build sector: 0", 0) == 0) {
                return true;
            }
        }
        return false;
    };

    mBuilder->startNavMeshGeneration(false, 0);
    auto const giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // Ends when the sector has started, when the build is over without it, or after 120 seconds,
    // so a broken build fails at the assertion below instead of hanging the test.
    while (!sectorStarted() && mBuilder->isRunning() && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(sectorStarted());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // into the voxels
    mBuilder->cancelBuild();
    // For an asynchronous build cancelBuild returns only once the build has ended, so the
    // handler's messages can be read below without a lock.
    EXPECT_FALSE(mBuilder->isRunning());
    EXPECT_EQ(nullptr, mBuilder->returnBuildResult());
    // A sector that ran to its end would have said so: the cancel stopped it inside.
    for (std::string const& message : mHandler.mMessages) {
        EXPECT_EQ(std::string::npos, message.find("Finished sector build")) << message;
    }
}

TEST_F(NavMeshBuilderThreads, TheHandlerMayCancelButNotWaitForItsOwnBuild) {
    struct Case {
        char const* name;
        bool synchronous;
        int numThreads;
        std::string cancelAt;  // the message the handler cancels at
        // Left empty where the order is not fixed; then only the number of messages is checked.
        std::vector<std::string> messages;
    };
    // Cancelling at STARTING skips the sector, so two messages remain. Cancelling at SECTOR_DONE
    // comes after the sector's work and all three appear, but the result must be dropped all the
    // same.
    std::vector<Case> const cases = {
        {"synchronous, build thread", true, 0, STARTING, {STARTING, DETECTED_1}},
        {"asynchronous, build thread", false, 0, STARTING, {STARTING, DETECTED_1}},
        {"synchronous, inline sector", true, 0, SECTOR_DONE, {STARTING, SECTOR_DONE, DETECTED_1}},
        {"asynchronous, pool worker", false, 2, SECTOR_DONE, {}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        mHandler.mMessages.clear();
        mHandler.mProgress.clear();
        mHandler.mHook = [this, &c](std::string const& message) {
            if (message == c.cancelAt) {
                // Waiting here would mean the build waiting for itself, so the call must record an
                // assertion and return. The cancel from the same thread is allowed and only makes
                // the request.
                mBuilder->waitForFinished();
                mBuilder->cancelBuild();
            }
        };
        mBuilder->startNavMeshGeneration(c.synchronous, c.numThreads);
        mBuilder->waitForFinished();
        // Exactly one assertion for each build: the hook's wait matches a single message, and
        // neither its cancel nor the wait from the test's thread may add another.
        EXPECT_EQ(std::vector<std::string>({"\nError Message: waitForFinished cannot be called from the build's own "
                                            "threads"}),
                  VeskTest::takeAssertions());
        if (!c.messages.empty()) {
            EXPECT_EQ(c.messages, mHandler.mMessages);
        } else {
            EXPECT_EQ(3u, mHandler.mMessages.size());  // the pool's line and "Detected" in either order
        }
        EXPECT_EQ(nullptr, mBuilder->returnBuildResult());
    }
}

TEST_F(NavMeshBuilderThreads, AHandlerThatThrowsOnTheWorkerFailsTheBuildThere) {
    mHandler.mThrow = true;
    LogCapture log;
    // An exception that leaves a thread's function ends the whole process, so the build must catch
    // it on the worker. The test then sees it only as a log entry and a missing result.
    mBuilder->startNavMeshGeneration(false, 0);
    mBuilder->waitForFinished();
    EXPECT_FALSE(mBuilder->isRunning());
    EXPECT_EQ(std::vector<std::string>({"NavMesh build failed: handler failed"}), log.messages());
    EXPECT_EQ(nullptr, mBuilder->returnBuildResult());
}

/*
 * Checks how ReflectionInterface counts its starts and closes and which datatype manager it offers
 * meanwhile. The first start that brings a manager stores it, further starts add to the count, and
 * the close that brings the count to zero gives the manager up. That state is static and carries
 * over between tests, so each test closes as often as it starts. A probe datatype inside each
 * manager records the moment of its destruction, which shows when the last reference went.
 */
#include "common/reflection/support/testdatatype.h"
#include "support/countingallocator.h"
#include "support/testsupport.h"

#include <vesk/common/reflection/reflectioninterface.h>

#include <gtest/gtest.h>

#include <atomic>

using namespace VESK::Common;
using namespace VESK::Common::Reflection;
using namespace VESK::Common::Reflection::Datatype;
using VeskTest::CountingAllocator;

namespace {

// Compared as a whole: the failed condition comes first, then the message after a line break.
char const* const EXCESS_CLOSE =
    "mInitCount > 0\nError Message: Deinit is called to often for: ReflectionInterface";

// A value type of the tests' own, beside the built-in ones.
struct Probe {};

// A manager on its own counting allocator with one datatype that notes, as it dies,
// whether the interface still offered the manager.
struct ManagerUnderTest {
    // The allocator has to exist before the manager, which is placed in memory taken from it; the
    // declaration order of the members ensures this.
    ManagerUnderTest()
        : allocator(new CountingAllocator(&allocatorsDestroyed)),
          manager(new (allocator) DatatypeManager()) {
        VeskTest::TestDatatype<Probe>* datatype = VeskTest::appendTestDatatype<Probe>(*manager, "Probe");
        // The callback keeps a pointer to this struct, so the struct must not be copied or moved
        // while the manager lives.
        datatype->onDestroy = [this] {
            ended = true;
            managerOfferedWhileEnding = !ReflectionInterface::getDatatypeManager().isNull();
        };
    }

    // Declared ahead of the allocator, which receives its address, so it is built earlier and
    // destroyed later.
    std::atomic<int> allocatorsDestroyed{0};
    SharedPtr<Memory::Allocator> allocator;
    SharedPtr<DatatypeManager> manager;
    bool ended = false;
    // Starts as true so that a callback that did not run cannot pass for one that found the
    // interface empty.
    bool managerOfferedWhileEnding = true;
};

}  // namespace

TEST(ReflectionInterface, CountedStartsKeepTheFirstManagerUntilTheLastClose) {
    ManagerUnderTest first;
    ManagerUnderTest second;
    EXPECT_TRUE(ReflectionInterface::getDatatypeManager().isNull());
    EXPECT_TRUE(ReflectionInterface::getMemoryAllocator().isNull());

    ReflectionInterface::init(first.manager);
    // Raises the count to 2, but its manager is not taken, as the next two checks show.
    ReflectionInterface::init(second.manager);
    EXPECT_EQ(first.manager, ReflectionInterface::getDatatypeManager());
    EXPECT_EQ(first.allocator, ReflectionInterface::getMemoryAllocator());

    first.manager.reset();  // the interface now holds the only reference
    ReflectionInterface::close();
    EXPECT_FALSE(first.ended);
    EXPECT_FALSE(ReflectionInterface::getDatatypeManager().isNull());
    // Takes the count from 1 to 0 and drops the last reference, so the manager dies inside this
    // call.
    ReflectionInterface::close();
    EXPECT_TRUE(first.ended);
    // The interface must stop offering the manager before destroying it; otherwise code run by a
    // dying datatype could fetch a manager that is half gone.
    EXPECT_FALSE(first.managerOfferedWhileEnding);
    EXPECT_TRUE(ReflectionInterface::getDatatypeManager().isNull());
    EXPECT_TRUE(ReflectionInterface::getMemoryAllocator().isNull());

    // A later start takes the manager it is given; one the host still holds survives the close.
    ReflectionInterface::init(second.manager);
    EXPECT_EQ(second.manager, ReflectionInterface::getDatatypeManager());
    ReflectionInterface::close();
    // The struct's own reference keeps this manager alive after the interface let go of it.
    EXPECT_FALSE(second.ended);
    EXPECT_TRUE(VeskTest::takeAssertions().empty());
}

TEST(ReflectionInterface, AnExcessCloseIsReportedAndTheNextStartStillStoresItsManager) {
    ReflectionInterface::close();
    EXPECT_EQ(EXCESS_CLOSE, VeskTest::takeSingleAssertion());
    // Repeated to show that an excess close leaves the count at 0. Had two of them taken it to -2,
    // the start below would reach -1 and its close would be reported as well.
    ReflectionInterface::close();
    EXPECT_EQ(EXCESS_CLOSE, VeskTest::takeSingleAssertion());

    ManagerUnderTest held;
    ReflectionInterface::init(held.manager);
    EXPECT_EQ(held.manager, ReflectionInterface::getDatatypeManager());
    ReflectionInterface::close();
    EXPECT_TRUE(ReflectionInterface::getDatatypeManager().isNull());
    EXPECT_TRUE(VeskTest::takeAssertions().empty());
}

TEST(ReflectionInterface, AStartWithoutManagerCountsAndALaterStartStoresOne) {
    // The missing manager is reported, yet the start counts, so it needs a close of its own.
    ReflectionInterface::init(SharedPtr<DatatypeManager>());
    EXPECT_EQ("!manager.isNull()\nError Message: ReflectionInterface::init needs a datatype manager",
              VeskTest::takeSingleAssertion());
    EXPECT_TRUE(ReflectionInterface::getDatatypeManager().isNull());
    EXPECT_TRUE(ReflectionInterface::getMemoryAllocator().isNull());

    ManagerUnderTest held;
    ReflectionInterface::init(held.manager);
    // The count is now 2, and the manager was stored although this was not the first start: what
    // matters is that none was held.
    EXPECT_EQ(held.manager, ReflectionInterface::getDatatypeManager());
    ReflectionInterface::close();
    // One start is still open, so the manager stays.
    EXPECT_FALSE(ReflectionInterface::getDatatypeManager().isNull());
    // Leaves the interface as sole owner, so that the last close is what ends the manager.
    held.manager.reset();
    ReflectionInterface::close();
    EXPECT_TRUE(held.ended);
    EXPECT_TRUE(ReflectionInterface::getDatatypeManager().isNull());
    EXPECT_TRUE(VeskTest::takeAssertions().empty());
}

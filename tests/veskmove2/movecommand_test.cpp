/*
 * Checks how movement commands are constructed, cloned, allocated and deleted. A table pairs a
 * factory for a command with the text that shape makes of it; the constructor test compares these
 * texts, and the clone test uses the same factories to compare a command's text with that of its
 * clone. Cloning needs the started library, so that test has its own fixture, while the last test
 * relies on the library not being started and gets null back.
 */
#include "support/countingallocator.h"
#include "support/testsupport.h"
#include "veskmove2/support/movementtest.h"

#include <vesk/veskmove2/movecommandentityid.h>
#include <vesk/veskmove2/movecommandevade.h>
#include <vesk/veskmove2/movecommandfollow.h>
#include <vesk/veskmove2/movecommandidle.h>
#include <vesk/veskmove2/movecommandintercept.h>
#include <vesk/veskmove2/movecommandposition.h>
#include <vesk/veskmove2/movecommandpursue.h>
#include <vesk/veskmove2/movecommandturn.h>
#include <vesk/veskmove2/movecommandwait.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <iomanip>
#include <memory>
#include <sstream>
#include <string>
#include <typeinfo>

using namespace VESK::VeskMove2;
using VESK::Common::SharedPtr;
using VESK::Common::Math::Vec2;
using VESK::Common::Math::Vec3;

namespace {

// Every field of a command, its own ones after the base ones.
std::string shape(MoveCommand const& command) {
    // Nine significant digits are enough to tell any two floats apart, so equal texts mean equal
    // values; FLT_MAX prints as 3.40282347e+38. The dynamic_cast chain picks the extra fields. A
    // class matching no branch, such as idle, shows the base fields alone, so a new command class
    // with fields of its own needs a branch here.
    std::ostringstream out;
    out << std::setprecision(9) << "type " << command.mType << " entity " << command.mEntityID << " speed "
        << command.mSpeed << " repeat " << command.mRepeat;
    if (auto position = dynamic_cast<MoveCommandPosition const*>(&command)) {
        Vec3<float> const& p = position->mPosition;
        out << " position (" << p.mX << ", " << p.mY << ", " << p.mZ << ", " << p.mW << ") eps " << position->mEps;
    } else if (auto target = dynamic_cast<MoveCommandTarget const*>(&command)) {
        // Follow, pursue, evade and intercept share this base and so this branch.
        out << " target " << target->mTargetID << " eps " << target->mEps;
    } else if (auto other = dynamic_cast<MoveCommandEntityID const*>(&command)) {
        out << " target " << other->mTargetID << " vector (" << other->mVector.mX << ", " << other->mVector.mY
            << ") scalar " << other->mScalar;
    } else if (auto wait = dynamic_cast<MoveCommandWait const*>(&command)) {
        out << " time " << wait->mTime;
    } else if (auto turn = dynamic_cast<MoveCommandTurn const*>(&command)) {
        out << " point (" << turn->mTargetPosition.mX << ", " << turn->mTargetPosition.mY << ")";
    }
    return out.str();
}

struct Case {
    char const* made;
    // Returns a command made with plain new, which the caller must delete; the tests put it in a
    // unique_ptr.
    std::function<MoveCommand*()> make;
    // The type is written as its number, so renumbering the command types breaks these texts. The
    // defaults differ by class: idle starts with entity 0 and the others with -1, and evade and
    // intercept have the largest float as eps where position, follow and pursue have -1.
    char const* shape;
};

// Default constructions and the argument orders of every command class.
Case const CASES[] = {
    {"Idle()", [] { return new MoveCommandIdle(); }, "type 2 entity 0 speed 1 repeat 0"},
    {"Idle(4)", [] { return new MoveCommandIdle(4); }, "type 2 entity 4 speed 1 repeat 0"},
    {"Position()", [] { return new MoveCommandPosition(); },
     "type 1 entity -1 speed 1 repeat 0 position (0, 0, 0, 0) eps -1"},
    {"Position(p, 4, 0.5)", [] { return new MoveCommandPosition(Vec3<float>(1, 2, 3), 4, 0.5f); },
     "type 1 entity 4 speed 1 repeat 0 position (1, 2, 3, 0) eps 0.5"},
    {"Follow()", [] { return new MoveCommandFollow(); }, "type 3 entity -1 speed 1 repeat 0 target -1 eps -1"},
    {"Follow(4, 5, 0.5)", [] { return new MoveCommandFollow(4, 5, 0.5f); },
     "type 3 entity 4 speed 1 repeat 0 target 5 eps 0.5"},
    {"Pursue()", [] { return new MoveCommandPursue(); }, "type 4 entity -1 speed 1 repeat 0 target -1 eps -1"},
    {"Pursue(4, 5, 0.5)", [] { return new MoveCommandPursue(4, 5, 0.5f); },
     "type 4 entity 4 speed 1 repeat 0 target 5 eps 0.5"},
    {"Evade()", [] { return new MoveCommandEvade(); },
     "type 5 entity -1 speed 1 repeat 0 target -1 eps 3.40282347e+38"},
    {"Evade(4, 5, 0.5)", [] { return new MoveCommandEvade(4, 5, 0.5f); },
     "type 5 entity 4 speed 1 repeat 0 target 5 eps 0.5"},
    {"EntityID()", [] { return new MoveCommandEntityID(); },
     "type 6 entity -1 speed 1 repeat 0 target -1 vector (0, 0) scalar 0"},
    {"EntityID(4, 5, v, 3)", [] { return new MoveCommandEntityID(4, 5, Vec2<float>(1, 2), 3.0f); },
     "type 6 entity 4 speed 1 repeat 0 target 5 vector (1, 2) scalar 3"},
    {"Wait()", [] { return new MoveCommandWait(); }, "type 7 entity -1 speed 1 repeat 0 time 0"},
    {"Wait(500, 4)", [] { return new MoveCommandWait(500, 4); }, "type 7 entity 4 speed 1 repeat 0 time 500"},
    {"Intercept()", [] { return new MoveCommandIntercept(); },
     "type 8 entity -1 speed 1 repeat 0 target -1 eps 3.40282347e+38"},
    {"Intercept(4, 5, 0.5)", [] { return new MoveCommandIntercept(4, 5, 0.5f); },
     "type 8 entity 4 speed 1 repeat 0 target 5 eps 0.5"},
    {"Turn()", [] { return new MoveCommandTurn(); }, "type 9 entity -1 speed 1 repeat 0 point (0, 0)"},
};

struct MoveCommandClones : VeskTest::StartedMovementLibrary {};

}  // namespace

TEST(MoveCommand, ConstructorsSetTheirDefaultsAndTakeTheirArgumentsInOrder) {
    for (Case const& c : CASES) {
        SCOPED_TRACE(c.made);
        std::unique_ptr<MoveCommand> command(c.make());
        EXPECT_EQ(c.shape, shape(*command));
    }
}

TEST_F(MoveCommandClones, AreOfTheSameClassEqualAndIndependent) {
    for (Case const& c : CASES) {
        SCOPED_TRACE(c.made);
        std::unique_ptr<MoveCommand> source(c.make());
        // Neither value is a default, so a clone that was merely constructed anew would show in
        // the text.
        source->mSpeed = 0.25f;
        source->mRepeat = true;
        std::string const before = shape(*source);

        std::unique_ptr<MoveCommand> copy(source->clone());
        ASSERT_NE(nullptr, copy);
        EXPECT_EQ(typeid(*source), typeid(*copy));
        EXPECT_EQ(before, shape(*copy));
        copy->mEntityID = 99;
        copy->mSpeed = 2.0f;
        EXPECT_EQ(before, shape(*source));

        // A clone of a clone, deleted by whoever holds it.
        std::unique_ptr<MoveCommand> again(copy->clone());
        // The first clone now has entity 99 and speed 2, so the second must carry those current
        // values, not the ones of the source.
        EXPECT_EQ(shape(*copy), shape(*again));
    }
}

TEST(MoveCommand, DeleteReturnsTheMemoryWhereItCameFrom) {
    std::atomic<int> destroyed(0);
    // This raw pointer is valid only as long as a SharedPtr or a command holds the allocator.
    // After the delete below it may no longer be used, which is why the destruction is counted in
    // an atomic outside it.
    VeskTest::CountingAllocator* counting = new VeskTest::CountingAllocator(&destroyed);
    SharedPtr<VESK::Common::Memory::Allocator> allocator(counting);

    MoveCommand* wait = new (allocator) MoveCommandWait(500, 4);
    ASSERT_NE(nullptr, wait);
    EXPECT_EQ(1u, counting->liveBlocks());
    allocator.reset();  // the command keeps its allocator alive
    EXPECT_EQ(0, destroyed.load());
    EXPECT_EQ("type 7 entity 4 speed 1 repeat 0 time 500", shape(*wait));
    // The command held the last reference, so deleting it through the base class also ends the
    // allocator.
    delete wait;
    EXPECT_EQ(1, destroyed.load());

    VeskTest::CountingAllocator* full = new VeskTest::CountingAllocator();
    SharedPtr<VESK::Common::Memory::Allocator> fullAllocator(full);
    // When the allocation gives null, new skips the constructor and yields null. An empty
    // allocator pointer has the same result, and no block stays behind.
    full->mFailNext = true;
    EXPECT_EQ(nullptr, new (fullAllocator) MoveCommandIdle(1));
    EXPECT_EQ(nullptr, new (SharedPtr<VESK::Common::Memory::Allocator>()) MoveCommandIdle(1));
    EXPECT_EQ(0u, full->liveBlocks());
}

TEST(MoveCommand, CloneWithoutTheLibraryAssertsAndAnswersNull) {
    // On the stack, so constructing it needs no allocator; it is clone that raises the assertion
    // and returns null.
    MoveCommandIdle idle(3);
    EXPECT_EQ(nullptr, idle.clone());
    EXPECT_EQ("ResourceInterface::getInstance() != NULL\nError Message: Make a call to "
              "VESK::VeskMove2::Interface::initLibrary(...) first !",
              VeskTest::takeSingleAssertion());
}

/*
 * Exercises the entity registry of a movement core on a small hand-made mesh: records found by ID,
 * the one-entry lookup cache, type descriptions asked from the host, and line and whisker traces.
 * A test registers entities through the support helper, scripts the host by setting fields of
 * `callback`, and then reads return values, the registry's own members and the log of host calls.
 * The log grows with each host call, so a test clears it before a step whose calls it wants to
 * count. Failures show up in two forms: exceptions, caught by thrownMessage, and assertion texts,
 * fetched afterwards.
 */
#include "support/kitexception.h"
#include "support/testsupport.h"
#include "veskmove2/support/movementtest.h"

#include <vesk/common/exceptions/argumentexception.h>
#include <vesk/map/path/characterconfig.h>
#include <vesk/map/path/compiledsearchconfig.h>
#include <vesk/map/path/searchconfig.h>
#include <vesk/veskmove2/actuator/actuator.h>
#include <vesk/veskmove2/commandmanager.h>
#include <vesk/veskmove2/entityinfo.h>
#include <vesk/veskmove2/entitymanager.h>
#include <vesk/veskmove2/geom/geomcircle.h>
#include <vesk/veskmove2/geom/geomdatawhiskersinversedirection.h>
#include <vesk/veskmove2/movebehaviour/movebehaviourwait.h>
#include <vesk/veskmove2/movecommandwait.h>
#include <vesk/veskmove2/movement.h>
#include <vesk/veskmove2/typeinfo.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using VESK::Common::Exceptions::ArgumentException;
using VESK::Common::Math::Vec2;
using VESK::Common::Math::Vec3;
using VESK::Map::GlobalNodeID;
using VESK::Map::Path::CharacterConfig;
using VESK::Map::Path::CompiledSearchConfigPtr;
using VESK::Map::Path::SearchConfig;
using VESK::VeskMove2::EntityInfo;
using VESK::VeskMove2::GeomCircle;
using VESK::VeskMove2::MoveBehaviourWait;
using VESK::VeskMove2::MoveCommand;
using VESK::VeskMove2::MoveCommandWait;
using VESK::VeskMove2::TypeInfo;
using VeskTest::SmallMesh;
using VeskTest::thrownMessage;

namespace {

Vec3<float> const IN_A(2.5f, 2.5f, 0.0f);

// Takes the registry, the host callback, the movement core and the mesh from its base and adds two
// helpers that the tests share.
struct EntityRegistry : VeskTest::MovementOnSmallMesh {
    // Returns the IDs in the map's own iteration order, so a comparison with the result checks
    // order as well as content. On the way it checks that each key agrees with the ID stored in
    // the record. It uses EXPECT because the ASSERT macros return from the function without a
    // value and need one that returns void.
    std::vector<int> ids() {
        std::vector<int> result;
        for (auto const& entry : *entities) {
            EXPECT_EQ(entry.first, entry.second->mEntityID);
            result.push_back(entry.first);
        }
        return result;
    }

    // A search configuration of one character of the small mesh, mud costing three times.
    CompiledSearchConfigPtr configOf(char const* character) {
        SearchConfig config;
        CharacterConfig walker(character);
        // This factor is behind the 15.0 in the trace costs below: five units of mud at three
        // each.
        walker.setSurfaceCostFactor("mud", 3.0f);
        config.addCharacter(walker);
        // Compiled against the fixture's mesh, so the result is meant for traces on that mesh.
        return config.compile(mesh.container);
    }
};

}  // namespace

TEST_F(EntityRegistry, RegistersRecordsUnderTheirIDsInAscendingOrder) {
    // The IDs arrive as 5, 1, 3, so the ascending result of ids() cannot come from the order of
    // registration.
    EntityInfo* five = VeskTest::registerEntity(5, 50);
    VeskTest::registerEntity(1, 10);
    EntityInfo* three = VeskTest::registerEntity(3, 30);
    EXPECT_EQ((std::vector<int>{1, 3, 5}), ids());
    EXPECT_EQ(5, five->mEntityID);
    EXPECT_EQ(50, five->mTypeID);
    EXPECT_FALSE(five->mIsLeader);
    EXPECT_EQ(entities->getAllocator(), five->getAllocator());

    // Registering an ID again replaces its record; the cache does not keep the old one.
    EXPECT_EQ(three, entities->getEntity(3));
    // The lookup just before put record 3 into the cache. If replacing the record left the cached
    // pair alone, the next getEntity(3) would return the old pointer. The new type ID, 31, tells
    // the records apart even if they share an address.
    EntityInfo* again = VeskTest::registerEntity(3, 31);
    EXPECT_EQ(again, entities->getEntity(3));
    EXPECT_EQ(31, again->mTypeID);
    EXPECT_EQ((std::vector<int>{1, 3, 5}), ids());
}

TEST_F(EntityRegistry, LookupsGoThroughTheOneEntryCache) {
    EntityInfo* one = VeskTest::registerEntity(1, 0);
    EntityInfo* two = VeskTest::registerEntity(2, 0);
    // Binding its idle actuator looked the last record up.
    EXPECT_EQ(2, entities->mCachedID);

    // Record 2 is cached at this point, so this lookup has to search the map and then displaces
    // it.
    EXPECT_EQ(one, entities->getEntity(1));
    EXPECT_EQ(1, entities->mCachedID);
    EXPECT_EQ(one, entities->mCachedEntity);
    // The second lookup of the same ID does not search: it finds the record even with the
    // map entry taken away.
    entities->mEntities.erase(1);
    EXPECT_EQ(one, entities->getEntity(1));
    // The entry goes back because the next lookup replaces the cached pair. Without it the
    // registry would then have no reference left to this record.
    entities->mEntities[1] = one;

    // A found ID replaces the cached pair; a miss leaves it.
    EXPECT_EQ(two, entities->getEntity(2));
    // An unknown ID gives a null pointer here, while requireEntity below throws for the same ID.
    EXPECT_EQ(nullptr, entities->getEntity(99));
    EXPECT_EQ(2, entities->mCachedID);
    EXPECT_EQ(two, entities->mCachedEntity);

    EXPECT_EQ(two, entities->requireEntity(2));
    // A negative ID takes the same path as an unused one; the message carries the number as it was
    // passed.
    EXPECT_EQ("entityID: Can't find entity 99", thrownMessage<ArgumentException>([&] { entities->requireEntity(99); }));
    EXPECT_EQ("entityID: Can't find entity -7", thrownMessage<ArgumentException>([&] { entities->requireEntity(-7); }));
}

TEST_F(EntityRegistry, KeepsTheNodeEachEntityWasLastFoundOn) {
    VeskTest::registerEntity(1, 0);
    // A new record starts without a valid node until something sets one.
    EXPECT_FALSE(entities->getEntityNodeID(1).isValid());
    entities->setEntityNodeID(1, SmallMesh::C.id());
    EXPECT_EQ(SmallMesh::C.id(), static_cast<uint32_t>(entities->getEntityNodeID(1)));

    // Reading and writing the node both go through a record that must exist: neither call creates
    // one for an unknown ID.
    EXPECT_EQ("entityID: Can't find entity 2", thrownMessage<ArgumentException>([&] { entities->getEntityNodeID(2); }));
    EXPECT_EQ("entityID: Can't find entity 2",
              thrownMessage<ArgumentException>([&] { entities->setEntityNodeID(2, SmallMesh::C.id()); }));
}

TEST_F(EntityRegistry, PositionAndDirectionComeFromTheHostAtGroundHeight) {
    VeskTest::registerEntity(1, 0);
    // Heights show what happens to z: 0.8 above A becomes A's ground at 0.0, 0.9 above D becomes
    // D's ground at 0.5, and off the mesh, where there is no ground to find, 4.0 stays as the host
    // gave it.
    callback->positions = {{1, Vec3<float>(2.5f, 2.5f, 0.8f)},       // above A
                           {42, Vec3<float>(17.5f, 2.5f, 0.9f)},     // above D, not registered
                           {43, Vec3<float>(30.0f, 30.0f, 4.0f)}};  // off the mesh
    // Entity 43 has no rotation here; its case expects angle 0, which is direction (1, 0).
    callback->rotations = {{1, 1.5707964f}, {42, 3.1415927f}};
    struct Case {
        int id;
        Vec3<float> position;
        float rotation;
    };
    // Entities 42 and 43 have no record, yet the call succeeds for them: it depends on the host's
    // answers and not on registration.
    Case const cases[] = {
        {1, Vec3<float>(2.5f, 2.5f, 0.0f), 1.5707964f},
        {42, Vec3<float>(17.5f, 2.5f, 0.5f), 3.1415927f},
        {43, Vec3<float>(30.0f, 30.0f, 4.0f), 0.0f},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.id);
        // Each case expects exactly two host calls, position before rotation, so the calls of the
        // previous case must go.
        callback->calls.clear();
        Vec3<float> position;
        Vec2<float> direction;
        EXPECT_TRUE(entities->getEntityPositionAndDirection(c.id, position, direction));
        EXPECT_EQ(c.position, position);
        // Computed from the same float angle because the cosine of 1.5707964f is a tiny number,
        // not exactly 0; comparing with a literal (0, 1) would fail.
        EXPECT_EQ(Vec2<float>(std::cos(c.rotation), std::sin(c.rotation)), direction);
        std::string const id = std::to_string(c.id);
        EXPECT_EQ((std::vector<std::string>{"getEntityPosition " + id, "getEntityRotation " + id}), callback->calls);
    }
}

TEST_F(EntityRegistry, TraceLineWalksTheMeshInTheLimitsOfTheConfiguration) {
    VeskTest::registerEntity(1, 0);
    CompiledSearchConfigPtr const child = configOf("child");  // clearance 1.0
    CompiledSearchConfigPtr const adult = configOf("adult");  // clearance 2.0: B is too low
    Vec3<float> const offMesh(30.0f, 30.0f, 0.0f);
    struct Case {
        char const* name;
        Vec3<float> from;
        Vec3<float> to;
        CompiledSearchConfigPtr config;
        bool reached;
        float cost;
    };
    // The cost counts the way up to the point where the trace ends, also when the target is not
    // reached. For "off the mesh" that is 2.5 in A, 5 of mud in B at three each and 5 in C, which
    // ends at x = 15. "under too low a clearance" and "onto the island" both stop at A's border,
    // 2.5 from the start.
    Case const cases[] = {
        // No horizontal extent: no trace, so even a point off the mesh is reached.
        {"to itself", offMesh, offMesh, child, true, 0.0f},
        {"along the up axis", IN_A, Vec3<float>(2.5f, 2.5f, 5.0f), child, true, 0.0f},
        {"straight up off the mesh", offMesh, Vec3<float>(30.0f, 30.0f, 9.0f), CompiledSearchConfigPtr(), true, 0.0f},
        // 2.5 in A, 5 in B (mud), 2.5 in C.
        {"across the sector border", IN_A, Vec3<float>(12.5f, 2.5f, 0.0f), child, true, 2.5f + 15.0f + 2.5f},
        {"under too low a clearance", IN_A, Vec3<float>(12.5f, 2.5f, 0.0f), adult, false, 2.5f},
        {"onto the island", IN_A, Vec3<float>(2.5f, 8.0f, 0.0f), child, false, 2.5f},
        {"off the mesh", IN_A, Vec3<float>(25.0f, 2.5f, 0.0f), child, false, 2.5f + 15.0f + 5.0f},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts at -1 so that an expected 0 proves the call wrote the cost.
        float cost = -1.0f;
        EXPECT_EQ(c.reached, entities->traceLine(cost, 1, c.from, c.to, c.config));
        // Exact comparison works because the expected costs are sums of halves, which a float
        // holds without rounding.
        EXPECT_EQ(c.cost, cost);
    }
}

TEST_F(EntityRegistry, TraceLineNeedsTheRecordAndAConfiguration) {
    float cost = -1.0f;
    // From and to are the same point, which would count as reached, but the record is looked up
    // first. The exception leaves before the cost is written, so it is still -1 below.
    EXPECT_EQ("entityID: Can't find entity 1",
              thrownMessage<ArgumentException>([&] { entities->traceLine(cost, 1, IN_A, IN_A, configOf("child")); }));
    EXPECT_EQ(-1.0f, cost);

    VeskTest::registerEntity(1, 0);
    // The target differs in x on purpose: a trace without horizontal extent succeeds even with a
    // null configuration, as the previous test shows. Here the call asserts, returns false and
    // sets the cost to 0.
    EXPECT_FALSE(entities->traceLine(cost, 1, IN_A, Vec3<float>(4.0f, 2.5f, 0.0f), CompiledSearchConfigPtr()));
    EXPECT_EQ("!config.isNull()\nError Message: A line trace needs a search configuration",
              VeskTest::takeSingleAssertion());
    EXPECT_EQ(0.0f, cost);
}

TEST_F(EntityRegistry, ATypeTheConfigurationLacksIsDescribedByItsFirstEntity) {
    EntityInfo* first = VeskTest::registerEntity(1, 7);
    EntityInfo* second = VeskTest::registerEntity(2, 7);
    // Two registrations of type 7 produce one round of questions, all about entity 1. The second
    // finds the type already described.
    EXPECT_EQ((std::vector<std::string>{"getEntityHardSize 1", "getEntitySoftSize 1", "getEntityPriority 1",
                                        "getEntityMaxSpeed 1", "getEntityMaxRotationSpeed 1",
                                        "getEntityMaxAcceleration 1", "getEntityMaxBreak 1"}),
              callback->calls);
    TypeInfo* type = first->mTypeInfo;
    ASSERT_NE(nullptr, type);
    EXPECT_EQ(type, second->mTypeInfo);
    EXPECT_EQ(type, entities->mTypes[7]);
    EXPECT_EQ(7, type->mTypeID);
    // The host's shapes are cloned: the host keeps its own.
    ASSERT_NE(nullptr, type->mHardSize);
    EXPECT_NE(callback->hardSize, type->mHardSize);
    EXPECT_EQ(0.5f, type->mHardSize->getRadius());
    EXPECT_EQ(1.0f, type->mSoftSize->getRadius());
    EXPECT_EQ(1, type->mPriority);
    EXPECT_EQ(2.0f, type->mMaxSpeed);
    EXPECT_EQ(3.0f, type->mMaxRotationSpeed);
    EXPECT_EQ(1.0f, type->mMaxAcceleration);
    EXPECT_EQ(4.0f, type->mMaxBreak);
    EXPECT_EQ(TypeInfo::MOVE_TYPE_GROUND, type->mMoveType);

    // A type the registry holds asks nothing.
    callback->calls.clear();
    // Entity 3 is not registered. Its ID would matter just for asking the host, and a known type
    // needs no asking.
    EXPECT_EQ(type, entities->getTypeInfo(3, 7));
    EXPECT_TRUE(callback->calls.empty());
}

TEST_F(EntityRegistry, AHostWithoutShapesGivesTheTypeShapesOfRadiusZero) {
    callback->hardSize = nullptr;
    callback->softSize = nullptr;
    // No entity 4 is registered either, but type 7 is new here, so the host is asked about 4.
    TypeInfo* type = entities->getTypeInfo(4, 7);
    // One report per missing shape; the call goes on after each and still returns a complete type.
    EXPECT_EQ((std::vector<std::string>{
                  "hardSize != NULL\nError Message: host returned no shape for entity 4",
                  "softSize != NULL\nError Message: host returned no shape for entity 4"}),
              VeskTest::takeAssertions());
    // Both pointers stay non-null, so code that reads a type's radii needs no check of its own.
    for (VESK::VeskMove2::Geom* size : {type->mHardSize, type->mSoftSize}) {
        ASSERT_NE(nullptr, size);
        EXPECT_EQ(VESK::VeskMove2::Geom::CIRCLE, size->getType());
        EXPECT_EQ(0.0f, size->getRadius());
    }
}

TEST_F(EntityRegistry, RemovingAnEntityDeletesItsRecordAndForgetsTheCache) {
    VeskTest::mapCommand<MoveBehaviourWait>(0, MoveCommand::WAIT);
    EntityInfo* one = VeskTest::registerEntity(1, 0);
    VeskTest::registerEntity(2, 0);
    // The command is a temporary that dies with the statement, so the queue is given a clone.
    one->queueCommandBack(MoveCommandWait(500, 1).clone());
    one->queueCommandBack(MoveCommandWait(100, 1).clone());
    // Puts record 1 into the cache, so that the removal has something to forget. `one` must not be
    // used after removeEntity.
    EXPECT_EQ(one, entities->getEntity(1));
    callback->calls.clear();

    entities->removeEntity(1);  // commands and actuators go with it, without a report
    EXPECT_TRUE(callback->calls.empty());
    // With the cached pair left in place this lookup would return the deleted record. A cached ID
    // of -1 stands for an empty cache.
    EXPECT_EQ(nullptr, entities->getEntity(1));
    EXPECT_EQ(-1, entities->mCachedID);
    EXPECT_EQ(1u, entities->mEntities.size());
    EXPECT_EQ("entityID: Entity 1 not registered",
              thrownMessage<ArgumentException>([&] { entities->removeEntity(1); }));
}

TEST_F(EntityRegistry, SwitchingMovementControlCountsRealChangesAndRestartsTheActuator) {
    VeskTest::mapCommand<MoveBehaviourWait>(0, MoveCommand::WAIT);
    EntityInfo* entity = VeskTest::registerEntity(1, 0);
    // The wait's end is taken from this clock: 1000 + 500 = 1500.
    movement->setStepClock(1000, 0.1f);
    entity->queueCommandBack(MoveCommandWait(500, 1).clone());
    // Reads through the entity on every call, so it follows whichever actuator is current after a
    // restart. The cast holds because WAIT was mapped to MoveBehaviourWait above.
    auto waitEnd = [&] { return static_cast<MoveBehaviourWait*>(entity->mCurrentActuator->mBehaviours[0])->mEndTime; };
    EXPECT_EQ(1500, waitEnd());

    entities->switchMovementControl(1, false);
    // The repeated call changes nothing: the count is 1, not 2.
    entities->switchMovementControl(1, false);
    EXPECT_FALSE(entity->mUnderControl);
    EXPECT_EQ(1, entities->mUncontrolledCount);

    movement->setStepClock(2000, 0.1f);
    // Getting control back starts the wait from the beginning at the new clock: 2000 + 500 = 2500,
    // not what was left of the first 500.
    entities->switchMovementControl(1, true);
    EXPECT_TRUE(entity->mUnderControl);
    EXPECT_EQ(0, entities->mUncontrolledCount);
    EXPECT_EQ(2500, waitEnd());
    // Already under control, so the count stays at 0 and does not drop to -1.
    entities->switchMovementControl(1, true);
    EXPECT_EQ(0, entities->mUncontrolledCount);

    EXPECT_EQ("entityID: Can't find entity 9",
              thrownMessage<ArgumentException>([&] { entities->switchMovementControl(9, false); }));
}

TEST_F(EntityRegistry, TraceWhiskersRecordsWhereEachWhiskerStopsShort) {
    EntityInfo* entity = VeskTest::registerEntity(1, 0);
    entity->mSearchConfig = configOf("child");
    // Registration leaves the node invalid, so the test sets the one that IN_A lies on.
    entities->setEntityNodeID(1, SmallMesh::A.id());
    // Sixteen whiskers of length 4 from the middle of A: +x reaches into B, the others
    // along the axes stop at A's open borders (the island does not touch A).
    VESK::VeskMove2::GeomDataWhiskersInverseDirection<float> whiskers(IN_A, 4.0f, entity->mMotionSlice, 2);
    entities->traceWhiskers(1, &whiskers);
    EXPECT_FALSE(whiskers.isWhiskerHit(0));
    // Sixteen whiskers stand 22.5 degrees apart, so 4, 8 and 12 point along +y, -x and -y. The
    // centre is 2.5 from each of these borders and the whiskers are 4 long, so they stop at 2.5;
    // whisker 0 ends at x = 6.5, inside B.
    for (int whisker : {4, 8, 12}) {
        SCOPED_TRACE(whisker);
        EXPECT_TRUE(whiskers.isWhiskerHit(static_cast<unsigned char>(whisker)));
        EXPECT_NEAR(2.5f, *whiskers.getWhiskerData(static_cast<unsigned char>(whisker)), 1e-5f);
    }

    entities->traceWhiskers(1, nullptr);  // nothing to probe
    EXPECT_EQ("entityID: Can't find entity 2",
              thrownMessage<ArgumentException>([&] { entities->traceWhiskers(2, &whiskers); }));
    // The configuration comes from the record, not from an argument. Without it the call makes one
    // report in all, not one for each whisker.
    entity->mSearchConfig = CompiledSearchConfigPtr();
    entities->traceWhiskers(1, &whiskers);
    EXPECT_EQ("!config.isNull()\nError Message: A line trace needs a search configuration",
              VeskTest::takeSingleAssertion());
}

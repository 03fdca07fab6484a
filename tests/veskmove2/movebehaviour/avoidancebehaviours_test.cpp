#include "support/kitexception.h"
#include "support/testsupport.h"
#include "veskmove2/support/courtyard.h"
#include "veskmove2/support/xmldocument.h"

#include <vesk/common/container/vector.h>
#include <vesk/common/exceptions/argumentexception.h>
#include <vesk/common/library.h>
#include <vesk/veskmove2/entityinfo.h>
#include <vesk/veskmove2/entitymanager.h>
#include <vesk/veskmove2/formation/formationcircle.h>
#include <vesk/veskmove2/geom/geomdatawhiskersinversedirection.h>
#include <vesk/veskmove2/geom/geomwhiskersinversedirection.h>
#include <vesk/veskmove2/inversemotionslice.h>
#include <vesk/veskmove2/leaderinfo.h>
#include <vesk/veskmove2/movebehaviour/movebehaviourinverseavoidblockedland.h>
#include <vesk/veskmove2/movebehaviour/movebehaviourinverseavoidblockedlandformation.h>
#include <vesk/veskmove2/movebehaviour/movebehaviourinverseavoidentity.h>
#include <vesk/veskmove2/movebehaviour/movebehaviourinversefollowpath.h>
#include <vesk/veskmove2/movecommandidle.h>
#include <vesk/veskmove2/movecommandposition.h>
#include <vesk/veskmove2/moveidreport.h>
#include <vesk/veskmove2/movement.h>
#include <vesk/veskmove2/slicetodirectiondefault.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using VESK::Common::Exceptions::ArgumentException;
using VESK::Common::Math::Vec2;
using VESK::Common::Math::Vec3;
using namespace VESK::VeskMove2;
using VeskTest::newBehaviour;
using VeskTest::takeSingleAssertion;
using VeskTest::thrownMessage;

namespace {

float const PI = 3.1415927f;
std::string const FREE = "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0";

struct Avoidance : VeskTest::MovementOnCourtyard {
    // Registers `entityID` of a type `typeID` whose hard and soft sizes are circles of the
    // given radii.
    EntityInfo* registerSized(int entityID, int typeID, float hard, float soft) {
        callback->hardCircle.setRadius(hard);
        callback->softCircle.setRadius(soft);
        return VeskTest::registerEntity(entityID, typeID);
    }

    // The slice of `entity` turned to the heading `angle` (so that cell k points at angle
    // + k π/8) with every cell free.
    static InverseMotionSlice& freshSlice(EntityInfo* entity, float angle) {
        entity->mMotionSlice->realign(Vec2<float>(std::cos(angle), std::sin(angle)));
        VeskTest::clearSlice(*entity->mMotionSlice);
        return *entity->mMotionSlice;
    }
};

}  // namespace

TEST_F(Avoidance, AWallCloseBySideBlocksThatWholeSideOrOnlyItsCellAheadOrBehind) {
    struct Case {
        char const* name;
        float heading;
        char const* cells;
    };
    // The outer wall runs 0.4 above (4, 9.6); hard radius 0.42, soft 1.5, whiskers of 2. A
    // whisker at angle θ to the wall hits it at 0.4 / sin θ.
    for (Case const& c : {Case{"whisker 3 faces the wall", PI / 8, "# # # # # # # # # 0 0 0 0 0 0 0"},
                          Case{"whisker 0 faces the wall", PI / 2, "# 8 7 5 0 0 0 0 0 0 0 0 0 5 7 8"}}) {
        SCOPED_TRACE(c.name);
        EntityInfo* entity = registerSized(1, 0, 0.42f, 1.5f);
        place(1, 4, 9.6f);
        auto avoid = newBehaviour<MoveBehaviourInverseAvoidBlockedLand>();
        avoid->mSensorSize = 2.0f;
        avoid->init(MoveCommandIdle(1));
        InverseMotionSlice& slice = freshSlice(entity, c.heading);
        EXPECT_TRUE(avoid->rateSlice());
        EXPECT_EQ(c.cells, VeskTest::sliceCells(slice));
    }
}

TEST_F(Avoidance, AWallWhoseSideWasClosedStaysOnThatSideWhileItIsClose) {
    // The outer wall 0.4 above (4, 9.6), hard radius 0.42: heading π/8 it lies on the left,
    // and the left side closes (cells 0 to 8). Turned right to -π/4 the wall lies abeam
    // behind on the left (cell 6): the way ahead is open again, and the ways that would pass
    // the wall on the right (cells 6 to 14, half a turn on from its direction) are closed.
    // Moved away beyond the hard radius, the wall is forgotten.
    EntityInfo* entity = registerSized(1, 0, 0.42f, 1.5f);
    place(1, 4, 9.6f);
    auto avoid = newBehaviour<MoveBehaviourInverseAvoidBlockedLand>();
    avoid->mSensorSize = 2.0f;
    avoid->init(MoveCommandIdle(1));
    InverseMotionSlice* slice = &freshSlice(entity, PI / 8);
    EXPECT_TRUE(avoid->rateSlice());
    EXPECT_EQ("# # # # # # # # # 0 0 0 0 0 0 0", VeskTest::sliceCells(*slice));
    EXPECT_EQ(1, avoid->mHeldSide);
    slice = &freshSlice(entity, -PI / 4);
    EXPECT_TRUE(avoid->rateSlice());
    std::string const cells = VeskTest::sliceCells(*slice);
    EXPECT_EQ("# # # # # # # # # 0", cells.substr(12, 19)) << cells;
    EXPECT_NE('#', cells[0]) << cells;
    place(1, 4, 9.0f);
    slice = &freshSlice(entity, -PI / 4);
    EXPECT_TRUE(avoid->rateSlice());
    EXPECT_EQ(Vec2<float>(0.0f, 0.0f), avoid->mHeldWall);
}

TEST_F(Avoidance, ABodyTurnedRightRoundBesideACornerKeepsGoingRoundItTheSameWay) {
    // A body of hard radius 0.4 stands 0.21 from a corner of the hole, which lies across the
    // way it wants to go, a little to one side. It has turned away step by step, the corner
    // within its radius on one side, until that way lies more than a quarter turn off: the
    // side closed holds it, and of the open side's two ends the far one, nearer that way
    // round the other side, turns it right round. The wall then lies on its other side. Closing
    // that side sent it back the way it came, to the end it had just left, and on the next
    // sub-step round again: it swung there for good. It goes on round the corner the way it
    // went instead, along the hole's side toward the way it wants (within 45 degrees of it).
    struct Case {
        char const* name;
        float x, y;
        float before, wanted;  // the heading that turned it round, the way it wants
    };
    for (Case const& c : {Case{"the south-west corner on its left", 7.85f, 2.85f, -3 * PI / 8, 0.672f},
                          Case{"the south-east corner on its right", 12.15f, 2.85f, 11 * PI / 8, PI - 0.672f}}) {
        SCOPED_TRACE(c.name);
        EntityInfo* entity = registerSized(1, 0, 0.4f, 0.8f);
        place(1, c.x, c.y);
        auto avoid = newBehaviour<MoveBehaviourInverseAvoidBlockedLand>();
        avoid->mSensorSize = 1.0f;
        avoid->init(MoveCommandIdle(1));
        InverseMotionSlice& slice = freshSlice(entity, c.before);
        Vec2<float> const wanted(std::cos(c.wanted), std::sin(c.wanted));
        SliceToDirectionDefault choice;
        // One sub-step as a walk steers it: the walls rated, the half turned away from the way
        // it wants made dearer (as following a path rates it), the nearest open cell taken.
        auto steer = [&] {
            avoid->rateSlice();
            int const k = slice.getSliceIndex(wanted);
            for (int i = 4; i <= 12; ++i) {
                slice.mSlices[(k + i) % InverseMotionSlice::NUM_SLICES].cost += MoveBehaviourInverseFollowPath::BACKWARD_COST;
            }
            Vec2<float> way = wanted;
            choice.getDirection(way, &slice, entity);
            return way;
        };
        Vec2<float> const round = steer();
        ASSERT_GT(-0.5f, round.dot(Vec2<float>(std::cos(c.before), std::sin(c.before))))
            << "not turned right round: " << round.mX << ", " << round.mY;
        slice.realign(round);
        Vec2<float> const next = steer();
        EXPECT_LT(std::cos(PI / 4), next.dot(wanted)) << next.mX << ", " << next.mY;
    }
}

TEST_F(Avoidance, InAPassageNarrowerThanTheEntityTheWayAlongItStaysOpen) {
    // Between the outer wall (y = 0) and the hole (y = 3), 1.5 from each, with a hard radius
    // of 2: walls closer than the hard radius on both sides. Closing the side of the nearest
    // one would close every way, along the passage too, and the entity would stand for good;
    // only the cells whose whiskers hit that close are closed.
    EntityInfo* entity = registerSized(1, 0, 2.0f, 2.5f);
    place(1, 10, 1.5f);
    auto avoid = newBehaviour<MoveBehaviourInverseAvoidBlockedLand>();
    avoid->mSensorSize = 3.0f;
    avoid->init(MoveCommandIdle(1));
    InverseMotionSlice& slice = freshSlice(entity, 0);
    EXPECT_TRUE(avoid->rateSlice());
    EXPECT_EQ("0 0 3 # # # 3 0 0 0 3 # # # 3 0", VeskTest::sliceCells(slice));
}

TEST_F(Avoidance, ACloseWallCostsMoreTheNearerItIs) {
    EntityInfo* entity = registerSized(1, 0, 0.5f, 1.5f);
    auto avoid = newBehaviour<MoveBehaviourInverseAvoidBlockedLand>();
    avoid->mSensorSize = 2.0f;
    avoid->init(MoveCommandIdle(1));
    struct Case {
        float wallDistance;
        char const* cells;
    };
    // Facing the wall: trunc(10 - 9 d / 2) below the soft radius; beyond it nothing, though
    // the whiskers still hit.
    for (Case const& c : {Case{1.0f, "5 5 3 0 0 0 0 0 0 0 0 0 0 0 3 5"}, Case{1.6f, FREE.c_str()}}) {
        SCOPED_TRACE(c.wallDistance);
        place(1, 4, 10 - c.wallDistance);
        InverseMotionSlice& slice = freshSlice(entity, PI / 2);
        EXPECT_TRUE(avoid->rateSlice());
        EXPECT_EQ(c.cells, VeskTest::sliceCells(slice));
    }
    // Off the mesh no whisker can start: every cell is blocked.
    place(1, 40, 5);
    InverseMotionSlice& slice = freshSlice(entity, 0);
    EXPECT_TRUE(avoid->rateSlice());
    EXPECT_EQ("# # # # # # # # # # # # # # # #", VeskTest::sliceCells(slice));
}

TEST_F(Avoidance, CastsAgainAfterAHitOrOnceTheEntityHasMovedNineTenthsOfTheWhiskers) {
    EntityInfo* entity = registerSized(1, 0, 0.5f, 1.5f);
    place(1, 4, 7.9f);  // 2.1 below the wall
    auto avoid = newBehaviour<MoveBehaviourInverseAvoidBlockedLand>();
    avoid->mSensorSize = 2.0f;
    avoid->init(MoveCommandIdle(1));
    InverseMotionSlice& slice = freshSlice(entity, PI / 2);
    EXPECT_FALSE(avoid->rateSlice());
    EXPECT_EQ(Vec3<float>(4, 7.9f, 0), avoid->mLastSensingPosition);

    place(1, 4, 9.6f);  // moved 1.7 < 1.8: not cast, though the wall is close now
    EXPECT_FALSE(avoid->rateSlice());
    EXPECT_EQ(FREE, VeskTest::sliceCells(slice));
    place(1, 4, 9.8f);  // 1.9
    EXPECT_TRUE(avoid->rateSlice());
    EXPECT_TRUE(slice.mSlices[0].blocked);
    // Standing at the wall it casts every sub-step.
    VeskTest::clearSlice(slice);
    EXPECT_TRUE(avoid->rateSlice());
    EXPECT_TRUE(slice.mSlices[0].blocked);
}

TEST_F(Avoidance, LandAvoidanceNeedsItsWhiskerLengthAndDoesNotDrive) {
    EntityInfo* entity = registerSized(1, 0, 0.5f, 1.5f);
    place(1, 4, 9.6f);
    auto avoid = newBehaviour<MoveBehaviourInverseAvoidBlockedLand>();
    EXPECT_FALSE(avoid->rateSlice());  // not initialised: nothing to cast
    avoid->init(MoveCommandIdle(1));
    EXPECT_EQ("mSensorSize>= .0f\nError Message: sensor size not set. Please do that in the configuration file",
              takeSingleAssertion());
    InverseMotionSlice& slice = freshSlice(entity, PI / 2);
    EXPECT_FALSE(avoid->rateSlice());  // whiskers of -1 hit nothing
    EXPECT_EQ(FREE, VeskTest::sliceCells(slice));

    Vec2<float> velocity(1, 0);
    float rotation = 0.5f;
    EXPECT_EQ(MOVE_STATUS_DONE, avoid->computeDirection(velocity, rotation, &slice));
    EXPECT_EQ("false\nError Message: MoveBehaviourInverseAvoidBlockedLand is no driving behaviour!",
              takeSingleAssertion());
    EXPECT_EQ(Vec2<float>(1, 0), velocity);

    // Configured later, the whiskers are rebuilt with the configured length.
    auto configured = newBehaviour<MoveBehaviourInverseAvoidBlockedLand>();
    configured->mSensorSize = 2.0f;
    configured->mReportWanted = true;
    EXPECT_TRUE(avoid->copyParameters(*configured));
    EXPECT_EQ(2.0f, avoid->mWhiskers->getGeom()->getRadius());
    EXPECT_EQ(0.5f, avoid->mHardRadius);
    std::unique_ptr<MoveBehaviour> copy(configured->clone());
    EXPECT_TRUE(copy->mReportWanted);
    EXPECT_EQ(2.0f, static_cast<MoveBehaviourInverseAvoidBlockedLand&>(*copy).mSensorSize);
}

TEST_F(Avoidance, AvoidanceBehavioursReadTheirKeysInOrder) {
    VeskTest::XMLDocument land("<parameters><report_wanted>1</report_wanted><wall_dist>1.5</wall_dist></parameters>");
    auto avoidLand = newBehaviour<MoveBehaviourInverseAvoidBlockedLand>();
    EXPECT_TRUE(avoidLand->initFromXML(land.root()));
    EXPECT_TRUE(avoidLand->mReportWanted);
    EXPECT_EQ(1.5f, avoidLand->mSensorSize);

    VeskTest::XMLDocument formation(
        "<parameters><wall_dist>2</wall_dist><compression_report_wanted>1</compression_report_wanted></parameters>");
    auto avoidFormation = newBehaviour<MoveBehaviourInverseAvoidBlockedLandFormation>();
    EXPECT_TRUE(avoidFormation->initFromXML(formation.root()));
    EXPECT_EQ(2.0f, avoidFormation->mSensorSize);
    EXPECT_TRUE(avoidFormation->mCompressionReportWanted);

    VeskTest::XMLDocument outOfOrder(
        "<parameters><sensor_radius>4</sensor_radius><report_wanted>1</report_wanted>"
        "</parameters>");
    auto avoidEntities = newBehaviour<MoveBehaviourInverseAvoidEntity>();
    EXPECT_EQ(10.0f, avoidEntities->mSensorRadius);
    EXPECT_TRUE(avoidEntities->initFromXML(outOfOrder.root()));
    EXPECT_EQ(4.0f, avoidEntities->mSensorRadius);
    EXPECT_FALSE(avoidEntities->mReportWanted);  // looked for first, where it is not
}

namespace {

// Leader 10 of a group without members whose formation radius the tests set; its
// behaviour's whiskers reach `wall_dist` 1 beyond that radius.
struct FormationAvoidance : Avoidance {
    void SetUp() override {
        Avoidance::SetUp();
        VeskTest::mapCommand(5, MoveCommand::IDLE, VeskTest::newIdleActuator());
        circle.mRadius = 1.0f;
        ASSERT_TRUE(entities->registerFormation(
            10, 5, &circle, VESK::Common::Container::Vector<int>(VESK::Common::Library::getTempAlloc())));
        leader = static_cast<LeaderInfo*>(entities->getEntity(10));
        avoid = newBehaviour<MoveBehaviourInverseAvoidBlockedLandFormation>();
        avoid->mSensorSize = 1.0f;
    }

    void TearDown() override {
        avoid.reset();
        Avoidance::TearDown();
    }

    FormationCircle circle;
    LeaderInfo* leader = nullptr;
    std::unique_ptr<MoveBehaviourInverseAvoidBlockedLandFormation> avoid;
};

}  // namespace

TEST_F(FormationAvoidance, NarrowPassagesCostOnBothSidesAndAreReported) {
    struct Case {
        char const* name;
        float y;
        float radius;
        bool reportWanted;
        char const* cells;
        int reports;
    };
    // In S, 3 wide between the outer wall (y = 0) and the hole (y = 3), heading +x.
    for (Case const& c : {
             Case{"squeezed", 1.5f, 1.55f, true, "0 6 6 6 12 6 6 6 0 6 6 6 12 6 6 6", 1},
             Case{"squeezed, not reported", 1.5f, 1.55f, false, "0 6 6 6 12 6 6 6 0 6 6 6 12 6 6 6", 0},
             Case{"one wall close", 1.0f, 1.05f, true, "0 0 0 0 0 0 0 0 0 3 3 3 6 3 3 3", 0},
         }) {
        SCOPED_TRACE(c.name);
        place(10, 10, c.y);
        leader->mFormationRadius = c.radius;
        avoid->mCompressionReportWanted = c.reportWanted;
        avoid->init(MoveCommandIdle(10));
        InverseMotionSlice& slice = freshSlice(leader, 0);
        callback->calls.clear();
        EXPECT_TRUE(avoid->rateSlice());
        EXPECT_EQ(c.cells, VeskTest::sliceCells(slice));
        EXPECT_EQ(c.reports, std::count(callback->calls.begin(), callback->calls.end(), "sendReport 10 6 1"));
    }
}

TEST_F(FormationAvoidance, AGrowingFormationLengthensTheWhiskersAndCastsAgain) {
    place(10, 4, 8.5f);  // 1.5 below the outer wall
    leader->mFormationRadius = 0.0f;
    avoid->init(MoveCommandIdle(10));
    InverseMotionSlice& slice = freshSlice(leader, 0);
    EXPECT_FALSE(avoid->rateSlice());
    EXPECT_FALSE(avoid->rateSlice());  // standing: not cast again

    leader->mFormationRadius = 2.0f;
    EXPECT_TRUE(avoid->rateSlice());
    EXPECT_EQ(2.0f, avoid->mFormationRadius);
    EXPECT_EQ(3.0f, avoid->mWhiskers->getGeom()->getRadius());
    // Whiskers 3, 4 and 5 hit within the radius: each adds 3 around it, twice on itself.
    EXPECT_EQ("3 6 9 12 12 12 9 6 3 0 0 0 0 0 0 0", VeskTest::sliceCells(slice));  // never blocked

    Vec2<float> velocity;
    float rotation = 0.0f;
    EXPECT_EQ(MOVE_STATUS_DONE, avoid->computeDirection(velocity, rotation, &slice));
    EXPECT_EQ("false\nError Message: MoveBehaviourInverseAvoidBlockedLandFormation is no driving behaviour!",
              takeSingleAssertion());
}

namespace {

// Entity 1 at (4, 5) heading +x, entities of hard radius 0.5 and soft radius 1 (reach 2),
// sensor radius 10.
struct EntityAvoidance : Avoidance {
    void SetUp() override {
        Avoidance::SetUp();
        self = registerSized(1, 0, 0.5f, 1.0f);
        place(1, 4, 5);
        avoid = newBehaviour<MoveBehaviourInverseAvoidEntity>();
        avoid->init(MoveCommandIdle(1));
    }

    void TearDown() override {
        avoid.reset();
        Avoidance::TearDown();
    }

    // Entity `id` at (x, y) moving with `velocity`, sensed.
    void other(int id, float x, float y, Vec2<float> const& velocity) {
        if (entities->getEntity(id) == nullptr) {
            VeskTest::registerEntity(id, 0);
        }
        place(id, x, y);
        entities->getEntity(id)->mVelocity = velocity;
        callback->sensed.push_back(id);
    }

    EntityInfo* self = nullptr;
    std::unique_ptr<MoveBehaviourInverseAvoidEntity> avoid;
};

}  // namespace

TEST_F(EntityAvoidance, OverlappingEntitiesBlockTheWayTowardThem) {
    struct Case {
        char const* name;
        Vec2<float> otherVelocity;
        char const* cells;
    };
    // The other stands 0.6 to the left: the hard radii overlap. Going the same way it closes
    // the left half; it also moves across the cells from its direction clockwise (+10).
    // Coming the other way it blocks only the cells toward it (±atan(1 / 0.6)).
    for (Case const& c : {Case{"same way", Vec2<float>(1, 0), "# # # # # # # # # 0 0 0 0 10 10 10"},
                          Case{"other way", Vec2<float>(-1, 0), "0 # # # # # # # 0 0 0 0 0 0 0 0"}}) {
        SCOPED_TRACE(c.name);
        self->mVelocity = Vec2<float>(1, 0);
        InverseMotionSlice& slice = freshSlice(self, 0);
        callback->sensed.clear();
        other(2, 4, 5.6f, c.otherVelocity);
        EXPECT_TRUE(avoid->rateSlice());
        EXPECT_EQ(c.cells, VeskTest::sliceCells(slice));
    }
}

TEST_F(EntityAvoidance, OthersAreRatedOnlyWhenTheyComeCloseSoon) {
    struct Case {
        char const* name;
        Vec2<float> otherVelocity;
        float sensorRadius;
        char const* cells;
    };
    // The other stands 1.5 ahead (no overlap) and approaches slowly; the cells that would
    // take the own body into its soft size (±atan((1 + 0.5) / 1.5): 14 to 2) cost
    // trunc(10 - 9 x 1.5 / 10) = 8 more while the closest approach is due within 100 s.
    for (Case const& c : {Case{"closest in 150 s", Vec2<float>(-0.01f, 0), 10.0f, FREE.c_str()},
                          Case{"closest in 50 s", Vec2<float>(-0.03f, 0), 10.0f, "8 8 8 0 0 0 0 0 0 0 0 0 0 0 8 8"},
                          Case{"no relative motion", Vec2<float>(0, 0), 10.0f, "8 8 8 0 0 0 0 0 0 0 0 0 0 0 8 8"},
                          Case{"beyond a short sensor", Vec2<float>(0, 0), 1.0f, FREE.c_str()}}) {
        SCOPED_TRACE(c.name);
        self->mVelocity = Vec2<float>(0, 0);
        avoid->mSensorRadius = c.sensorRadius;
        InverseMotionSlice& slice = freshSlice(self, 0);
        callback->sensed.clear();
        other(2, 5.5f, 5, c.otherVelocity);
        EXPECT_TRUE(avoid->rateSlice());
        EXPECT_EQ(c.cells, VeskTest::sliceCells(slice));
        EXPECT_EQ(2, avoid->mLastNearestID);
    }
}

TEST_F(EntityAvoidance, ReportsTheNearestOneAndOnceMoreWhenNobodyIsNear) {
    InverseMotionSlice& slice = freshSlice(self, 0);
    other(3, 9, 5, Vec2<float>(0, 0));  // out of reach: nearest, but not rated
    other(2, 7, 5, Vec2<float>(0, 0));
    EXPECT_TRUE(avoid->rateSlice());
    EXPECT_EQ(FREE, VeskTest::sliceCells(slice));
    EXPECT_EQ(2, avoid->mLastNearestID);
    std::unique_ptr<MoveReport> report(avoid->createReport(Vec2<float>(0, 0)));
    ASSERT_EQ(MoveReport::REPORT_ID, report->mReportType);
    EXPECT_EQ(MoveBehaviourType::MBT_AVOID_ENTITY, report->mBehaviourType);
    EXPECT_EQ(2, static_cast<MoveIDReport&>(*report).mID);

    // Itself and leaders do not count.
    VeskTest::mapCommand(5, MoveCommand::IDLE, VeskTest::newIdleActuator());
    FormationCircle circle;
    entities->registerFormation(10, 5, &circle,
                                VESK::Common::Container::Vector<int>(VESK::Common::Library::getTempAlloc()));
    place(10, 4.5f, 5);
    callback->sensed = {1, 10};
    EXPECT_TRUE(avoid->rateSlice());
    EXPECT_EQ(-1, avoid->mLastNearestID);
    EXPECT_FALSE(avoid->rateSlice());
    EXPECT_EQ(FREE, VeskTest::sliceCells(slice));
    entities->removeFormation(10);

    Vec2<float> velocity(0.5f, 0);
    float rotation = 0.3f;
    EXPECT_EQ(MOVE_STATUS_CONTINUE, avoid->computeDirection(velocity, rotation, &slice));
    EXPECT_EQ(Vec2<float>(0.5f, 0), velocity);
    EXPECT_EQ(0.3f, rotation);

    callback->sensed = {77};
    EXPECT_EQ("entityID: trying to access a non registered entity (id: 77)",
              thrownMessage<ArgumentException>([&] { avoid->rateSlice(); }));
}

TEST_F(EntityAvoidance, OthersComingFastAreRatedBeforeTheSoftSizesMeet) {
    struct Case {
        char const* name;
        Vec2<float> otherAt;
        Vec2<float> otherVelocity;
        char const* cells;
    };
    // Hard and soft size alike (radius 0.5): the soft sizes meet at 1 m. Walking at 2 m/s
    // into one 3 m ahead that comes at 2 m/s, the two would meet within a second: the cells
    // toward it (±atan((0.5 + 0.5) / 3): 15 to 1) cost trunc(10 - 9 x 3 / 10) = 7 more. One
    // that passes 2 m to the side never comes within the soft sizes and is left alone.
    for (Case const& c : {Case{"head-on", Vec2<float>(7, 5), Vec2<float>(-2, 0), "7 7 0 0 0 0 0 0 0 0 0 0 0 0 0 7"},
                          Case{"passing by", Vec2<float>(7, 7), Vec2<float>(-2, 0), FREE.c_str()}}) {
        SCOPED_TRACE(c.name);
        EntityInfo* walker = registerSized(5, 1, 0.5f, 0.5f);
        place(5, 4, 5);
        walker->mVelocity = Vec2<float>(2, 0);
        auto sameSize = newBehaviour<MoveBehaviourInverseAvoidEntity>();
        sameSize->init(MoveCommandIdle(5));
        ASSERT_EQ(0.5f, sameSize->mSoftRadius);
        InverseMotionSlice& slice = freshSlice(walker, 0);
        callback->sensed.clear();
        if (entities->getEntity(6) == nullptr) {
            registerSized(6, 1, 0.5f, 0.5f);
        }
        place(6, c.otherAt.mX, c.otherAt.mY);
        entities->getEntity(6)->mVelocity = c.otherVelocity;
        callback->sensed.push_back(6);
        sameSize->rateSlice();
        EXPECT_EQ(c.cells, VeskTest::sliceCells(slice));
    }
}

TEST_F(EntityAvoidance, OfTwoMeetingHeadOnTheOneOfLowerRankGivesWay) {
    // Entity 1 walks +x, entity 2 comes toward it 2 m ahead (the soft sizes, 1 m each, are
    // 2 m together): of equal priorities the higher ID gives way. Entity 2's slice, heading
    // -x, then costs GIVE_WAY_COST more on every cell leading toward entity 1 (more than
    // 0.2 of it: cells 0 to 3 and 13 to 15), and entity 1's does not.
    self->mVelocity = Vec2<float>(2, 0);
    other(2, 6, 5, Vec2<float>(-2, 0));
    InverseMotionSlice& own = freshSlice(self, 0);
    avoid->rateSlice();
    EXPECT_EQ(-1, avoid->mGiveWayID);
    EXPECT_GT(MoveBehaviourInverseAvoidEntity::GIVE_WAY_COST, own.mSlices[0].cost);

    auto yielding = newBehaviour<MoveBehaviourInverseAvoidEntity>();
    yielding->init(MoveCommandIdle(2));
    callback->sensed = {1};
    InverseMotionSlice& theirs = freshSlice(entities->getEntity(2), PI);
    yielding->rateSlice();
    EXPECT_EQ(1, yielding->mGiveWayID);
    EXPECT_EQ(1, entities->getEntity(2)->mBlockedByEntityID);
    for (int cell = 0; cell < InverseMotionSlice::NUM_SLICES; ++cell) {
        bool const toward = cell <= 3 || cell >= 13;
        EXPECT_EQ(toward, theirs.mSlices[cell].cost >= MoveBehaviourInverseAvoidEntity::GIVE_WAY_COST) << "cell " << cell;
        EXPECT_FALSE(theirs.mSlices[cell].blocked) << "cell " << cell;
    }

    // Once entity 1 has passed (it moves away from entity 2), entity 2 goes its way again.
    place(1, 7, 5);
    yielding->rateSlice();
    EXPECT_EQ(-1, yielding->mGiveWayID);
}

TEST_F(EntityAvoidance, OneGivingWayHoldsOnWhileTheOtherJostlingBeforeItStillFindsItInItsWay) {
    // Entity 2 gives way to entity 1 met head-on, as above, for two sub-steps; then entity 1
    // turns back for a moment, as one jostling before a body in a passage does. Entity 2
    // holds on while entity 1 still finds it in its way, unless entity 1 gives way too (its
    // wait grows): two that held on for each other would both stand. A give-way only just
    // begun is not held on to.
    struct Case {
        char const* name;
        int comingSteps;
        int32_t otherBlockedBy;
        float otherWaitGrows;
        int32_t givesWayTo;
    };
    for (Case const& c : {Case{"the other finds nobody in its way", 2, -1, 0.0f, -1},
                          Case{"the other still finds it in its way", 2, 2, 0.0f, 1},
                          Case{"the other finds it in its way but gives way too", 2, 2, 0.1f, -1},
                          Case{"the give-way only just begun", 1, 2, 0.0f, -1}}) {
        SCOPED_TRACE(c.name);
        callback->sensed.clear();
        other(1, 4, 5, Vec2<float>(2, 0));
        EntityInfo* first = entities->getEntity(1);
        first->mBlockedByEntityID = -1;
        first->mGivenWaySeconds = 1.0f;
        other(2, 6, 5, Vec2<float>(-2, 0));
        auto yielding = newBehaviour<MoveBehaviourInverseAvoidEntity>();
        yielding->init(MoveCommandIdle(2));
        callback->sensed = {1};
        freshSlice(entities->getEntity(2), PI);
        for (int step = 0; step < c.comingSteps; ++step) {
            yielding->rateSlice();
            ASSERT_EQ(1, yielding->mGiveWayID);
        }

        first->mVelocity = Vec2<float>(-2, 0);
        first->mBlockedByEntityID = c.otherBlockedBy;
        first->mGivenWaySeconds += c.otherWaitGrows;
        yielding->rateSlice();
        EXPECT_EQ(c.givesWayTo, yielding->mGiveWayID);
    }
}

TEST_F(EntityAvoidance, OfSeveralItGivesWayToItHoldsOnForTheNearest) {
    // Entity 9, heading -x, gives way to two: entity 2 coming at it from 2.2 m to the side,
    // sensed first, and entity 3 meeting it head-on 1.6 m ahead. It follows the nearer, entity
    // 3: when that one turns aside for a moment, as one jostling before a body in a passage
    // does, while still finding entity 9 in its way, entity 9 goes on backing off from it
    // rather than walking back into it.
    other(2, 6, 7.2f, Vec2<float>(0, -2));
    other(3, 4.4f, 5, Vec2<float>(2, 0));
    other(9, 6, 5, Vec2<float>(-2, 0));
    EntityInfo* nearer = entities->getEntity(3);
    auto yielding = newBehaviour<MoveBehaviourInverseAvoidEntity>();
    yielding->init(MoveCommandIdle(9));
    callback->sensed = {2, 3};
    for (int step = 0; step < 2; ++step) {
        freshSlice(entities->getEntity(9), PI);
        yielding->rateSlice();
        ASSERT_EQ(3, yielding->mGiveWayID);
    }

    nearer->mVelocity = Vec2<float>(0, 2);
    nearer->mBlockedByEntityID = 9;
    InverseMotionSlice& slice = freshSlice(entities->getEntity(9), PI);
    yielding->rateSlice();
    EXPECT_EQ(3, yielding->mGiveWayID);
    EXPECT_LE(MoveBehaviourInverseAvoidEntity::GIVE_WAY_COST, slice.mSlices[0].cost) << "the cell toward entity 3";
}

TEST_F(EntityAvoidance, OfTwoMeetingHeadOnTheOneKeptWaitingLongerGoesFirst) {
    // Entity 1 walks +x, entity 2 comes toward it 2 m ahead, as above; by ID entity 2 gives
    // way. Having given way more whole turns of 5 s than entity 1 (on walks of their own),
    // entity 2 goes first and entity 1 gives way to it; within the same turn, the ID decides.
    // Whole turns, not a margin on the difference: with a margin, waits of 0, 3 and 6 s
    // would rank in a circle.
    struct Case {
        char const* name;
        float ownWaited;
        float otherWaited;
        int32_t givesWayTo;
    };
    for (Case const& c : {Case{"the other waited 6 s longer", 0.0f, 6.0f, 2},
                          Case{"the other waited 4 s longer", 0.0f, 4.0f, -1},
                          Case{"the other waited 3 s longer into its second turn", 3.0f, 6.0f, 2},
                          Case{"both waited long", 20.0f, 24.0f, -1},
                          Case{"it waited 6 s longer itself", 6.0f, 0.0f, -1}}) {
        SCOPED_TRACE(c.name);
        callback->sensed.clear();
        self->mVelocity = Vec2<float>(2, 0);
        other(2, 6, 5, Vec2<float>(-2, 0));
        self->mGivenWaySeconds = c.ownWaited;
        entities->getEntity(2)->mGivenWaySeconds = c.otherWaited;
        freshSlice(self, 0);
        avoid->mGiveWayID = -1;
        avoid->rateSlice();
        EXPECT_EQ(c.givesWayTo, avoid->mGiveWayID);
    }
}

TEST_F(EntityAvoidance, RoomMadeForOneCountsAsWaitingOnceItMakesRoomForAnother) {
    // Entity 1, on a walk, backs off (-x) before others of a turn's rank coming at it from
    // +x, one at a time: the sub-steps in which it gains ground make room rather than wait,
    // so they do not raise its rank against the one it backs off from, even after a pause
    // in the give-way. Once it makes room for another, the room made before counts: before a
    // stream of others it would otherwise never come to outrank any of them.
    // Only the command's kind matters here: it stands as the running one without an actuator.
    MoveCommandPosition walk(Vec3<float>(1, 5, 0), 1, 0.3f);
    self->mCurrentCommand = &walk;
    std::shared_ptr<void> const unset(nullptr, [&](void*) { self->mCurrentCommand = nullptr; });
    avoid->init(walk);
    movement->setStepClock(1000, 0.1f);
    self->mVelocity = Vec2<float>(-1, 0);
    auto backOffFrom = [&](int id, int steps) {
        callback->sensed.clear();
        other(id, 6, 5, Vec2<float>(-1, 0));
        entities->getEntity(id)->mGivenWaySeconds = 5.0f;
        for (int step = 0; step < steps; ++step) {
            freshSlice(self, PI);
            avoid->rateSlice();
            ASSERT_EQ(id, avoid->mGiveWayID);
        }
    };
    // The first sub-step of a give-way gains nothing yet, and counts.
    float const step = 0.1f;
    backOffFrom(2, 1);
    EXPECT_FLOAT_EQ(step, self->mGivenWaySeconds) << "the first sub-step";
    backOffFrom(2, 9);
    EXPECT_FLOAT_EQ(step, self->mGivenWaySeconds) << "backing off from entity 2";

    callback->sensed.clear();
    freshSlice(self, PI);
    avoid->rateSlice();
    ASSERT_EQ(-1, avoid->mGiveWayID);
    backOffFrom(2, 5);
    EXPECT_FLOAT_EQ(2 * step, self->mGivenWaySeconds) << "backing off from entity 2 again after a pause";

    backOffFrom(3, 2);
    EXPECT_NEAR(16 * step, self->mGivenWaySeconds, 1e-4f) << "backing off from entity 3";
}

TEST_F(EntityAvoidance, PressedBetweenOthersItStillTakesTheWayThatClosesInLeast) {
    // Touching entities ahead (0.9 away, +x) and on both sides (0.9 away, ±y), with the cells
    // behind blocked by a wall: closing every cell toward them would leave none open. Nothing
    // is blocked by them then; each cell costs by how straight it heads at them, so that the
    // open cells behind cost least.
    InverseMotionSlice& slice = freshSlice(self, 0);
    for (int cell = 6; cell <= 10; ++cell) {
        slice.mSlices[cell].blocked = true;
    }
    self->mVelocity = Vec2<float>(0, 0);
    other(2, 4.9f, 5, Vec2<float>(0, 0));
    other(3, 4, 5.9f, Vec2<float>(0, 0));
    other(4, 4, 4.1f, Vec2<float>(0, 0));
    avoid->rateSlice();
    for (int cell : {0, 1, 2, 3, 4, 5, 11, 12, 13, 14, 15}) {
        EXPECT_FALSE(slice.mSlices[cell].blocked) << "cell " << cell;
    }
    EXPECT_GT(slice.mSlices[0].cost, slice.mSlices[5].cost);
    EXPECT_GT(slice.mSlices[4].cost, slice.mSlices[5].cost);
    EXPECT_GT(slice.mSlices[12].cost, slice.mSlices[11].cost);
}

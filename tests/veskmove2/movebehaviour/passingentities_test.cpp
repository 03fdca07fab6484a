// Entities that meet where they cannot pass: two walkers of the shipped configuration sent
// head-on through a passage too narrow for both, on a small hand-built mesh.

#include "map/support/handbuiltmesh.h"
#include "veskmove2/support/movementtest.h"

#include <vesk/common/memory/sharedptr.h>
#include <vesk/veskmove2/callback.h>
#include <vesk/veskmove2/endreason.h>
#include <vesk/veskmove2/geom/geom.h>
#include <vesk/veskmove2/geom/geomcircle.h>
#include <vesk/veskmove2/geom/geomdata.h>
#include <vesk/veskmove2/interface.h>
#include <vesk/veskmove2/movebehaviour/progresswatch.h>
#include <vesk/veskmove2/movecommandposition.h>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

using VESK::Common::Math::Vec2;
using VESK::Common::Math::Vec3;
using MoveInterface = VESK::VeskMove2::Interface;

namespace {

// Seen from above, +z up, height 0: two rooms 6 x 6 m joined by a passage 6 m long and
// 1.2 m wide, too narrow for two bodies of radius 0.4 side by side. Each room is three
// nodes, its middle one the passage's width.
//
//     y=6  +------+                  +------+
//          |      |                  |      |
//     y=3.6+------+------------------+------+
//          |      |     passage      |      |
//     y=2.4+------+------------------+------+
//          |      |                  |      |
//     y=0  +------+                  +------+
//          x=0    6                  12     18
VESK::Map::NavMeshContainer* buildPassage() {
    // Edges of rectangle(): 0 the side x = x0, 1 the side y = y1, 2 the side x = x1, 3 the side y = y0.
    uint32_t const lowX = 0, highY = 1, highX = 2, lowY = 3;
    VeskTest::HandMeshBuilder builder(VESK::Common::Geom::AABB2D<float>(Vec2<float>(0, 0), Vec2<float>(18, 6)), 100.0f);
    builder.addCharacter("walker", 1.0f, 0.3f, 1.0f);
    builder.addSurfaceType("ground", 1);
    auto node = [&](float x0, float y0, float x1, float y1) {
        return builder.addNode(0, VeskTest::rectangle(x0, y0, x1, y1, 0), 0, 1);
    };
    VeskTest::MeshNode const westLow = node(0, 0, 6, 2.4f), westMid = node(0, 2.4f, 6, 3.6f),
                             westHigh = node(0, 3.6f, 6, 6), passage = node(6, 2.4f, 12, 3.6f),
                             eastLow = node(12, 0, 18, 2.4f), eastMid = node(12, 2.4f, 18, 3.6f),
                             eastHigh = node(12, 3.6f, 18, 6);
    builder.link(westLow, highY, westMid, lowY);
    builder.link(westMid, highY, westHigh, lowY);
    builder.link(eastLow, highY, eastMid, lowY);
    builder.link(eastMid, highY, eastHigh, lowY);
    builder.link(westMid, highX, passage, lowX);
    builder.link(passage, highX, eastMid, lowX);
    return builder.build();
}

// Seen from above, +z up, height 0: a crossing of four passages 4 m long and 1.2 m wide, too
// narrow for two bodies side by side, meeting in a square of their width, each leading to a
// room 4 x 6 m (three nodes, the middle one the passage's width).
//
//                 +--+  y=17.2
//                 |N |
//                 +--+  y=13.2
//                 |  |
//     +---+-------+--+-------+---+  y=9.2
//     | W |       |  |       | E |
//     +---+-------+--+-------+---+  y=8
//                 |  |
//                 +--+  y=4
//                 |S |
//                 +--+  y=0
//     x=0 4       8  9.2     13.2 17.2
VESK::Map::NavMeshContainer* buildCrossing() {
    uint32_t const lowX = 0, highY = 1, highX = 2, lowY = 3;
    VeskTest::HandMeshBuilder builder(VESK::Common::Geom::AABB2D<float>(Vec2<float>(0, 0), Vec2<float>(17.2f, 17.2f)),
                                      100.0f);
    builder.addCharacter("walker", 1.0f, 0.3f, 1.0f);
    builder.addSurfaceType("ground", 1);
    auto node = [&](float x0, float y0, float x1, float y1) {
        return builder.addNode(0, VeskTest::rectangle(x0, y0, x1, y1, 0), 0, 1);
    };
    VeskTest::MeshNode const middle = node(8, 8, 9.2f, 9.2f);
    VeskTest::MeshNode const westArm = node(4, 8, 8, 9.2f), eastArm = node(9.2f, 8, 13.2f, 9.2f),
                             southArm = node(8, 4, 9.2f, 8), northArm = node(8, 9.2f, 9.2f, 13.2f);
    builder.link(westArm, highX, middle, lowX);
    builder.link(middle, highX, eastArm, lowX);
    builder.link(southArm, highY, middle, lowY);
    builder.link(middle, highY, northArm, lowY);
    // The rooms at the west and east ends, split across y; at the south and north ends, across x.
    for (float x0 : {0.0f, 13.2f}) {
        VeskTest::MeshNode const low = node(x0, 5.6f, x0 + 4, 8), mid = node(x0, 8, x0 + 4, 9.2f),
                                 high = node(x0, 9.2f, x0 + 4, 11.6f);
        builder.link(low, highY, mid, lowY);
        builder.link(mid, highY, high, lowY);
        if (x0 == 0.0f) {
            builder.link(mid, highX, westArm, lowX);
        } else {
            builder.link(eastArm, highX, mid, lowX);
        }
    }
    for (float y0 : {0.0f, 13.2f}) {
        VeskTest::MeshNode const left = node(5.6f, y0, 8, y0 + 4), mid = node(8, y0, 9.2f, y0 + 4),
                                 right = node(9.2f, y0, 11.6f, y0 + 4);
        builder.link(left, highX, mid, lowX);
        builder.link(mid, highX, right, lowX);
        if (y0 == 0.0f) {
            builder.link(mid, highY, southArm, lowY);
        } else {
            builder.link(northArm, highY, mid, lowY);
        }
    }
    return builder.build();
}

// Seen from above, +z up, height 0: a corridor 1.2 m wide along a room, the wall between them
// (y = 1.2) open in a gap 0.3 m wide at x 4.85 to 5.15, too narrow for a body of radius 0.4,
// and in a doorway 0.95 m wide at x 9 to 9.95, at the corridor's east end. The corridor and
// the room are five nodes each, side by side along x.
//
//     y=6   +--------+--+--------+----+-+
//           |        |  |  room  |    | |
//     y=1.2 +--------+==+--------+====+-+
//           |        |  |corridor|    | |
//     y=0   +--------+--+--------+----+-+
//           x=0   4.85  5.15     9 9.95 10
VESK::Map::NavMeshContainer* buildGapAndDoorway() {
    uint32_t const lowX = 0, highY = 1, highX = 2, lowY = 3;
    VeskTest::HandMeshBuilder builder(VESK::Common::Geom::AABB2D<float>(Vec2<float>(0, 0), Vec2<float>(10, 6)), 100.0f);
    builder.addCharacter("walker", 1.0f, 0.3f, 1.0f);
    builder.addSurfaceType("ground", 1);
    float const columns[] = {0.0f, 4.85f, 5.15f, 9.0f, 9.95f, 10.0f};
    VeskTest::MeshNode corridor[5], room[5];
    for (int i = 0; i < 5; ++i) {
        corridor[i] = builder.addNode(0, VeskTest::rectangle(columns[i], 0, columns[i + 1], 1.2f, 0), 0, 1);
        room[i] = builder.addNode(0, VeskTest::rectangle(columns[i], 1.2f, columns[i + 1], 6, 0), 0, 1);
        if (i > 0) {
            builder.link(corridor[i - 1], highX, corridor[i], lowX);
            builder.link(room[i - 1], highX, room[i], lowX);
        }
    }
    builder.link(corridor[1], highY, room[1], lowY);
    builder.link(corridor[3], highY, room[3], lowY);
    return builder.build();
}

// The README's host for a few entities: type 0, radius 0.4 m, soft radius 0.8 m, 2 m/s;
// sensing answers every entity inside the queried shape.
class CrowdHost : public VESK::VeskMove2::Callback {
public:
    void setEntityPosition(int id, Vec3<float> const& position) override { positions[id] = position; }
    void setEntityRotation(int id, float rotation) override { rotations[id] = rotation; }
    Vec3<float> getEntityPosition(int id) override { return positions[id]; }
    float getEntityRotation(int id) override { return rotations[id]; }
    unsigned int getEntitiesInGeom(VESK::VeskMove2::GeomData<int>* query) override {
        unsigned int count = 0;
        for (auto const& entity : positions) {
            if (query->getGeom()->isInside(entity.second)) {
                query->insertData(entity.second, entity.first);
                ++count;
            }
        }
        return count;
    }
    void commandFinished(int id, VESK::VeskMove2::MoveCommand*) override { finished[id] = true; }
    void commandEnded(int id, VESK::VeskMove2::MoveCommand*, int) override {
        ended[id] = true;
        reasons[id] = MoveInterface::getCommandEndReason(id);
    }
    void sendReport(VESK::VeskMove2::MoveReport*) override {}
    int getEntityTypeID(int) override { return 0; }
    VESK::VeskMove2::Geom* getEntityHardSize(int) override { return &hard; }
    VESK::VeskMove2::Geom* getEntitySoftSize(int) override { return &soft; }
    int getEntityPriority(int) override { return 1; }
    float getEntityMaxSpeed(int) override { return 2.0f; }
    float getEntityMaxRotationSpeed(int) override { return 4.0f; }
    float getEntityMaxAcceleration(int) override { return 2.0f; }
    float getEntityMaxBreak(int) override { return 4.0f; }
    void drawLine(int, Vec3<float> const&, Vec3<float> const&, float, float, float) override {}
    void beginStep() override {}

    std::map<int, Vec3<float>> positions;
    std::map<int, float> rotations;
    std::map<int, bool> finished;
    std::map<int, bool> ended;
    std::map<int, VESK::VeskMove2::EndReason> reasons;
    VESK::VeskMove2::GeomCircle hard{Vec3<float>(), 0.4f};
    VESK::VeskMove2::GeomCircle soft{Vec3<float>(), 0.8f};
};

struct PassingEntities : ::testing::Test {
    void SetUp() override {
        host = new CrowdHost();  // the library holds it from here on
        MoveInterface::initLibrary(VESK::Common::SharedPtr<VESK::VeskMove2::Callback>(host));
        ASSERT_TRUE(MoveInterface::initMovement(VESK_SHIPPED_MOVEMENT_CONFIG, mesh.get()));
    }
    void TearDown() override {
        MoveInterface::closeMovement();
        MoveInterface::closeLibrary();
    }

    void send(int id, float x, float y, float toX, float toY) {
        host->positions[id] = Vec3<float>(x, y, 0);
        host->rotations[id] = x < toX ? 0.0f : 3.1415927f;
        MoveInterface::registerEntity(id, 0);
        MoveInterface::setCommand(VESK::VeskMove2::MoveCommandPosition(Vec3<float>(toX, toY, 0), id, -1.0f));
    }

    float distance(int a, int b) {
        Vec3<float> const d = host->positions[a] - host->positions[b];
        return std::hypot(d.mX, d.mY);
    }

    std::unique_ptr<VESK::Map::NavMeshContainer> mesh{buildPassage()};
    CrowdHost* host = nullptr;
};

}  // namespace

TEST_F(PassingEntities, OneGivesWayInAPassageTooNarrowForBothAndBothArrive) {
    send(1, 1.5f, 3.0f, 16.5f, 3.0f);
    send(2, 16.5f, 3.0f, 1.5f, 3.0f);
    float closest = 100.0f;
    unsigned int now = 1000;
    for (int frame = 0; frame < 60 * 30 && !(host->finished[1] && host->finished[2]); ++frame, now += 33) {
        MoveInterface::update(now, 33, 1000);
        closest = std::min(closest, distance(1, 2));
    }
    EXPECT_TRUE(host->finished[1]);
    EXPECT_TRUE(host->finished[2]);
    EXPECT_FALSE(host->ended[1]);
    EXPECT_FALSE(host->ended[2]);
    // The bodies (0.8 m together) may touch while one squeezes past, never press far into each
    // other.
    EXPECT_LT(0.7f, closest);
}

TEST_F(PassingEntities, AWalkThatAnotherEntityKeepsFromItsGoalEndsSayingSo) {
    // Entity 2 stands with no command (nothing makes it give way) in the middle of the
    // passage, on the very spot entity 1 is sent to; once entity 1's walk gives up, it says
    // who kept it from its goal.
    host->positions[2] = Vec3<float>(9.0f, 3.0f, 0);
    MoveInterface::registerEntity(2, 0);
    send(1, 1.5f, 3.0f, 9.0f, 3.0f);
    unsigned int now = 1000;
    for (int frame = 0; frame < 120 * 30 && !host->ended[1] && !host->finished[1]; ++frame, now += 33) {
        MoveInterface::update(now, 33, 1000);
    }
    ASSERT_TRUE(host->ended[1]) << "finished " << host->finished[1] << " after " << (now - 1000) << " ms at " << host->positions[1].mX;
    EXPECT_EQ(VESK::VeskMove2::END_BLOCKED_BY_ENTITY, host->reasons[1]);
}

// Three or four walkers that meet at the crossing coming from different passages, some
// walking across the way of another rather than at it. Giving way only to one met head-on
// leaves one crossing in front of another that outranks it, both pressing on, until a walk
// gives up; giving way to every higher-ranked one coming at it settles who goes first the same
// way for all of them, and every one gets where it is sent.
struct Way {
    int id;
    float x, y, toX, toY;
};

struct MeetingOfMany {
    char const* name;
    std::vector<Way> ways;
};

class ManyMeet : public PassingEntities, public ::testing::WithParamInterface<MeetingOfMany> {
protected:
    std::unique_ptr<VESK::Map::NavMeshContainer> crossing{buildCrossing()};
    void SetUp() override {
        host = new CrowdHost();  // the library holds it from here on
        MoveInterface::initLibrary(VESK::Common::SharedPtr<VESK::VeskMove2::Callback>(host));
        ASSERT_TRUE(MoveInterface::initMovement(VESK_SHIPPED_MOVEMENT_CONFIG, crossing.get()));
    }
};

TEST_P(ManyMeet, AtACrossingTheyAllGetThrough) {
    std::vector<Way> const& ways = GetParam().ways;
    for (Way const& way : ways) {
        send(way.id, way.x, way.y, way.toX, way.toY);
    }
    auto allDone = [&] {
        bool all = true;
        for (Way const& way : ways) {
            all = all && (host->finished[way.id] || host->ended[way.id]);
        }
        return all;
    };
    unsigned int now = 1000;
    for (int frame = 0; frame < 60 * 30 && !allDone(); ++frame, now += 33) {
        MoveInterface::update(now, 33, 1000);
    }
    for (Way const& way : ways) {
        EXPECT_TRUE(host->finished[way.id]) << "walker " << way.id << " at " << host->positions[way.id].mX << ", "
                                            << host->positions[way.id].mY << " after " << (now - 1000) << " ms";
    }
}

INSTANTIATE_TEST_SUITE_P(
    PassingEntities, ManyMeet,
    ::testing::Values(
        // Two from the north room, one going east, one south across the crossing; one from the
        // south room going east.
        MeetingOfMany{"three", {{1, 6.42f, 14.67f, 11.51f, 3.42f}, {3, 7.39f, 2.02f, 13.56f, 9.33f},
                                {4, 7.95f, 14.78f, 14.14f, 6.49f}}},
        // From the end of the east passage to the north room, from the west room to the south
        // room, from the south passage's mouth through to the north room, from the south
        // passage to the east room.
        MeetingOfMany{"four", {{1, 12.61f, 8.60f, 10.70f, 13.93f}, {2, 0.35f, 7.04f, 9.91f, 0.63f},
                               {3, 7.91f, 4.00f, 7.59f, 13.55f}, {4, 8.60f, 6.10f, 17.17f, 6.74f}}}),
    [](::testing::TestParamInfo<MeetingOfMany> const& info) { return std::string(info.param.name); });

// A stream of walkers keeps coming out of the passage at the entity of lowest rank waiting to go
// in: each one it meets outranks it, so giving way by rank alone would keep it in the room
// for as long as the stream goes on. Having waited longer than the others, it gets its turn.
TEST_F(PassingEntities, OneKeptWaitingByAStreamOfOthersGetsItsTurn) {
    struct Loop {
        int id;
        float x, y;  // where it comes back in, in the east room
    };
    std::vector<Loop> const stream = {{1, 17.5f, 3.0f}, {2, 17.5f, 1.0f}, {3, 17.5f, 5.0f},
                                      {4, 15.5f, 3.0f}, {5, 15.5f, 1.0f}, {6, 15.5f, 5.0f}};
    // The first ones are in the passage already, a body's length and a half apart.
    float const inPassage[] = {7.5f, 9.0f, 10.5f, 12.0f, 13.5f, 15.0f};
    for (size_t k = 0; k < stream.size(); ++k) {
        send(stream[k].id, inPassage[k], 3.0f, 1.0f, 3.0f);
    }
    send(9, 2.5f, 1.2f, 16.5f, 4.5f);
    int rounds = 0;
    unsigned int now = 1000;
    for (int frame = 0; frame < 60 * 30 && !host->finished[9] && !host->ended[9]; ++frame, now += 33) {
        MoveInterface::update(now, 33, 1000);
        for (Loop const& walker : stream) {
            if (host->finished[walker.id] || host->ended[walker.id]) {
                // Back into the east room and through the passage once more.
                host->finished[walker.id] = host->ended[walker.id] = false;
                MoveInterface::removeEntity(walker.id);
                send(walker.id, walker.x, walker.y, 1.0f, 3.0f);
                ++rounds;
            }
        }
    }
    EXPECT_TRUE(host->finished[9]) << "after " << (now - 1000) << " ms at " << host->positions[9].mX << ", "
                                   << host->positions[9].mY << ", the stream having gone through " << rounds
                                   << " times";
    EXPECT_FALSE(host->ended[9]);
}

namespace {

// The same walkers on another mesh.
class PassingOn : public PassingEntities {
protected:
    explicit PassingOn(VESK::Map::NavMeshContainer* other) : other(other) {}
    void SetUp() override {
        host = new CrowdHost();  // the library holds it from here on
        MoveInterface::initLibrary(VESK::Common::SharedPtr<VESK::VeskMove2::Callback>(host));
        ASSERT_TRUE(MoveInterface::initMovement(VESK_SHIPPED_MOVEMENT_CONFIG, other.get()));
    }
    std::unique_ptr<VESK::Map::NavMeshContainer> other;
};

struct GapAndDoorway : PassingOn {
    GapAndDoorway() : PassingOn(buildGapAndDoorway()) {}
};

}  // namespace

// An entity stands in a gap too narrow for a body (no command: nothing makes it give way), and
// a walker is sent along the corridor through that gap into the room. Pressing on into the
// gap, it never gets by, and its walk ends; held up until its progress watch plans again, it
// takes the doorway at the corridor's end instead and gets where it is sent.
TEST_F(GapAndDoorway, AWalkHeldUpInAGapTooNarrowForABodyGoesRoundThroughTheDoorway) {
    // As on a coarse mesh, whose paths are pulled tight.
    MoveInterface::setStraightPaths(true);
    host->positions[2] = Vec3<float>(5.0f, 1.2f, 0);
    MoveInterface::registerEntity(2, 0);
    send(1, 1.0f, 0.6f, 3.0f, 5.0f);
    float maxX = 0.0f;
    unsigned int now = 1000;
    for (int frame = 0; frame < 90 * 30 && !host->finished[1] && !host->ended[1]; ++frame, now += 33) {
        MoveInterface::update(now, 33, 1000);
        maxX = std::max(maxX, host->positions[1].mX);
    }
    EXPECT_TRUE(host->finished[1]) << "walker at " << host->positions[1].mX << ", " << host->positions[1].mY
                                   << " after " << (now - 1000) << " ms, ended " << host->ended[1];
    // Round through the doorway, not past the entity in the gap.
    EXPECT_GT(maxX, 8.5f);
}

// Two walkers meet at the gap too narrow for a body, one coming up the corridor into the room,
// the other down from the room into the corridor. The one that gives way waits in the gap's
// far mouth, so the other, never bumping into it, cannot pass either, until its progress
// watch plans again. Given way to from close by, it is held up as much: it goes round through
// the doorway at once, and the first goes through the gap, both long before that.
TEST_F(GapAndDoorway, TwoMeetingAtAGapTooNarrowForABodyBothArriveWithoutStalling) {
    MoveInterface::setStraightPaths(true);
    send(1, 3.5f, 0.6f, 5.0f, 2.5f);
    send(2, 5.0f, 2.8f, 6.5f, 0.6f);
    unsigned int now = 1000;
    unsigned int const stall = static_cast<unsigned int>(VESK::VeskMove2::ProgressWatch::STALL_SECONDS * 1000.0f);
    for (; now - 1000 < stall && !(host->finished[1] && host->finished[2]); now += 33) {
        MoveInterface::update(now, 33, 1000);
    }
    for (int id : {1, 2}) {
        EXPECT_TRUE(host->finished[id]) << "walker " << id << " at " << host->positions[id].mX << ", "
                                        << host->positions[id].mY << " after " << (now - 1000) << " ms, ended "
                                        << host->ended[id];
    }
}

// Others may push an entity a hair off the mesh along a border, further out than the node
// search's tolerance; it keeps the node it stood on. A command it gets there plans from that
// node, instead of ending at once with "no node under the start" (and again with each new
// command, for as long as it stands there). Off the corridor's south border by 0.1 mm and by
// 1 mm, near its middle and a step from its south-west corner.
TEST_F(GapAndDoorway, AnEntityPushedAHairOffItsNodeAlongABorderStillGetsWhereItIsSent) {
    struct Case {
        int id;
        float x, outside;
    };
    for (Case const c : {Case{1, 2.0f, 1e-4f}, Case{2, 2.0f, 1e-3f}, Case{3, 0.05f, 1e-4f}}) {
        SCOPED_TRACE(testing::Message() << "x " << c.x << ", " << c.outside << " m off");
        // A first short walk puts it under the movement's control, on a node.
        send(c.id, c.x, 0.5f, c.x, 0.3f);
        unsigned int now = 1000;
        for (int frame = 0; frame < 5 * 30 && !host->finished[c.id]; ++frame, now += 33) {
            MoveInterface::update(now, 33, 1000);
        }
        ASSERT_TRUE(host->finished[c.id]);
        host->finished[c.id] = false;
        host->positions[c.id] = Vec3<float>(c.x, -c.outside, 0);
        MoveInterface::update(now, 33, 1000);
        MoveInterface::setCommand(VESK::VeskMove2::MoveCommandPosition(Vec3<float>(3.0f, 0.6f, 0), c.id, -1.0f));
        for (int frame = 0; frame < 20 * 30 && !host->finished[c.id] && !host->ended[c.id]; ++frame) {
            now += 33;
            MoveInterface::update(now, 33, 1000);
        }
        EXPECT_TRUE(host->finished[c.id]) << "at " << host->positions[c.id].mX << ", " << host->positions[c.id].mY
                                          << ", ended " << host->ended[c.id] << " ("
                                          << VESK::VeskMove2::describeEndReason(host->reasons[c.id]) << ")";
        MoveInterface::removeEntity(c.id);
        host->positions.erase(c.id);
    }
}

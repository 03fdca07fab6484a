/*
 * Exercises an entity store that hands out integer IDs, keeps positions and rotations, and answers
 * shape queries through a spatial tree. The store is reached through static calls and there is one
 * at a time, so the fixture opens it before each test and closes it afterwards. Queries write the
 * IDs they find into a record, which the tests read back as a comma-separated string. Refused
 * calls answer with a failure value, and where an assertion is expected the test takes it right
 * after the call, so that it cannot mix with the next one.
 */
#include "map/support/handbuiltmesh.h"
#include "support/kitexception.h"
#include "support/testsupport.h"

#include <vesk/common/exceptions/stateexceptions.h>
#include <vesk/veskmove2/entitymanager/entityfilter.h>
#include <vesk/veskmove2/entitymanager/veskentitymanagerimpl.h>
#include <vesk/veskmove2/entitymanager/veskentitymanagerinterface.h>
#include <vesk/veskmove2/geom/geomaabb.h>
#include <vesk/veskmove2/geom/geomcircle.h>
#include <vesk/veskmove2/geom/geomdatacircle.h>
#include <vesk/veskmove2/geom/geomsector.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

using VESK::Common::Exceptions::NotSupportedException;
using VESK::Common::Math::Vec2;
using VESK::Common::Math::Vec3;
using namespace VESK::VeskMove2;
using VeskTest::takeSingleAssertion;

namespace {

typedef VESKEntityManagerInterface Store;

// Only the start of the text; the test adds the refused position and the rest.
std::string const OUTSIDE_BOUNDS = "isInsideBounds(position)\nError Message: position ";

// A sensing record over a copy of any shape (the store asks the record's shape only).
struct ShapeQuery : GeomDataCircle<int> {
    // The base is given a throwaway circle. The record owns its shape, so that circle is deleted
    // before the clone takes its place, and the caller may pass a temporary.
    explicit ShapeQuery(Geom const& shape) : GeomDataCircle<int>(Vec3<float>(), 0.0f, 2) {
        delete mGeom;
        mGeom = shape.clone();
    }
    // Lists the IDs in the order the store inserted them, so a comparison checks the order as well
    // as the content.
    std::string ids() {
        std::string text;
        for (unsigned int i = 0; i < getCount(); ++i) {
            text += (i > 0 ? "," : "") + std::to_string(*getData(i));
        }
        return text;
    }
};

// Accepts the IDs in `accepted`.
struct SetFilter : EntityFilter {
    explicit SetFilter(std::set<int> ids) : accepted(std::move(ids)) {}
    // The position is ignored, so a result depends on the ID alone.
    bool accept(Vec3<float>, int entityID) override { return accepted.count(entityID) > 0; }
    std::set<int> accepted;
};

// The store over (0, 0) - (20, 10), z up (the tree's box reaches from -0.5 to 20.5 and 10.5).
struct EntityStore : ::testing::Test {
    // A fatal failure here keeps the test body from running without a store.
    void SetUp() override { ASSERT_TRUE(Store::init(Vec2<float>(0, 0), Vec2<float>(20, 10), 2)); }
    void TearDown() override {
        // Some tests close the store themselves, and closing without one raises an assertion.
        if (Store::getStore() != nullptr) {
            Store::close();
        }
    }

    std::vector<int> walk() {
        std::vector<int> ids;
        for (IDIterator it = Store::beginEntities(); it != Store::endEntities(); ++it) {
            ids.push_back(*it);
        }
        return ids;
    }

    Vec3<float> positionOf(int id) {
        // A position no test expects, so a failed lookup cannot pass for a real answer.
        Vec3<float> position(-99, -99, -99);
        EXPECT_TRUE(Store::getEntityPosition(id, position));
        return position;
    }
};

}  // namespace

TEST_F(EntityStore, IDsAreTableSlotsReusedLastRemovedFirst) {
    EXPECT_EQ(0, Store::registerEntity(Vec3<float>(1, 1, 0)));
    EXPECT_EQ(1, Store::registerEntity(Vec3<float>(2, 2, 0)));
    EXPECT_EQ(2, Store::registerEntity(Vec3<float>(3, 3, 0)));
    EXPECT_TRUE(Store::removeEntity(1));
    // Stored rotations are wrapped to zero or above, so -1 cannot be mistaken for one.
    EXPECT_EQ(-1.0f, Store::getEntityRotation(1));
    // Both outputs are preset to show that a failed lookup leaves the caller's variables alone.
    Vec3<float> untouched(7, 7, 7);
    float rotation = 5.0f;
    EXPECT_FALSE(Store::getEntityPosition(1, untouched));
    EXPECT_FALSE(Store::getEntityPositionAndRotation(1, untouched, rotation));
    EXPECT_EQ(Vec3<float>(7, 7, 7), untouched);
    EXPECT_EQ(5.0f, rotation);
    // In order: a freed slot, a negative ID, the first slot not yet used and one far beyond the
    // table.
    for (int bad : {1, -1, 3, 1000}) {
        EXPECT_FALSE(Store::removeEntity(bad));
        EXPECT_FALSE(Store::setEntityPosition(bad, Vec3<float>()));
        EXPECT_FALSE(Store::setEntityRotation(bad, 1.0f));
        EXPECT_FALSE(Store::setEntityPositionAndRotation(bad, Vec3<float>(), 1.0f));
    }
    // The freed slot 1 is used before a fresh slot 3, so an ID kept after removal may come to mean
    // another entity.
    EXPECT_EQ(1, Store::registerEntity(Vec3<float>(4, 4, 0)));
    EXPECT_EQ(Vec3<float>(4, 4, 0), positionOf(1));
    EXPECT_EQ(0.0f, Store::getEntityRotation(1));
}

TEST_F(EntityStore, RotationsAreWrappedIntoOneTurn) {
    int id = Store::registerEntity(Vec3<float>(1, 1, 0));
    struct Case {
        float given;
        float stored;
    };
    // Whole turns are added or taken off until the angle lies in [0, 2π): 7 - 6.2831855 =
    // 0.7168145, and -20 plus four turns gives 5.132741. For -1e-10, adding one turn rounds to
    // exactly 2π in float, which has to become 0.
    for (Case const& c : {Case{-1.5707964f, 4.712389f}, Case{6.2831855f, 0.0f}, Case{4.712389f, 4.712389f},
                          Case{7.0f, 0.7168145f}, Case{-1e-10f, 0.0f}, Case{-20.0f, 5.132741f}}) {
        SCOPED_TRACE(c.given);
        EXPECT_TRUE(Store::setEntityRotation(id, c.given));
        EXPECT_FLOAT_EQ(c.stored, Store::getEntityRotation(id));
        // The upper end is checked apart because EXPECT_FLOAT_EQ accepts values a few float steps
        // away.
        EXPECT_LT(Store::getEntityRotation(id), 6.2831855f);
    }
    Vec3<float> position;
    float rotation = 0;
    EXPECT_TRUE(Store::setEntityPositionAndRotation(id, Vec3<float>(2, 3, 4), -1.5707964f));
    EXPECT_TRUE(Store::getEntityPositionAndRotation(id, position, rotation));
    EXPECT_EQ(Vec3<float>(2, 3, 4), position);
    EXPECT_FLOAT_EQ(4.712389f, rotation);
}

TEST_F(EntityStore, AShapeQueryAddsTheEntitiesInsideItsRadiusAndShape) {
    std::vector<Vec3<float>> const positions = {
        Vec3<float>(10, 5, 0),     // 0: the centre
        Vec3<float>(11.9f, 5, 0),  // 1: inside
        Vec3<float>(12.01f, 5, 0), // 2: just outside
        Vec3<float>(9, 5, 0),      // 3: behind
        Vec3<float>(10, 5, 3)};    // 4: above, out of the radius
    for (size_t i = 0; i < positions.size(); ++i) {
        ASSERT_EQ(static_cast<int>(i), Store::registerEntity(positions[i]));
    }

    ShapeQuery circle(GeomCircle(Vec3<float>(10, 5, 0), 2.0f));
    circle.insertData(Vec3<float>(), 99);  // the store does not clear the record
    // The count covers only the three entities this call added, not the 99 that was there before.
    EXPECT_EQ(3u, Store::getEntitiesInGeom(&circle));
    EXPECT_EQ("99,0,1,3", circle.ids());

    // A sector facing +x: the entity behind lies within the radius but outside the wedge. The
    // filtered query tests the radius only, and gives the nearest first.
    ShapeQuery sector(GeomSector(Vec3<float>(10, 5, 0), 2.0f, 0.5f, 0.0f));
    EXPECT_EQ(2u, Store::getEntitiesInGeom(&sector));
    EXPECT_EQ("0,1", sector.ids());
    ShapeQuery filtered(GeomSector(Vec3<float>(10, 5, 0), 2.0f, 0.5f, 0.0f));
    SetFilter all({0, 1, 2, 3, 4});
    EXPECT_EQ(3u, Store::getFilteredEntitiesInGeom(&filtered, &all, 10));
    // Distances from the centre are 0 for entity 0, 1 for entity 3 and 1.9 for entity 1, hence the
    // order.
    EXPECT_EQ("0,3,1", filtered.ids());
}

TEST_F(EntityStore, FilteredQueriesStopAtMaxCountAndAskOnlyTheFilter) {
    for (float x : {5.0f, 6.0f, 7.0f, 8.0f, 9.0f}) {
        Store::registerEntity(Vec3<float>(x, 5, 0));
    }
    ShapeQuery query(GeomCircle(Vec3<float>(9, 5, 0), 10.0f));
    SetFilter even({0, 2, 4});
    EXPECT_EQ(0u, Store::getFilteredEntitiesInGeom(&query, &even, 0));
    // From x = 9, entities 4, 2 and 0 lie at distances 0, 2 and 4, so the limit cuts off entity 0.
    // Entity 3, at distance 1, is refused by the filter and does not use up a place.
    EXPECT_EQ(2u, Store::getFilteredEntitiesInGeom(&query, &even, 2));
    EXPECT_EQ("4,2", query.ids());
    // A null record or filter is answered with 0 rather than dereferenced.
    EXPECT_EQ(0u, Store::getFilteredEntitiesInGeom(nullptr, &even, 2));
    EXPECT_EQ(0u, Store::getFilteredEntitiesInGeom(&query, nullptr, 2));
    EXPECT_EQ(0u, Store::getEntitiesInGeom(nullptr));
}

TEST_F(EntityStore, ABoxQueryLeavesItsCornersOut) {
    // The box (0, 0) - (4, 2) has centre (2, 1) and radius 2: (0.1, 0.1) is inside the box but
    // 2.1 from its centre.
    int const corner = Store::registerEntity(Vec3<float>(0.1f, 0.1f, 0));
    int const middle = Store::registerEntity(Vec3<float>(3, 1, 0));
    ShapeQuery box(GeomAABB(Vec3<int>(0, 0, 0), Vec3<int>(4, 2, 0)));
    EXPECT_TRUE(box.getGeom()->isInside(Vec3<float>(0.1f, 0.1f, 0)));
    // An entity must pass both the radius and the shape test. The radius of 2 is half the longer
    // side, while reaching the corners would take half the diagonal, about 2.24.
    EXPECT_EQ(1u, Store::getEntitiesInGeom(&box));
    EXPECT_EQ(std::to_string(middle), box.ids());
    EXPECT_NE(corner, middle);
}

TEST_F(EntityStore, IteratorsWalkLiveIDsAndEndAfterTheLast) {
    EXPECT_TRUE(Store::beginEntities() == Store::endEntities());
    for (int i = 0; i < 6; ++i) {
        Store::registerEntity(Vec3<float>(static_cast<float>(i), 1, 0));
    }
    // The removals leave gaps before, between and after the live IDs 1 and 3, so begin, step and
    // end each have freed slots to skip.
    Store::removeEntity(0);
    Store::removeEntity(2);
    Store::removeEntity(4);
    Store::removeEntity(5);
    EXPECT_EQ((std::vector<int>{1, 3}), walk());
    IDIterator last = Store::beginEntities();
    ++last;
    EXPECT_EQ(3, *last);
    ++last;
    EXPECT_TRUE(last == Store::endEntities());  // past the freed slots 4 and 5

    // The entity an iterator stands on may go before it steps on.
    IDIterator it = Store::beginEntities();
    // Slot 1 is free when the iterator moves on, yet it still finds 3, so a loop may remove the
    // entities it visits.
    Store::removeEntity(*it);
    ++it;
    EXPECT_EQ(3, *it);
}

TEST_F(EntityStore, PositionsOutsideTheBoundsAreRefused) {
    EXPECT_EQ(-1, Store::registerEntity(Vec3<float>(20.5f, 5, 0)));  // the box is open at max u
    EXPECT_EQ(OUTSIDE_BOUNDS + "(20.500000, 5.000000, 0.000000) lies outside the bounds given to "
                               "VESKEntityManagerInterface::init",
              takeSingleAssertion());
    EXPECT_EQ(-1, Store::registerEntity(Vec3<float>(5, -0.5f, 0)));  // and at min v
    takeSingleAssertion();
    // The two edges that do belong to the box: minimum u and maximum v.
    EXPECT_EQ(0, Store::registerEntity(Vec3<float>(-0.5f, 10.5f, 0)));

    int id = Store::registerEntity(Vec3<float>(5, 5, 0));
    EXPECT_FALSE(Store::setEntityPosition(id, Vec3<float>(30, 5, 0)));
    EXPECT_EQ(Vec3<float>(5, 5, 0), positionOf(id));
    EXPECT_FALSE(Store::setEntityPositionAndRotation(id, Vec3<float>(30, 5, 0), 1.0f));
    EXPECT_EQ(Vec3<float>(5, 5, 0), positionOf(id));
    // The call answered false, yet the rotation was stored. Only the position is refused, so false
    // does not mean that nothing changed.
    EXPECT_EQ(1.0f, Store::getEntityRotation(id));
    // The tree still holds the entity where its record says.
    EXPECT_TRUE(Store::setEntityPosition(id, Vec3<float>(6, 5, 0)));
    EXPECT_TRUE(Store::removeEntity(id));
}

TEST_F(EntityStore, ASecondInitRebuildsTheTreeOrKeepsItWhenAnEntityWouldFallOutside) {
    for (int i = 0; i < 12; ++i) {
        Store::registerEntity(Vec3<float>(1.0f + i, 1.0f + (i % 3), 0));
    }
    // The twelve entities stay registered while the tree is built anew over the larger bounds.
    EXPECT_TRUE(Store::init(Vec2<float>(0, 0), Vec2<float>(40, 40), 2));
    EXPECT_NE(-1, Store::registerEntity(Vec3<float>(35, 35, 0)));
    ShapeQuery everything(GeomCircle(Vec3<float>(20, 20, 0), 40.0f));
    // Twelve old entities and the new one. The farthest, at (1, 1), is about 26.9 from the centre
    // and well within 40.
    EXPECT_EQ(13u, Store::getEntitiesInGeom(&everything));
    // Puts entity 3 outside the smaller bounds tried next.
    EXPECT_TRUE(Store::setEntityPosition(3, Vec3<float>(30, 2, 0)));
    EXPECT_TRUE(Store::removeEntity(4));

    EXPECT_FALSE(Store::init(Vec2<float>(0, 0), Vec2<float>(10, 10), 2));
    // Entities 10, 11 and 12 lie outside the new bounds too, but only the first one in ID order is
    // named, in a single assertion.
    EXPECT_EQ("isInsideBounds(position)\nError Message: entity 3 at (30.000000, 2.000000, 0.000000) lies outside the "
              "new bounds",
              takeSingleAssertion());
    EXPECT_NE(-1, Store::registerEntity(Vec3<float>(38, 38, 0)));  // the old bounds hold
    EXPECT_TRUE(Store::removeEntity(3));
}

TEST_F(EntityStore, TheBoundsOfAMeshAreItsFullBoxAndItsUpAxis) {
    // Closes the fixture's store, so the bounds checked below come from the mesh alone.
    Store::close();
    VeskTest::SmallMesh mesh;
    ASSERT_TRUE(Store::init(mesh.container));
    VESK::Common::Geom::AABB2D<float> bounds = mesh.container->getFullBoundingBox();
    EXPECT_EQ(2, Store::getStore()->mMainUpAxis);
    // The margin around the mesh is 0.5, as with explicit bounds: 0.4 beyond the edge is accepted,
    // 0.6 is refused.
    EXPECT_NE(-1, Store::registerEntity(Vec3<float>(bounds.mMin.mX - 0.4f, bounds.mMax.mY + 0.4f, 0)));
    EXPECT_EQ(-1, Store::registerEntity(Vec3<float>(bounds.mMin.mX - 0.6f, bounds.mMax.mY, 0)));
    takeSingleAssertion();
    EXPECT_FALSE(Store::init(nullptr));
    EXPECT_EQ("mesh != NULL\nError Message: no navigation mesh", takeSingleAssertion());
}

TEST_F(EntityStore, InvertedBoundsAssertAndGoOn) {
    Store::close();
    // Equal x bounds already break the strict comparison. The assertion is only raised and init
    // carries on; the margin then turns the zero width into a box from 4.5 to 5.5.
    EXPECT_TRUE(Store::init(Vec2<float>(5, 0), Vec2<float>(5, 10), 2));
    EXPECT_EQ("mapMin.mX<mapMax.mX\nError Message: Minimum coordinate of the level's bounding rectangle must be "
              "small than maximum coordinate",
              takeSingleAssertion());
    EXPECT_EQ(0, Store::registerEntity(Vec3<float>(5.2f, 3, 0)));  // within the widened box
}

TEST_F(EntityStore, EntitiesStackedAtOnePointShareALeaf) {
    // These entities differ in height only. The bounds span just the two ground axes, so no split
    // along those could part them and one leaf has to hold them all.
    for (int i = 0; i < 8; ++i) {
        ASSERT_EQ(i, Store::registerEntity(Vec3<float>(3, 3, static_cast<float>(i))));
    }
    Store::registerEntity(Vec3<float>(3.001f, 3, 0));
    ShapeQuery column(GeomCircle(Vec3<float>(3, 3, 2), 1.5f));
    // The distance is measured in all three dimensions: heights 1 to 3 lie within 1 of the centre,
    // while 0 and 4 are 2 away. The neighbour at 3.001 has height 0 and drops out as well.
    EXPECT_EQ(3u, Store::getEntitiesInGeom(&column));
    EXPECT_EQ("1,2,3", column.ids());
}

TEST_F(EntityStore, QueriesMatchABruteForceSearchThroughRandomMovesAndRemovals) {
    // The fixed seed repeats the same sequence on each run, so a failure can be reproduced by its
    // step number.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> x(0, 20), y(0, 10);
    std::map<int, Vec3<float>> live;
    for (int step = 0; step < 3000; ++step) {
        int action = static_cast<int>(random() % 4);
        // Below ten entities a step always adds one, so the modulo by the map's size in the other
        // branches never divides by zero. Otherwise 0 adds, 1 removes, 2 jumps anywhere and 3
        // takes a small step.
        if (live.size() < 10 || action == 0) {
            Vec3<float> position(x(random), y(random), 0);
            live[Store::registerEntity(position)] = position;
        } else if (action == 1) {
            auto victim = std::next(live.begin(), static_cast<long>(random() % live.size()));
            ASSERT_TRUE(Store::removeEntity(victim->first));
            live.erase(victim);
        } else {
            auto mover = std::next(live.begin(), static_cast<long>(random() % live.size()));
            // Small steps stay in the leaf, big ones cross the tree.
            Vec3<float> const& old = mover->second;
            // The cap at 19.9 keeps an entity that is pushed right again and again inside the
            // bounds. The new position is computed before the map entry that old refers to is
            // overwritten.
            Vec3<float> position = action == 2 ? Vec3<float>(x(random), y(random), 0)
                                               : Vec3<float>(std::min(19.9f, old.mX + 0.01f), old.mY, 0);
            ASSERT_TRUE(Store::setEntityPosition(mover->first, position));
            mover->second = position;
        }
        if (step % 50 == 0) {
            Vec3<float> center(x(random), y(random), 0);
            // Radii run from 0.5 to 4.4 in steps of 0.1.
            float radius = 0.5f + static_cast<float>(random() % 40) / 10.0f;
            ShapeQuery query(GeomCircle(center, radius));
            Store::getEntitiesInGeom(&query);
            // Compared as sets, because the unfiltered query follows the tree and its order
            // carries no meaning.
            std::set<int> found, expected;
            for (unsigned int i = 0; i < query.getCount(); ++i) {
                found.insert(*query.getData(i));
            }
            for (auto const& entity : live) {
                // An entity exactly on the radius counts as inside.
                if ((entity.second - center).lengthSquared() <= radius * radius) {
                    expected.insert(entity.first);
                }
            }
            ASSERT_EQ(expected, found) << "step " << step;
        }
    }
}

TEST_F(EntityStore, StateFilesAreNotSupported) {
    // Both calls throw even with a store open, each with its own message.
    EXPECT_EQ("streaming needs to be implemented for new common",
              VeskTest::thrownMessage<NotSupportedException>([] { Store::saveState("store.bin"); }));
    EXPECT_EQ("streaming not yet supported",
              VeskTest::thrownMessage<NotSupportedException>([] { Store::loadState("store.bin"); }));
}

TEST_F(EntityStore, WithoutAStoreEveryCallAssertsAndAnswersNothing) {
    Store::close();
    // Asking for the store is the one call here that raises no assertion, which is why TearDown
    // can use it as a test.
    EXPECT_EQ(nullptr, Store::getStore());
    std::string const noStore =
        "store != NULL\nError Message: no entity store: call VESKEntityManagerInterface::init first";
    Vec3<float> position;
    float rotation = 0;
    ShapeQuery query(GeomCircle(Vec3<float>(), 1.0f));
    SetFilter filter({});
    // Each entry makes one call and tells whether it gave its failure value. The loop below then
    // expects exactly one assertion from it.
    std::vector<std::function<bool()>> const calls = {
        [&] { return Store::registerEntity(position) == -1; },
        [&] { return !Store::removeEntity(0); },
        [&] { return !Store::setEntityPosition(0, position); },
        [&] { return !Store::setEntityRotation(0, 1.0f); },
        [&] { return !Store::setEntityPositionAndRotation(0, position, 1.0f); },
        [&] { return !Store::getEntityPosition(0, position); },
        [&] { return Store::getEntityRotation(0) == -1.0f; },
        [&] { return !Store::getEntityPositionAndRotation(0, position, rotation); },
        [&] { return Store::getEntitiesInGeom(&query) == 0; },
        [&] { return Store::getFilteredEntitiesInGeom(&query, &filter, 3) == 0; },
        [&] { return Store::beginEntities() == IDIterator(0, nullptr); },
        [&] { return Store::endEntities() == IDIterator(0, nullptr); },
        [&] {
            // Closing returns nothing to compare, so only its assertion counts.
            Store::close();
            return true;
        },
    };
    for (size_t i = 0; i < calls.size(); ++i) {
        // Adds the index to a failure message, since the lambdas have no names to tell them apart.
        SCOPED_TRACE(i);
        EXPECT_TRUE(calls[i]());
        EXPECT_EQ(noStore, takeSingleAssertion());
    }
}

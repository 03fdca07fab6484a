#include "support/kitexception.h"
#include "support/testsupport.h"
#include "veskmove2/support/movementtest.h"

#include <vesk/common/exceptions/argumentexception.h>
#include <vesk/map/path/characterconfig.h>
#include <vesk/map/path/compiledsearchconfig.h>
#include <vesk/map/path/searchconfig.h>
#include <vesk/veskmove2/entityinfo.h>
#include <vesk/veskmove2/entitymanager.h>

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
using VeskTest::SmallMesh;
using VeskTest::thrownMessage;

namespace {

Vec3<float> const IN_A(2.5f, 2.5f, 0.0f);

struct EntityRegistry : VeskTest::MovementOnSmallMesh {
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
        walker.setSurfaceCostFactor("mud", 3.0f);
        config.addCharacter(walker);
        return config.compile(mesh.container);
    }
};

}  // namespace

TEST_F(EntityRegistry, RegistersRecordsUnderTheirIDsInAscendingOrder) {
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

    EXPECT_EQ(one, entities->getEntity(1));
    EXPECT_EQ(1, entities->mCachedID);
    EXPECT_EQ(one, entities->mCachedEntity);
    // The second lookup of the same ID does not search: it finds the record even with the
    // map entry taken away.
    entities->mEntities.erase(1);
    EXPECT_EQ(one, entities->getEntity(1));
    entities->mEntities[1] = one;

    // A found ID replaces the cached pair; a miss leaves it.
    EXPECT_EQ(two, entities->getEntity(2));
    EXPECT_EQ(nullptr, entities->getEntity(99));
    EXPECT_EQ(2, entities->mCachedID);
    EXPECT_EQ(two, entities->mCachedEntity);

    EXPECT_EQ(two, entities->requireEntity(2));
    EXPECT_EQ("entityID: Can't find entity 99", thrownMessage<ArgumentException>([&] { entities->requireEntity(99); }));
    EXPECT_EQ("entityID: Can't find entity -7", thrownMessage<ArgumentException>([&] { entities->requireEntity(-7); }));
}

TEST_F(EntityRegistry, KeepsTheNodeEachEntityWasLastFoundOn) {
    VeskTest::registerEntity(1, 0);
    EXPECT_FALSE(entities->getEntityNodeID(1).isValid());
    entities->setEntityNodeID(1, SmallMesh::C.id());
    EXPECT_EQ(SmallMesh::C.id(), static_cast<uint32_t>(entities->getEntityNodeID(1)));

    EXPECT_EQ("entityID: Can't find entity 2", thrownMessage<ArgumentException>([&] { entities->getEntityNodeID(2); }));
    EXPECT_EQ("entityID: Can't find entity 2",
              thrownMessage<ArgumentException>([&] { entities->setEntityNodeID(2, SmallMesh::C.id()); }));
}

TEST_F(EntityRegistry, PositionAndDirectionComeFromTheHostAtGroundHeight) {
    VeskTest::registerEntity(1, 0);
    callback->positions = {{1, Vec3<float>(2.5f, 2.5f, 0.8f)},       // above A
                           {42, Vec3<float>(17.5f, 2.5f, 0.9f)},     // above D, not registered
                           {43, Vec3<float>(30.0f, 30.0f, 4.0f)}};  // off the mesh
    callback->rotations = {{1, 1.5707964f}, {42, 3.1415927f}};
    struct Case {
        int id;
        Vec3<float> position;
        float rotation;
    };
    Case const cases[] = {
        {1, Vec3<float>(2.5f, 2.5f, 0.0f), 1.5707964f},
        {42, Vec3<float>(17.5f, 2.5f, 0.5f), 3.1415927f},
        {43, Vec3<float>(30.0f, 30.0f, 4.0f), 0.0f},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.id);
        callback->calls.clear();
        Vec3<float> position;
        Vec2<float> direction;
        EXPECT_TRUE(entities->getEntityPositionAndDirection(c.id, position, direction));
        EXPECT_EQ(c.position, position);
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
        float cost = -1.0f;
        EXPECT_EQ(c.reached, entities->traceLine(cost, 1, c.from, c.to, c.config));
        EXPECT_EQ(c.cost, cost);
    }
}

TEST_F(EntityRegistry, TraceLineNeedsTheRecordAndAConfiguration) {
    float cost = -1.0f;
    EXPECT_EQ("entityID: Can't find entity 1",
              thrownMessage<ArgumentException>([&] { entities->traceLine(cost, 1, IN_A, IN_A, configOf("child")); }));
    EXPECT_EQ(-1.0f, cost);

    VeskTest::registerEntity(1, 0);
    EXPECT_FALSE(entities->traceLine(cost, 1, IN_A, Vec3<float>(4.0f, 2.5f, 0.0f), CompiledSearchConfigPtr()));
    EXPECT_EQ("!config.isNull()\nError Message: A line trace needs a search configuration",
              VeskTest::takeSingleAssertion());
    EXPECT_EQ(0.0f, cost);
}

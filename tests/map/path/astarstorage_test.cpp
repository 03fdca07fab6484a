/*
 * Drives three kinds of A* node storage: tables per sector with packed states, a hash map filled
 * on first use, and blocks of records for the points of subdivided edges. The first two are tested
 * through keys, states, the open list and the start table; the block storage is measured against
 * SubdivisionAStarMap, whose walk and positions serve as the reference. The tests hold record
 * pointers across later lookups, so a record must keep its address until the storage is reset or
 * cleared. After that, a key asked for again must come back as new.
 */
#include "map/support/handbuiltmesh.h"
#include "path/astar/fastastarstorage.h"
#include "path/astar/hashmapnodestorage.h"
#include "path/astar/navmeshastarstorage.h"
#include "path/astar/subdivisionnodestorage.h"
#include "path/subdivisionastarmap.h"
#include "support/testsupport.h"

#include <vesk/map/interface.h>
#include <vesk/map/navmesh/navmeshcontainer.h>

#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <vector>

using VESK::Map::GlobalNodeID;
using VESK::Map::NavMeshSector;
using namespace VESK::Map::Path;
using VeskTest::SmallMesh;

namespace {

VESK::Common::SharedPtr<VESK::Common::Memory::Allocator> const& getGlobalAllocator() {
    return VESK::Map::Interface::getGlobalAllocator();
}

// Needs no members: the midpoint storage is made with a null map and is asked only for tables,
// states and records.
struct MidpointMap {};
// Supplies the key type alone, since the hash storage also gets a null map pointer and never walks
// or measures anything here.
struct SubdivisionMap {
    typedef SubdivisionKey Key;
};
// Has no cost function, which compiles because no test here asks a storage for a cost.
struct NoCost {};

typedef NavMeshAStarStorage<MidpointMap, NoCost> MidpointStorage;
typedef AStar::FastAStarStorage<SubdivisionMap, NoCost, AStar::HashMapNodeStorage<SubdivisionMap>> HashStorage;

}  // namespace

// Table sizes are taken from the container at init and stay as they are until the next init, so
// covers() answers for the tables and not for the mesh as it stands now.
TEST(NavMeshAStarStorage, TablesCoverTheLoadedSectorsAndKeepTheirSize) {
    SmallMesh mesh;
    // Sector 1 is not loaded while the tables are made.
    NavMeshSector* second = mesh.container->getSector(1);
    // Only the slot is emptied; the sector itself is kept in `second` so that it can be put back.
    mesh.container->setSector(1, nullptr);
    MidpointStorage storage(nullptr, getGlobalAllocator());
    storage.init(mesh.container);
    // Put back before the checks, so that C being uncovered shows that the tables remember the
    // moment of init.
    mesh.container->setSector(1, second);

    // An empty slot still counts as a sector, but with no nodes: two sectors, holding 3 and 0.
    EXPECT_EQ(2u, storage.getNumSectors());
    EXPECT_EQ(3u, storage.getNumNodes(0));
    EXPECT_EQ(0u, storage.getNumNodes(1));
    EXPECT_TRUE(storage.covers(SmallMesh::ISLAND.id()));
    // Sector 0 has the indices 0 to 2, so 3 is the first one past its end.
    EXPECT_FALSE(storage.covers(GlobalNodeID(0, 3)));
    EXPECT_FALSE(storage.covers(SmallMesh::C.id()));
    EXPECT_FALSE(storage.covers(GlobalNodeID(2, 0)));
    // The invalid id must be turned down like any other id outside the tables, without a lookup.
    EXPECT_FALSE(storage.covers(GlobalNodeID::INVALID_NODEID));

    // Running init again picks up the sector loaded since.
    storage.init(mesh.container);
    EXPECT_EQ(2u, storage.getNumNodes(1));
    EXPECT_TRUE(storage.covers(SmallMesh::D.id()));

    // A smaller count keeps the arrays: records stay where they are.
    storage.init(0, 40);
    // Index 39 is the last of the 40, so its address would be lost if the smaller count below gave
    // up memory.
    MidpointStorage::Record* record = storage.getRecord(GlobalNodeID(0, 39));
    storage.init(0, 2);
    // Coverage follows the current count and not the kept capacity: the island's index 2 is
    // outside a count of 2.
    EXPECT_FALSE(storage.covers(SmallMesh::ISLAND.id()));
    storage.init(0, 40);
    EXPECT_EQ(record, storage.getRecord(GlobalNodeID(0, 39)));

    // Sector 2 is one past the two known ones. The call must report this and leave the tables as
    // they were, which the covers() check after it confirms.
    storage.init(2, 5);
    EXPECT_EQ("sectorID < mNumSectors\nError Message: sectorID out of range, did you call init(numSectors) ?",
              VeskTest::takeSingleAssertion());
    EXPECT_FALSE(storage.covers(GlobalNodeID(2, 0)));
}

// Writing one node's state must leave its neighbours in the same byte alone, and reset must clear
// every sector along with the open list and the start table.
TEST(NavMeshAStarStorage, StatesArePackedTwoBitsPerNodeAndClearedForEachSearch) {
    SmallMesh mesh;
    MidpointStorage storage(nullptr, getGlobalAllocator());
    storage.init(mesh.container);
    storage.init(0, 9);  // three state bytes, the last one partly used

    // Nine nodes at two bits take 18 bits. Neighbours mostly differ, so a write that spilled over
    // or used the wrong shift would change a value read back later.
    std::vector<uint32_t> states = {2, 1, 0, 2, 1, 1, 2, 0, 1};
    for (uint32_t i = 0; i < states.size(); ++i) {
        storage.setState(GlobalNodeID(0, i), states[i]);
    }
    storage.setState(SmallMesh::C.id(), ASTAR_NODE_CLOSED);
    // Overwrites a state that is already set. A setter that only merged bits in would turn 2 into
    // 3 here, so the old two bits have to be cleared first.
    storage.setState(GlobalNodeID(0, 0), ASTAR_NODE_OPEN);  // a closed node reopened
    states[0] = ASTAR_NODE_OPEN;
    for (uint32_t i = 0; i < states.size(); ++i) {
        EXPECT_EQ(states[i], storage.getState(GlobalNodeID(0, i))) << "node " << i;
    }
    // D lies in the same sector as C, which was just closed, and must not have been touched by
    // that.
    EXPECT_EQ(static_cast<uint32_t>(ASTAR_NODE_NEW), storage.getState(SmallMesh::D.id()));

    MidpointStorage::Record* record = storage.getRecord(SmallMesh::A.id());
    record->mF = 3;
    storage.getOpenList().push(record);
    // The start table ties a record to its key. findStartKey goes by the record's address, so it
    // finds A and returns null for B, which was never entered.
    storage.getStartTable().push_back(MidpointStorage::StartEntry{record, SmallMesh::A.id()});
    EXPECT_EQ(SmallMesh::A.id(), *storage.findStartKey(record));
    EXPECT_EQ(nullptr, storage.findStartKey(storage.getRecord(SmallMesh::B.id())));

    storage.reset();
    for (uint32_t i = 0; i < states.size(); ++i) {
        EXPECT_EQ(static_cast<uint32_t>(ASTAR_NODE_NEW), storage.getState(GlobalNodeID(0, i)));
    }
    // C was closed in sector 1, so this fails if reset clears only the first sector.
    EXPECT_EQ(static_cast<uint32_t>(ASTAR_NODE_NEW), storage.getState(SmallMesh::C.id()));
    EXPECT_TRUE(storage.getOpenList().empty());
    EXPECT_TRUE(storage.getStartTable().empty());
}

// Makes 40 * 5 * 20 = 4000 records, enough for the map to grow repeatedly while pointers to
// earlier records are still held.
TEST(HashMapNodeStorage, RecordsAreMadeOnFirstUseAndKeepTheirAddress) {
    HashStorage storage(nullptr, getGlobalAllocator());
    AStar::HashMapNodeStorage<SubdivisionMap>& nodes = storage.getNodeStorage();

    // Many points of few nodes, as a subdivision search makes them, across several rehashes.
    std::vector<SubdivisionKey> keys;
    std::vector<HashStorage::Record*> made;
    for (uint32_t node = 0; node < 40; ++node) {
        for (uint16_t edge = 0; edge < 5; ++edge) {
            for (uint16_t point = 0; point < 20; ++point) {
                keys.push_back(SubdivisionKey(GlobalNodeID(node % 3, node), edge, point));
                HashStorage::Record* record = storage.getRecord(keys.back());
                // A fresh record has no parent and no link, so a path traced back through parents
                // would stop at it.
                EXPECT_EQ(SubdivisionKey::invalid(), record->mParent);
                EXPECT_EQ(SubdivisionKey::NONE, record->mOwnEdge);
                EXPECT_EQ(SubdivisionKey::NONE, record->mOwnPoint);
                EXPECT_EQ(static_cast<uint32_t>(ASTAR_NODE_NEW), record->mState);
                // The running number marks the record. In the second pass it tells whether a key
                // found its own record with its contents intact.
                record->mG = static_cast<float>(made.size());
                made.push_back(record);
            }
        }
    }
    // One record per key: looking up a key must not have made a second one.
    EXPECT_EQ(made.size(), nodes.getNumRecords());
    for (size_t i = 0; i < keys.size(); ++i) {
        ASSERT_EQ(made[i], storage.getRecord(keys[i]));
        ASSERT_EQ(static_cast<float>(i), made[i]->mG);
    }

    storage.setState(keys[7], ASTAR_NODE_OPEN);
    EXPECT_EQ(static_cast<uint32_t>(ASTAR_NODE_OPEN), storage.getState(keys[7]));
    EXPECT_EQ(static_cast<uint32_t>(ASTAR_NODE_NEW), storage.getState(keys[8]));
    // Makes keys[8] the last key used, so that the cache points at its record when reset drops all
    // records.
    storage.setState(keys[8], ASTAR_NODE_CLOSED);  // the cached key

    storage.getOpenList().push(made[7]);
    // A cache left standing here would still answer CLOSED for keys[8] from a record that is gone.
    storage.reset();
    EXPECT_EQ(0u, nodes.getNumRecords());
    EXPECT_TRUE(storage.getOpenList().empty());
    // The cached key is forgotten too: the record is new again.
    EXPECT_EQ(static_cast<uint32_t>(ASTAR_NODE_NEW), storage.getState(keys[8]));
    // Asking for a state makes the record too, so the count goes from 0 to 1.
    EXPECT_EQ(1u, nodes.getNumRecords());
}

namespace {

/// What a successor walk visits: keys, positions (exact), links and, from the storage, records.
struct Successor {
    SubdivisionKey key;
    VESK::Common::Math::Vec3<float> position;
    SubdivisionKey parent;
    uint16_t ownEdge;
    uint16_t ownPoint;
    // Stays null in a walk of the map, which knows no records.
    AStar::SubdivisionNodeStorage::Record* record;
};

// Collects the reference walk; the order of the result is the order of the visits and is compared
// as such.
std::vector<Successor> mapSuccessors(SubdivisionAStarMap const& map, SubdivisionKey const& key) {
    std::vector<Successor> out;
    map.forEachSuccessor(key, [&](SubdivisionKey const& next, VESK::Common::Math::Vec3<float> const& position,
                                  SubdivisionAStarMap::Link const& link) {
        out.push_back(Successor{next, position, link.mParent, link.mOwnEdge, link.mOwnPoint, nullptr});
    });
    return out;
}

// The same collection from the storage, whose visitor also receives the record of each successor.
std::vector<Successor> storageSuccessors(AStar::SubdivisionNodeStorage& storage, SubdivisionKey const& key) {
    std::vector<Successor> out;
    storage.forEachSuccessor(key, [&](SubdivisionKey const& next, VESK::Common::Math::Vec3<float> const& position,
                                      SubdivisionAStarMap::Link const& link,
                                      AStar::SubdivisionNodeStorage::Record* record) {
        out.push_back(Successor{next, position, link.mParent, link.mOwnEdge, link.mOwnPoint, record});
    });
    return out;
}

/// The storage walks the successors of `key` as the map does, each with the record of its key.
void expectSameWalk(SubdivisionAStarMap const& map, AStar::SubdivisionNodeStorage& storage,
                    SubdivisionKey const& key) {
    std::vector<Successor> expected = mapSuccessors(map, key);
    std::vector<Successor> walked = storageSuccessors(storage, key);
    // The loop below indexes both lists by the length of one, so it must not run on different
    // lengths. ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(expected.size(), walked.size());
    for (size_t i = 0; i < walked.size(); ++i) {
        EXPECT_EQ(expected[i].key, walked[i].key);
        EXPECT_EQ(expected[i].position, walked[i].position);
        EXPECT_EQ(key, walked[i].parent);
        EXPECT_EQ(expected[i].ownEdge, walked[i].ownEdge);
        EXPECT_EQ(expected[i].ownPoint, walked[i].ownPoint);
        // A separate lookup by key has to give the very record that the walk handed out, or a
        // search would write to two records for one point.
        EXPECT_EQ(storage.record(walked[i].key), walked[i].record);
    }
}

}  // namespace

TEST(SubdivisionNodeStorage, WalksSuccessorsAsTheMapWithOneRecordPerKey) {
    SmallMesh mesh;
    SubdivisionAStarMap map(mesh.container, 2.0f);  // three points on each 5-long link
    AStar::SubdivisionNodeStorage storage(&map, getGlobalAllocator());

    // Every key of the linked nodes, and their successors, which lie in the nodes next door.
    std::vector<SubdivisionKey> keys;
    for (VESK::Common::Math::Vec3<float> at : {VESK::Common::Math::Vec3<float>(2, 2, 0), {7, 2, 0}, {12, 2, 0},
                                                {17, 2, 0.5f}}) {
        VESK::Common::Container::Vector<SubdivisionKey> found(getGlobalAllocator());
        map.findKeys(at, found);
        keys.insert(keys.end(), found.begin(), found.end());
    }
    // The outer two nodes have one linked edge and the inner two have two, with three points each:
    // 18 keys. The check also keeps the loops below from passing on an empty list.
    ASSERT_EQ(3u + 6u + 6u + 3u, keys.size());
    for (SubdivisionKey const& key : keys) {
        SCOPED_TRACE(testing::Message() << "edge " << key.mEdge << " point " << key.mPoint);
        expectSameWalk(map, storage, key);
    }

    // Keys outside the points of linked edges: an edge without neighbour, a point beyond the
    // edge's, the middle point of a node without links, and nodes that are not there.
    std::vector<SubdivisionKey> odd = {SubdivisionKey(SmallMesh::B.id(), 1, 0),
                                       SubdivisionKey(SmallMesh::B.id(), 0, 3),
                                       SubdivisionKey(SmallMesh::B.id(), SubdivisionKey::NONE, SubdivisionKey::NONE),
                                       SubdivisionKey(SmallMesh::ISLAND.id(), SubdivisionKey::NONE,
                                                      SubdivisionKey::NONE),
                                       SubdivisionKey(SmallMesh::ISLAND.id(), 0, 0),
                                       SubdivisionKey(GlobalNodeID(0, 9), 0, 0),
                                       SubdivisionKey::invalid()};
    // The seven odd keys go behind the 18, giving 25; the checks on the island further down count
    // back from that end.
    keys.insert(keys.end(), odd.begin(), odd.end());
    std::vector<AStar::SubdivisionNodeStorage::Record*> records;
    std::set<AStar::SubdivisionNodeStorage::Record*> distinct;
    for (SubdivisionKey const& key : keys) {
        records.push_back(storage.record(key));
        distinct.insert(records.back());
        EXPECT_EQ(static_cast<uint32_t>(ASTAR_NODE_NEW), records.back()->mState);
        EXPECT_EQ(SubdivisionKey::invalid(), records.back()->mParent);
        // Numbers the records from 1, because the push comes first; record i therefore holds i +
        // 1.
        records.back()->mG = static_cast<float>(records.size());
    }
    // A set drops repeats, so equal sizes mean that no two keys share a record, the odd keys
    // included.
    EXPECT_EQ(keys.size(), distinct.size());
    // The test comes before the decrement, so the body sees 24 down to 0 and the unsigned index
    // never wraps inside it.
    for (size_t i = keys.size(); i-- > 0;) {  // the other way round, past the one-node cache
        EXPECT_EQ(records[i], storage.record(keys[i]));
        EXPECT_EQ(static_cast<float>(i + 1), records[i]->mG);
    }

    // An edge linked after its node's records were made (the island joined to A): its
    // points are walked as the map gives them and get records of their own.
    VESK::Map::NavMeshNode* island = mesh.container->findNode(SmallMesh::ISLAND.id());
    VESK::Map::NavMeshNode* a = mesh.container->findNode(SmallMesh::A.id());
    // Both sides are linked, as for the other neighbours, so the island can be reached from A and
    // A from the island.
    island->mEdges[0].mNeighbour = SmallMesh::A.id();
    a->mEdges[1].mNeighbour = SmallMesh::ISLAND.id();
    expectSameWalk(map, storage, SubdivisionKey(SmallMesh::A.id(), 1, 0));
    // Index 25 - 3 = 22 is the island's point 0 on edge 0. It had a record before the edge was
    // linked and must keep it, or a running search would lose what it stored there.
    EXPECT_EQ(records[keys.size() - 3], storage.record(SubdivisionKey(SmallMesh::ISLAND.id(), 0, 0)));
    EXPECT_EQ(records[keys.size() - 4],
              storage.record(SubdivisionKey(SmallMesh::ISLAND.id(), SubdivisionKey::NONE, SubdivisionKey::NONE)));
    // Restores the mesh, so that the walk after clear() runs on the same links as the first ones.
    island->mEdges[0].mNeighbour = GlobalNodeID::INVALID_NODEID;
    a->mEdges[1].mNeighbour = GlobalNodeID::INVALID_NODEID;

    // A new search starts from new records.
    storage.record(keys[0])->mState = ASTAR_NODE_CLOSED;
    // One record on a linked edge and one on an edge without neighbour are both dirtied, because
    // clear() has to renew both kinds.
    storage.record(odd[0])->mState = ASTAR_NODE_OPEN;
    storage.clear();
    EXPECT_EQ(static_cast<uint32_t>(ASTAR_NODE_NEW), storage.record(keys[0])->mState);
    EXPECT_EQ(static_cast<uint32_t>(ASTAR_NODE_NEW), storage.record(odd[0])->mState);
    expectSameWalk(map, storage, keys[4]);
}

namespace {

/// A screen that reaches every successor at one g.
struct FixedReach {
    // What begin() answers; false tells the walk that it cannot screen and must visit everything.
    bool known;
    float g;
    // Counts the walks that asked, so a test can see that the question is put once and not once
    // per batch.
    int begins = 0;

    bool begin(SubdivisionKey const&) {
        ++begins;
        return known;
    }
    // Ignores the points and gives all four lanes the same reach, which leaves the outcome to the
    // records' own g alone.
    __m128 reach(AStar::PointLanes const&) const { return _mm_set1_ps(g); }
};

}  // namespace

// A screened walk leaves out exactly the successors that are reached at most as dearly as the
// screen reaches them, keeps the map's order for the others and hands each its reach.
// With few points, and with so many that the walk screens them in more than one batch.
TEST(SubdivisionNodeStorage, ScreenedWalkLeavesOutTheSuccessorsReachedAtMostAsDearly) {
    for (float length : {2.0f, 0.1f}) {
        SCOPED_TRACE(testing::Message() << "subdivision length " << length);
        SmallMesh mesh;
        SubdivisionAStarMap map(mesh.container, length);
        AStar::SubdivisionNodeStorage storage(&map, getGlobalAllocator());
        VESK::Common::Container::Vector<SubdivisionKey> keys(getGlobalAllocator());
        map.findKeys(VESK::Common::Math::Vec3<float>(2, 2, 0), keys);
        ASSERT_FALSE(keys.empty());
        std::vector<Successor> all = mapSuccessors(map, keys[0]);
        // Makes sure that the short length really yields enough successors for more than one
        // batch, and the long one at least one of each of the five kinds below.
        ASSERT_GE(all.size(), length < 1.0f ? 65u : 5u);

        // Against a reach of 5: new, cheaper, as dear, dearer and NaN records, in turn.
        float const NOT_A_NUMBER = std::numeric_limits<float>::quiet_NaN();
        std::vector<SubdivisionKey> expected;
        for (size_t i = 0; i < all.size(); ++i) {
            AStar::SubdivisionNodeStorage::Record* record = storage.record(all[i].key);
            // With a reach of 5, records at 4 and 5 are left out, since the move would not improve
            // them. The one at 6 stays, and so does NaN, because no comparison with NaN holds.
            switch (i % 5) {
                case 0: break;  // as the block made it
                case 1: record->mState = ASTAR_NODE_OPEN, record->mG = 4.0f; break;
                case 2: record->mState = ASTAR_NODE_CLOSED, record->mG = 5.0f; break;
                case 3: record->mState = ASTAR_NODE_OPEN, record->mG = 6.0f; break;
                default: record->mState = ASTAR_NODE_CLOSED, record->mG = NOT_A_NUMBER; break;
            }
            // Remainders 0, 3 and 4 are kept: of the first five successors, the walk visits
            // numbers 0, 3 and 4 in that order.
            if (i % 5 == 0 || i % 5 >= 3) {
                expected.push_back(all[i].key);
            }
        }
        // Both rounds use the same records, as the visitor changes none of them; only the screen's
        // answer differs.
        for (bool known : {true, false}) {
            SCOPED_TRACE(known ? "screened" : "factor unknown");
            FixedReach screen{known, 5.0f};
            std::vector<SubdivisionKey> visited;
            std::vector<float> reaches;
            storage.forEachSuccessor(
                keys[0],
                [&](SubdivisionKey const& next, VESK::Common::Math::Vec3<float> const& position,
                    SubdivisionAStarMap::Link const& link, AStar::SubdivisionNodeStorage::Record* record, float,
                    auto const&... reach) {
                    visited.push_back(next);
                    EXPECT_EQ(map.getPosition(next), position);
                    EXPECT_EQ(keys[0], link.mParent);
                    EXPECT_EQ(storage.record(next), record);
                    // The pack holds the reach in a screened walk and is empty otherwise, so this
                    // appends one value or none.
                    reaches.insert(reaches.end(), {reach...});
                },
                screen);
            EXPECT_EQ(1, screen.begins);
            if (known) {
                EXPECT_EQ(expected, visited);
                EXPECT_EQ(std::vector<float>(expected.size(), 5.0f), reaches);
            } else {
                std::vector<SubdivisionKey> everything;
                for (Successor const& successor : all) {
                    everything.push_back(successor.key);
                }
                EXPECT_EQ(everything, visited);
                // Without a factor there is no reach to hand on, so the visitor must have been
                // called without one.
                EXPECT_TRUE(reaches.empty());
            }
        }
    }
}

// A position is looked up from a key and its record, and must equal the map's own result exactly.
TEST(SubdivisionNodeStorage, FindsThePositionOfEachBlockRecord) {
    SmallMesh mesh;
    SubdivisionAStarMap map(mesh.container, 2.0f);
    AStar::SubdivisionNodeStorage storage(&map, getGlobalAllocator());
    VESK::Common::Container::Vector<SubdivisionKey> keys(getGlobalAllocator());
    for (VESK::Common::Math::Vec3<float> at : {VESK::Common::Math::Vec3<float>(2, 2, 0), {7, 2, 0}, {17, 2, 0.5f}}) {
        map.findKeys(at, keys);
    }
    SubdivisionKey outside(SmallMesh::B.id(), 1, 0);  // an edge without neighbour: no block holds it
    auto expectPositions = [&](bool withOutside) {
        for (SubdivisionKey const& key : keys) {
            SCOPED_TRACE(testing::Message() << "edge " << key.mEdge << " point " << key.mPoint);
            // The inner call runs first and makes the record if it is new, so the lookup always
            // gets a record of the current search.
            VESK::Common::Math::Vec3<float> const* position = storage.findPosition(key, storage.record(key));
            ASSERT_NE(nullptr, position);
            EXPECT_EQ(map.getPosition(key), *position);
        }
        if (withOutside) {
            // A record outside the blocks has no stored position, so callers must be ready for
            // null.
            EXPECT_EQ(nullptr, storage.findPosition(outside, storage.record(outside)));
        }
    };
    // Before and after a record outside the blocks is made, and again in the next search.
    expectPositions(false);
    expectPositions(true);
    storage.clear();
    // The outside key is left out again, so this round meets the cleared storage with block
    // records only.
    expectPositions(false);
}

/*
 * Tests how nodes are grouped by their links: init() joins linked nodes of a sector into
 * components, then joins components across sector borders into groups with one id each. Small
 * meshes are built by hand, neighbour ids are written straight into edges where a one-sided link
 * is wanted, and after init() the ids of chosen nodes are compared with a fixed list. Later tests
 * unload and reload a sector, switch updates off and on, and ask about ids that name no node.
 * Links must be in place before init(), because the components are derived from them.
 */
#include "map/support/handbuiltmesh.h"
#include "support/testsupport.h"

#include <vesk/common/memory/memorystream.h>
#include <vesk/map/navmesh/highlevelgraph.h>
#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/map/navmesh/navmeshsector.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace VESK::Common;
using VESK::Map::GlobalNodeID;
using VESK::Map::HighLevelGraph;
using VESK::Map::NavMeshContainer;
using VESK::Map::NavMeshSector;
using VeskTest::MeshNode;
using VeskTest::SmallMesh;
using VeskTest::rectangle;

constexpr uint32_t UNLABELLED = NavMeshContainer::UNLABELLED_COMPONENT;

std::vector<uint32_t> componentIDs(NavMeshContainer const& mesh, std::vector<MeshNode> const& nodes) {
    std::vector<uint32_t> ids;
    for (MeshNode node : nodes) {
        ids.push_back(mesh.getConnectedComponentID(node.id()));
    }
    return ids;
}

// The stored form of a loaded sector, as a mesh file hands it over.
void saveSector(NavMeshContainer& mesh, uint32_t sectorID, Memory::MemoryStream& stream) {
    // The sector has to be loaded at this moment, so this runs before unloadSector(). Writing
    // leaves the position at the end; without the seek a later loadSector() would read from there.
    mesh.getSector(sectorID)->writeToStream(&stream, Platform::Endian::ENDIAN_LITTLE);
    stream.seek(0, IO::Stream::SORIGIN_BEGIN);
}

TEST(HighLevelGraph, GroupsLinkedNodesAcrossSectorsAndNumbersGroupsFromOne) {
    SmallMesh small;
    NavMeshContainer& mesh = *small.container;
    mesh.getHighLevelGraph()->init();

    // A-B inside sector 0 and B-C across the border join four nodes; the island is alone.
    EXPECT_EQ((std::vector<uint32_t>{1, 1, 2, 1, 1}),
              componentIDs(mesh, {SmallMesh::A, SmallMesh::B, SmallMesh::ISLAND, SmallMesh::C, SmallMesh::D}));
    EXPECT_FALSE(mesh.isNotConnected(SmallMesh::A.id(), SmallMesh::D.id()));
    EXPECT_TRUE(mesh.isNotConnected(SmallMesh::A.id(), SmallMesh::ISLAND.id()));
    // Per sector: A and B share component 0, the island is component 1.
    EXPECT_EQ(GlobalNodeID(0, 1), mesh.getSector(0)->getNode(SmallMesh::ISLAND.node).mComponentID);
    // Group 1 is thus made of two components, one in each sector, while the numbering inside a
    // sector starts again at 0.
    EXPECT_EQ(2u, mesh.getHighLevelGraph()->getSectorGraph(0)->mNodes.size());
    EXPECT_EQ(1u, mesh.getHighLevelGraph()->getSectorGraph(1)->mNodes.size());
}

TEST(HighLevelGraph, LinksListedOnOneSideJoinWhicheverNodeIsVisitedFirst) {
    // Three nodes in a row; the first two are linked both ways, the third lists or is listed
    // by the first only.
    for (bool thirdListsFirst : {true, false}) {
        VeskTest::HandMeshBuilder builder(Geom::AABB2D<float>(Math::Vec2<float>(0, 0), Math::Vec2<float>(9, 9)),
                                          10.0f);
        builder.addCharacter("walker", 2.0f, 0.5f, 1.0f);
        MeshNode first = builder.addNode(0, rectangle(0, 0, 3, 3, 0), 0, 0);
        MeshNode second = builder.addNode(0, rectangle(3, 0, 6, 3, 0), 0, 0);
        MeshNode third = builder.addNode(0, rectangle(0, 3, 3, 6, 0), 0, 0);
        // Edge 0 is the left side, 1 the top, 2 the right and 3 the bottom. The first node's right
        // side meets the second's left side, and link() sets both directions.
        builder.link(first, 2, second, 0);
        NavMeshContainer* mesh = builder.build();
        NavMeshSector* sector = mesh->getSector(0);
        if (thirdListsFirst) {
            // The third node's bottom touches the first node's top, and only one of the two edges
            // is filled in. Here the first node knows nothing of the third, so the join has to
            // come from the later node.
            sector->getNode(third.node).mEdges[3].mNeighbour = first.id();
        } else {
            sector->getNode(first.node).mEdges[1].mNeighbour = third.id();
        }
        mesh->getHighLevelGraph()->init();
        EXPECT_EQ((std::vector<uint32_t>{1, 1, 1}), componentIDs(*mesh, {first, second, third}))
            << "third lists first: " << thirdListsFirst;
        EXPECT_EQ(1u, mesh->getHighLevelGraph()->getSectorGraph(0)->mNodes.size());
        delete mesh;
    }
}

TEST(HighLevelGraph, OneSidedLinksJoinAChainOfEarlierComponentsIntoTheSmallest) {
    // Six unlinked squares; then listed on one side only: 2 -> 1, 3 -> 0 and 3 -> 2, 5 -> 4.
    // Visited in index order, 0, 1 and 2 start components of their own before 3 joins 2's
    // (already joined with 1's) and then 0's; 4 and 5 form the second component.
    VeskTest::HandMeshBuilder builder(Geom::AABB2D<float>(Math::Vec2<float>(0, 0), Math::Vec2<float>(9, 9)), 10.0f);
    builder.addCharacter("walker", 2.0f, 0.5f, 1.0f);
    std::vector<MeshNode> nodes;
    for (int i = 0; i < 6; ++i) {
        float const x = static_cast<float>(i);
        nodes.push_back(builder.addNode(0, rectangle(x, 0, x + 0.5f, 1, 0), 0, 0));
    }
    NavMeshContainer* mesh = builder.build();
    NavMeshSector* sector = mesh->getSector(0);
    // Writes the edge of the from node alone; the to node keeps no trace of the link, unlike with
    // builder.link().
    auto listLink = [&](int from, uint32_t edge, int to) {
        sector->getNode(nodes[from].node).mEdges[edge].mNeighbour = nodes[to].id();
    };
    listLink(2, 0, 1);
    listLink(3, 0, 0);
    listLink(3, 1, 2);
    listLink(5, 0, 4);
    mesh->getHighLevelGraph()->init();

    EXPECT_EQ((std::vector<uint32_t>{1, 1, 1, 1, 2, 2}), componentIDs(*mesh, nodes));
    std::vector<uint32_t> perSector;
    for (MeshNode node : nodes) {
        // The node index part of mComponentID holds the component's number within the sector, from
        // 0, whereas the ids above count groups from 1. Nodes 4 and 5 get 1, so merged components
        // leave no hole in the numbers.
        perSector.push_back(sector->getNode(node.node).mComponentID.getNodeIndex());
    }
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 0, 0, 1, 1}), perSector);
    EXPECT_EQ(2u, mesh->getHighLevelGraph()->getSectorGraph(0)->mNodes.size());
    delete mesh;
}

TEST(HighLevelGraph, IsolatedNodesGetOneComponentEachWithoutGaps) {
    VeskTest::HandMeshBuilder builder(Geom::AABB2D<float>(Math::Vec2<float>(0, 0), Math::Vec2<float>(19, 9)), 10.0f);
    builder.addCharacter("walker", 2.0f, 0.5f, 1.0f);
    // Sector 1 receives the first node, so numbering by order of adding would give 1, 2, 3 and not
    // 2, 1, 3.
    std::vector<MeshNode> nodes = {builder.addNode(1, rectangle(11, 1, 12, 2, 0), 0, 0),
                                   builder.addNode(0, rectangle(1, 1, 2, 2, 0), 0, 0),
                                   builder.addNode(1, rectangle(13, 1, 14, 2, 0), 0, 0)};
    NavMeshContainer* mesh = builder.build();
    mesh->getHighLevelGraph()->init();
    // Numbered in sector order, then component order.
    EXPECT_EQ((std::vector<uint32_t>{2, 1, 3}), componentIDs(*mesh, nodes));
    delete mesh;
}

TEST(HighLevelGraph, UnloadingAndReloadingASectorSplitsAndRejoinsGroups) {
    SmallMesh small;
    NavMeshContainer& mesh = *small.container;
    mesh.getHighLevelGraph()->init();
    Memory::MemoryStream sector1("sector", 256);
    saveSector(mesh, 1, sector1);

    mesh.unloadSector(1);
    // Sector 0 keeps no link into the removed sector.
    for (VESK::Map::HighLevelNode const* node : mesh.getHighLevelGraph()->getSectorGraph(0)->mNodes) {
        EXPECT_TRUE(node->mLinks.empty());
    }
    EXPECT_EQ((std::vector<uint32_t>{1, 1, 2, UNLABELLED}),
              componentIDs(mesh, {SmallMesh::A, SmallMesh::B, SmallMesh::ISLAND, SmallMesh::C}));
    // B's right side led to C. Unloading has to clear it, or a later walk would follow an id into
    // an empty slot.
    EXPECT_EQ(GlobalNodeID::INVALID_NODEID, mesh.getSector(0)->getNode(SmallMesh::B.node).mEdges[2].mNeighbour);

    ASSERT_EQ(1u, mesh.loadSector(&sector1));
    // A and D can share id 1 again only if the load restored the border link that unloading had
    // cleared.
    EXPECT_EQ((std::vector<uint32_t>{1, 1, 2, 1, 1}),
              componentIDs(mesh, {SmallMesh::A, SmallMesh::B, SmallMesh::ISLAND, SmallMesh::C, SmallMesh::D}));
}

TEST(HighLevelGraph, WithUpdatesOffNewComponentsStayUnlabelledUntilUpdatesReturn) {
    SmallMesh small;
    NavMeshContainer& mesh = *small.container;
    mesh.getHighLevelGraph()->init();

    Memory::MemoryStream sector1("sector", 256);
    saveSector(mesh, 1, sector1);
    // Switched off before the unload, so neither change renumbers the groups: A keeps its old 1,
    // and the new components of C and D have no id yet.
    mesh.setUpdateEnable(false);
    mesh.unloadSector(1);
    ASSERT_EQ(1u, mesh.loadSector(&sector1));
    EXPECT_EQ((std::vector<uint32_t>{1, UNLABELLED, UNLABELLED}),
              componentIDs(mesh, {SmallMesh::A, SmallMesh::C, SmallMesh::D}));
    // Switching updates on does the postponed numbering itself; no second init() is needed.
    mesh.setUpdateEnable(true);
    EXPECT_EQ((std::vector<uint32_t>{1, 1, 1}), componentIDs(mesh, {SmallMesh::A, SmallMesh::C, SmallMesh::D}));
}

TEST(HighLevelGraph, MisuseIsReportedAndAnsweredWithoutNodes) {
    SmallMesh small;
    NavMeshContainer& mesh = *small.container;
    HighLevelGraph& graph = *mesh.getHighLevelGraph();
    // The fixture stores its sectors directly, so the graph does not know them yet.
    EXPECT_EQ(nullptr, graph.getHighNode(GlobalNodeID(0, 0)));
    EXPECT_EQ("sectorGraph\nError Message: No highlevel graph for this sector", VeskTest::takeSingleAssertion());
    EXPECT_EQ(UNLABELLED, mesh.getConnectedComponentID(SmallMesh::A.id()));

    graph.init();
    // The invalid id decodes to sector 16383, far beyond the two sector graphs, hence the range
    // message.
    EXPECT_EQ(nullptr, graph.getHighNode(GlobalNodeID::INVALID_NODEID));
    EXPECT_EQ("sectorID < mNumSectorGraphs\nError Message: sectorID out of range", VeskTest::takeSingleAssertion());
    graph.addSector(0);
    EXPECT_EQ("!mSectorGraphs[sectorID]\nError Message: Sector already added", VeskTest::takeSingleAssertion());
    // Ids that name no node are unlabelled, never a lookup of a missing graph.
    EXPECT_EQ(UNLABELLED, mesh.getConnectedComponentID(GlobalNodeID::INVALID_NODEID));
    EXPECT_EQ(UNLABELLED, mesh.getConnectedComponentID(GlobalNodeID(1, 9)));
    // False does not prove a path: with an id that has no group the question stays open, and a
    // known difference is needed for true.
    EXPECT_FALSE(mesh.isNotConnected(GlobalNodeID::INVALID_NODEID, GlobalNodeID(5, 0)));
}

}  // namespace

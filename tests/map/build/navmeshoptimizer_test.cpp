// Meshes built by the builder (cube 1, sectors of 8, up +z) stripped of what the seeds
// cannot reach.

#include "map/support/buildfixture.h"
#include "map/support/voxelscenes.h"
#include "support/testsupport.h"

#include <vesk/common/crypto/md5sum.h>
#include <vesk/map/build/navmeshbuilder.h>
#include <vesk/map/build/navmeshoptimizer.h>
#include <vesk/map/interface.h>
#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/map/navmesh/navmeshsector.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using VESK::Common::Container::Vector;
using VESK::Common::Math::Vec3;
using VESK::Map::GlobalNodeID;
using VESK::Map::NavMeshContainer;
using VESK::Map::NavMeshNode;
using VESK::Map::NavMeshSector;
using VESK::Map::Build::NavMeshOptimizer;

namespace {

// Runs the optimizer on small built meshes and checks that what remains is what links can reach
// from the seeds. Apart from the null mesh case, a test builds a mesh from quads, calls one of the
// two removeFrom overloads with positions or node ids, then compares node counts, ids and links.
// Kept nodes are renumbered within their sector, so an id taken before the removal may be stale
// afterwards and tests look nodes up again by position. The conditions shared by several tests are
// gathered in expectClean.
std::string const NULL_MESH = "navMesh != NULL\nError Message: Navmesh container is a null pointer !";

class NavMeshOptimizerTest : public ::testing::Test {
protected:
    // The fixture takes sole ownership of the optimizer, and a test that calls removeFrom several
    // times reuses the same one.
    NavMeshOptimizerTest() : mOptimizer(VESK::Map::Interface::createNavMeshOptimizer()) {}

    /// The builder's mesh of the quads (x0, y0, x1, y1[, z]), at z 0 unless given.
    std::unique_ptr<NavMeshContainer> build(std::vector<std::vector<float>> const& quads) {
        // Declared before the builder so that it is destroyed after it: the input geometry is
        // given the address of this scene's classifier.
        VeskTest::Scene scene;
        for (std::vector<float> const& q : quads) {
            scene.quad(q[0], q[1], q[2], q[3], q.size() > 4 ? q[4] : 0.0f);
        }
        std::unique_ptr<VESK::Map::Build::NavMeshBuilder> builder(VESK::Map::Interface::createNavMeshBuilder());
        VeskTest::configureSmallBuild(*builder->getBuildConfig());
        builder->addInputGeometry(VeskTest::geometryOf(scene.vertices, scene.indices, &scene.classifier));
        // The result is fetched straight after this call, so the generation must have ended by the
        // time it returns.
        builder->startNavMeshGeneration(true, 0);
        // Ownership of the mesh passes to the caller, while the builder is destroyed here; the
        // mesh has to outlive it.
        return std::unique_ptr<NavMeshContainer>(builder->returnBuildResult());
    }

    void removeFrom(std::vector<Vec3<float>> const& positions, NavMeshContainer* mesh) {
        Vector<Vec3<float>> seeds(VESK::Map::Interface::getGlobalAllocator());
        seeds.assign(positions.begin(), positions.end());
        mOptimizer->removeNotReachable(seeds, mesh);
    }

    // Callers spell out the vector type to choose between the overloads, since an empty braced
    // list would fit both. Each raw id becomes a GlobalNodeID when it is assigned.
    void removeFrom(std::vector<uint32_t> const& ids, NavMeshContainer* mesh) {
        Vector<GlobalNodeID> seeds(VESK::Map::Interface::getGlobalAllocator());
        seeds.assign(ids.begin(), ids.end());
        mOptimizer->removeNotReachable(seeds, mesh);
    }

    std::unique_ptr<NavMeshOptimizer> mOptimizer;
};

/// What must hold of every optimised mesh: no mark left, valid links, links that the other
/// side gives back, zero input checksums, and views that name the sectors' new unique ids.
void expectClean(NavMeshContainer const& mesh) {
    EXPECT_TRUE(mesh.validateNavMesh());
    EXPECT_EQ("", VeskTest::oneWayLinks(mesh));
    VESK::Common::Crypto::MD5Sum const zero;
    for (uint32_t s = 0; s < mesh.getNumSectors(); ++s) {
        NavMeshSector const* sector = mesh.getSector(s);
        // A sector that lost all its nodes leaves an empty slot, which is a valid outcome.
        if (sector == nullptr) {
            continue;
        }
        SCOPED_TRACE("sector " + std::to_string(s));
        EXPECT_TRUE(sector->getInputChecksum() == zero);
        // The current view holds one id per sector, at the sector's own index. Removing nodes
        // changes a sector's unique id, so a view that was not updated would still hold the old
        // one.
        EXPECT_TRUE(sector->getUniqueID() == mesh.getViews()[mesh.getCurrentViewID()].mSectorIDs[s]);
        EXPECT_TRUE(sector->isNodeSearchInitialized());
        for (uint32_t n = 0; n < sector->getNumNodes(); ++n) {
            EXPECT_EQ(0, sector->getNode(n).mFlags & NavMeshOptimizer::REACHED_FLAG) << "node " << n;
        }
    }
}

}  // namespace

TEST_F(NavMeshOptimizerTest, ASeedPositionKeepsItsIslandAndDropsTheOther) {
    ASSERT_NE(nullptr, mOptimizer);
    // No reference is held on a new optimizer, so the fixture's unique_ptr may delete it directly.
    EXPECT_EQ(0, mOptimizer->getReferenceCount());
    std::unique_ptr<NavMeshContainer> mesh = build({{0, 0, 2, 2}, {5, 0, 7, 2}});
    // The text reads sector:nodes, here two nodes in sector 0, one per quad.
    ASSERT_EQ("0:2", VeskTest::sectorNodeCounts(*mesh));
    VESK::Common::Crypto::MD5Sum const before = mesh->getSector(0)->getUniqueID();
    // A flag the mesh brought in with bit 12 set must not pass for "reached".
    GlobalNodeID const other = mesh->searchNode(Vec3<float>(6, 1, 0));
    mesh->getSector(0)->getNode(other.getNodeIndex()).mFlags |= NavMeshOptimizer::REACHED_FLAG;

    removeFrom(std::vector<Vec3<float>>{{1, 1, 0}, {3.5f, 1, 0}}, mesh.get());  // the second lies on nothing

    // Had the mark set above been taken at face value, the second island would have survived and
    // this would still read 0:2.
    EXPECT_EQ("0:1", VeskTest::sectorNodeCounts(*mesh));
    EXPECT_FALSE(before == mesh->getSector(0)->getUniqueID());
    EXPECT_EQ(GlobalNodeID(0, 0), mesh->searchNode(Vec3<float>(1, 1, 0)));
    EXPECT_EQ(GlobalNodeID::INVALID_NODEID, mesh->searchNode(Vec3<float>(6, 1, 0)));
    expectClean(*mesh);
}

TEST_F(NavMeshOptimizerTest, ASeedNodeKeepsItsIslandEvenWhenListedTwice) {
    std::unique_ptr<NavMeshContainer> mesh = build({{0, 0, 2, 2}, {5, 0, 7, 2}});
    GlobalNodeID const other = mesh->searchNode(Vec3<float>(6, 1, 0));
    ASSERT_TRUE(other.isValid());

    removeFrom(std::vector<uint32_t>{other, other}, mesh.get());

    EXPECT_EQ("0:1", VeskTest::sectorNodeCounts(*mesh));
    // The only node left in the sector gets index 0, whatever index it had before.
    EXPECT_EQ(GlobalNodeID(0, 0), mesh->searchNode(Vec3<float>(6, 1, 0)));
    EXPECT_EQ(GlobalNodeID::INVALID_NODEID, mesh->searchNode(Vec3<float>(1, 1, 0)));
    expectClean(*mesh);
}

TEST_F(NavMeshOptimizerTest, ARingOfNodesIsKeptWholeAndTheIslandInsideDropped) {
    // A square ring around a hole (its nodes link in a cycle) with an island high in the hole.
    std::unique_ptr<NavMeshContainer> mesh = build({{0, 0, 7.5f, 1.5f}, {0, 6, 7.5f, 7.5f}, {0, 1.5f, 1.5f, 6}, {6, 1.5f, 7.5f, 6}, {3, 3, 4.5f, 4.5f, 3}});
    // How many pieces the ring is cut into is left open, so the check below is relative: exactly
    // one node, the island, may go.
    uint32_t const nodes = mesh->getNumNodes();
    GlobalNodeID const island = mesh->searchNode(Vec3<float>(3.7f, 3.7f, 3));
    ASSERT_TRUE(island.isValid());
    // At least four nodes in all leaves three or more for the ring once the island is taken off.
    ASSERT_GT(nodes, 3u) << VeskTest::sectorNodeCounts(*mesh);

    removeFrom(std::vector<Vec3<float>>{{0.7f, 0.7f, 0}}, mesh.get());

    EXPECT_EQ(nodes - 1, mesh->getNumNodes());
    EXPECT_EQ(GlobalNodeID::INVALID_NODEID, mesh->searchNode(Vec3<float>(3.7f, 3.7f, 3)));
    for (Vec3<float> const& p : {Vec3<float>(0.7f, 0.7f, 0), Vec3<float>(6.7f, 6.7f, 0), Vec3<float>(0.7f, 6.7f, 0), Vec3<float>(6.7f, 3, 0)}) {
        EXPECT_TRUE(mesh->searchNode(p).isValid()) << p.mX << "," << p.mY;
    }
    EXPECT_EQ(1u, mesh->getConnectedComponentID(mesh->searchNode(Vec3<float>(6.7f, 6.7f, 0))));
    expectClean(*mesh);
}

TEST_F(NavMeshOptimizerTest, WithoutSeedsEverySectorIsDeleted) {
    std::unique_ptr<NavMeshContainer> mesh = build({{0, 0, 14, 2}});
    // The floor ends at x = 14, past the border at x = 8, so more than one sector has to be
    // emptied.
    ASSERT_GT(mesh->getNumSectors(), 1u);

    removeFrom(std::vector<uint32_t>{}, mesh.get());

    // The sector count still covers the emptied slots, so the loop visits the deleted sectors too.
    for (uint32_t s = 0; s < mesh->getNumSectors(); ++s) {
        EXPECT_EQ(nullptr, mesh->getSector(s)) << s;
        EXPECT_FALSE(mesh->isSectorAvailable(s)) << s;
    }
    EXPECT_EQ(0u, mesh->getNumNodes());
}

TEST_F(NavMeshOptimizerTest, LinksAcrossASectorBorderKeepTheirSectorAndFollowTheRenumbering) {
    // The floor crosses from sector 0 into sector 1, where an island comes first.
    std::unique_ptr<NavMeshContainer> mesh = build({{0, 0, 14, 2}, {9, 5, 11, 7}});
    ASSERT_EQ(2u, mesh->getSector(1)->getNumNodes());

    removeFrom(std::vector<Vec3<float>>{{1, 1, 0}}, mesh.get());

    EXPECT_EQ("0:1 1:1", VeskTest::sectorNodeCounts(*mesh));
    // With the island at index 0, the floor's part in sector 1 moves from node (1,1) to (1,0). The
    // link stored in sector 0 must be rewritten to match, although node 0 there keeps its index.
    EXPECT_EQ(GlobalNodeID(1, 0), mesh->searchNode(Vec3<float>(13, 1, 0)));
    uint32_t crossing = 0;
    NavMeshNode const& node = mesh->getSector(0)->getNode(0);
    for (uint32_t e = 0; e < node.mNumEdges; ++e) {
        crossing += node.mEdges[e].mNeighbour == GlobalNodeID(1, 0) ? 1 : 0;
    }
    // At least one, because the shared border may be split into several edges.
    EXPECT_GE(crossing, 1u);
    EXPECT_EQ(2u, mesh->getSector(0)->getNumSectorConnections() + mesh->getSector(1)->getNumSectorConnections());
    EXPECT_FALSE(mesh->isNotConnected(GlobalNodeID(0, 0), GlobalNodeID(1, 0)));
    expectClean(*mesh);
}

TEST_F(NavMeshOptimizerTest, BadSeedsAreSkippedWithAnAssertion) {
    struct Case {
        char const* name;
        uint32_t seed;
    };
    // Index 7 is out of range because the sector has only nodes 0 and 1.
    for (Case const& c : {Case{"no node", GlobalNodeID::INVALID_NODEID}, Case{"index beyond the nodes", GlobalNodeID(0, 7)},
                          Case{"sector beyond the layout", GlobalNodeID(200, 0)}}) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<NavMeshContainer> mesh = build({{0, 0, 2, 2}, {5, 0, 7, 2}});
        // The good seed comes after the bad one, so the count of one node below shows that the bad
        // seed was passed over and the rest of the list still used.
        removeFrom(std::vector<uint32_t>{c.seed, GlobalNodeID(0, 1)}, mesh.get());
        EXPECT_NE(std::string::npos, VeskTest::takeSingleAssertion().find("seed names a node of a loaded sector"));
        EXPECT_EQ("0:1", VeskTest::sectorNodeCounts(*mesh));
    }
}

TEST_F(NavMeshOptimizerTest, LinksThatLeadNowhereAreNotFollowed) {
    std::unique_ptr<NavMeshContainer> mesh = build({{0, 0, 2, 2}, {5, 0, 7, 2}});
    // With a single sector, the id (3,0) written below is sure to name a sector the mesh lacks.
    ASSERT_EQ(1u, mesh->getNumSectors());
    NavMeshNode& node = mesh->getSector(0)->getNode(0);
    ASSERT_GE(node.mNumEdges, 2u);
    node.mEdges[0].mNeighbour = GlobalNodeID(0, 9);   // beyond the sector's nodes
    node.mEdges[1].mNeighbour = GlobalNodeID(3, 0);   // a sector the mesh does not have

    // Seeding the altered node itself makes the search meet both broken links.
    removeFrom(std::vector<uint32_t>{GlobalNodeID(0, 0)}, mesh.get());

    EXPECT_EQ("0:1", VeskTest::sectorNodeCounts(*mesh));
    NavMeshNode const& kept = mesh->getSector(0)->getNode(0);
    // A link to a missing node of a present sector is cleared, while one into an absent sector
    // keeps its value.
    EXPECT_EQ(GlobalNodeID::INVALID_NODEID, kept.mEdges[0].mNeighbour);
    EXPECT_EQ(GlobalNodeID(3, 0), kept.mEdges[1].mNeighbour);
}

TEST_F(NavMeshOptimizerTest, ANullMeshAssertsInBothForms) {
    // The seed lists are not empty, so the assertion comes from the missing mesh and not from a
    // lack of seeds.
    removeFrom(std::vector<Vec3<float>>{{1, 1, 0}}, nullptr);
    EXPECT_EQ(NULL_MESH, VeskTest::takeSingleAssertion());
    removeFrom(std::vector<uint32_t>{0}, nullptr);
    EXPECT_EQ(NULL_MESH, VeskTest::takeSingleAssertion());
}

#include "map/support/handbuiltmesh.h"
#include "memory/scratchallocatorset.h"
#include "support/caughtexception.h"
#include "support/countingallocator.h"
#include "support/testsupport.h"

#include <vesk/common/math/rand.h>
#include <vesk/common/memory/outofmemoryexception.h>
#include <vesk/common/platform/runtimerandom.h>
#include <vesk/map/bsp/navmeshbspadaptor.h>
#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/map/navmesh/navmeshsector.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <new>
#include <random>
#include <set>
#include <thread>
#include <vector>

using namespace VESK::Common;
using Math::Vec3;
using VESK::Map::NavMeshBSPAdaptor;
using VESK::Map::NavMeshContainer;
using VESK::Map::NavMeshSector;
using VeskTest::HandMeshBuilder;
using VeskTest::rectangle;

namespace {

typedef VESK::Map::BSP<NavMeshBSPAdaptor> SectorBSP;
typedef SectorBSP::Node BSPNode;

std::unique_ptr<NavMeshContainer> meshOf(HandMeshBuilder& builder) {
    return std::unique_ptr<NavMeshContainer>(builder.build(false));
}

HandMeshBuilder oneSector(float size) {
    HandMeshBuilder builder(Geom::AABB2D<float>(Math::Vec2<float>(0, 0), Math::Vec2<float>(size, size)), size + 1);
    builder.addCharacter("short", 1.0f, 0.5f, 0.5f);
    builder.addCharacter("tall", 2.0f, 0.5f, 0.5f);
    return builder;
}

// A ground floor of 12 x 12 rectangles of uneven widths at z 0 (clearance 2), and over
// part of it an upper floor of 5 x 5 at z 3 (clearance 1): 169 nodes.
std::unique_ptr<NavMeshContainer> twoFloors() {
    HandMeshBuilder builder = oneSector(24);
    float edges[13] = {0};
    for (int i = 1; i <= 12; ++i) {
        edges[i] = edges[i - 1] + 1.0f + static_cast<float>(i % 3) * 0.5f;
    }
    for (int row = 0; row < 12; ++row) {
        for (int column = 0; column < 12; ++column) {
            builder.addNode(0, rectangle(edges[column], edges[row], edges[column + 1], edges[row + 1], 0), 1, 1);
        }
    }
    for (int row = 0; row < 5; ++row) {
        for (int column = 0; column < 5; ++column) {
            builder.addNode(0, rectangle(4.0f + column * 2, 4.0f + row * 2, 6.0f + column * 2, 6.0f + row * 2, 3), 0, 1);
        }
    }
    return meshOf(builder);
}

// Visits every node below `node`, giving each its depth.
template <class Visit>
void walk(BSPNode const* node, BSPNode const* sentinel, uint32_t depth, Visit const& visit) {
    ASSERT_NE(sentinel, node);
    visit(node, depth);
    if (node->mType != BSPNode::LEAF) {
        walk(node->mLeft, sentinel, depth + 1, visit);
        walk(node->mRight, sentinel, depth + 1, visit);
    }
}

std::vector<uint32_t> candidates(SectorBSP const* bsp, Vec3<float> const& point) {
    uint32_t const* geometries = nullptr;
    uint32_t count = 0;
    bsp->findLeaf(point, geometries, count);
    return std::vector<uint32_t>(geometries, geometries + count);
}

}  // namespace

TEST(SectorBSP, FewNodesOrNodesThatCannotBeSeparatedMakeOneLeaf) {
    VeskTest::SmallMesh small;  // sector 0 holds 3 nodes
    NavMeshSector* sector = small.container->getSector(0);
    ASSERT_TRUE(sector->isNodeSearchInitialized());
    BSPNode const* root = sector->getNodeSearch()->getRoot();
    EXPECT_EQ(BSPNode::LEAF, root->mType);
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2}), candidates(sector->getNodeSearch(), Vec3<float>(100, -50, 9)));
    EXPECT_EQ(sector->getNodeSearch()->getSentinel(), root->mLeft);
    EXPECT_EQ(sector->getNodeSearch()->getSentinel(), root->mRight);

    // Six nodes with the same box: every split puts all of them on one side.
    HandMeshBuilder builder = oneSector(10);
    for (int i = 0; i < 6; ++i) {
        builder.addNode(0, rectangle(2, 2, 6, 6, 0), 1, 1);
    }
    std::unique_ptr<NavMeshContainer> stacked = meshOf(builder);
    NavMeshSector* same = stacked->getSector(0);
    same->initNodeSearch(true);
    EXPECT_EQ(BSPNode::LEAF, same->getNodeSearch()->getRoot()->mType);
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 3, 4, 5}), candidates(same->getNodeSearch(), Vec3<float>(3, 3, 0)));
    EXPECT_EQ(0u, same->searchNode(Vec3<float>(3, 3, 0)));

    same->initNodeSearch(false);
    EXPECT_FALSE(same->isNodeSearchInitialized());
    EXPECT_EQ(nullptr, same->getNodeSearch());
    EXPECT_EQ(0u, same->searchNode(Vec3<float>(3, 3, 0)));
}

TEST(SectorBSP, SearchAgreesWithTheLinearSearch) {
    std::unique_ptr<NavMeshContainer> mesh = twoFloors();
    NavMeshSector* sector = mesh->getSector(0);
    ASSERT_EQ(169u, sector->getNumNodes());
    sector->initNodeSearch(true);
    SectorBSP const* bsp = sector->getNodeSearch();

    // The tree is a real partition of bounded depth, and every node sits in some leaf.
    ASSERT_NE(BSPNode::LEAF, bsp->getRoot()->mType);
    std::set<uint32_t> listed;
    uint32_t deepest = 0;
    walk(bsp->getRoot(), bsp->getSentinel(), 0, [&](BSPNode const* node, uint32_t depth) {
        deepest = std::max(deepest, depth);
        listed.insert(node->mGeometries, node->mGeometries + node->mNumGeometries);
        if (node->mType == BSPNode::LEAF) {
            EXPECT_EQ(bsp->getSentinel(), node->mLeft);
        }
    });
    EXPECT_LE(deepest, 13u);
    EXPECT_EQ(169u, listed.size());

    std::mt19937 random(11);
    std::uniform_real_distribution<float> horizontal(-2.0f, 24.0f);
    std::uniform_real_distribution<float> vertical(-1.0f, 5.0f);
    std::vector<Vec3<float>> points;
    std::vector<uint32_t> withTree;
    for (int i = 0; i < 3000; ++i) {
        points.push_back(Vec3<float>(horizontal(random), horizontal(random), vertical(random)));
        withTree.push_back(sector->searchNode(points.back()));
    }
    sector->initNodeSearch(false);
    int single = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        std::vector<uint32_t> containing;
        for (uint32_t node = 0; node < sector->getNumNodes(); ++node) {
            if (sector->isPointInsideNode(points[i], node)) {
                containing.push_back(node);
            }
        }
        uint32_t linear = sector->searchNode(points[i]);
        if (containing.empty()) {
            EXPECT_EQ(NavMeshSector::INVALID_NODE_INDEX, withTree[i]);
            EXPECT_EQ(NavMeshSector::INVALID_NODE_INDEX, linear);
            continue;
        }
        // Several nodes hold points on shared edges: the tree may find any of them.
        EXPECT_EQ(containing.front(), linear);
        EXPECT_NE(containing.end(), std::find(containing.begin(), containing.end(), withTree[i]));
        if (containing.size() == 1) {
            ++single;
            EXPECT_EQ(linear, withTree[i]) << points[i].mX << " " << points[i].mY << " " << points[i].mZ;
        }
    }
    EXPECT_GT(single, 500);  // the points really exercised the search
}

TEST(SectorBSP, PointsOnTheSplitGoLeftAndTheTreeFollowsTheSeed) {
    std::unique_ptr<NavMeshContainer> mesh = twoFloors();
    NavMeshSector* sector = mesh->getSector(0);

    // The same seed gives the same tree.
    auto shape = [&] {
        std::vector<float> values;
        walk(sector->getNodeSearch()->getRoot(), sector->getNodeSearch()->getSentinel(), 0,
             [&](BSPNode const* node, uint32_t) {
                 values.push_back(static_cast<float>(node->mType));
                 values.push_back(node->mType == BSPNode::LEAF ? static_cast<float>(node->mNumGeometries)
                                                              : node->mSplitValue);
             });
        return values;
    };
    Math::Rand::setSeed(5);
    sector->initNodeSearch(true);
    std::vector<float> first = shape();
    Math::Rand::setSeed(5);
    sector->initNodeSearch(true);
    EXPECT_EQ(first, shape());

    BSPNode const* root = sector->getNodeSearch()->getRoot();
    ASSERT_NE(BSPNode::LEAF, root->mType);
    Vec3<float> point(11, 11, 1);
    (root->mType == 0 ? point.mX : (root->mType == 1 ? point.mY : point.mZ)) = root->mSplitValue;
    uint32_t const* found = nullptr;
    uint32_t count = 0;
    sector->getNodeSearch()->findLeaf(point, found, count);
    std::vector<uint32_t const*> leftLeaves;
    walk(root->mLeft, sector->getNodeSearch()->getSentinel(), 1, [&](BSPNode const* node, uint32_t) {
        if (node->mType == BSPNode::LEAF) {
            leftLeaves.push_back(node->mGeometries);
        }
    });
    EXPECT_NE(leftLeaves.end(), std::find(leftLeaves.begin(), leftLeaves.end(), found));
}

namespace {

// The tree the builder's rules describe, built the plain way (fresh lists per attempt, the
// median by a full sort, Math::Rand for the draws), in the tree's pre-order: per node its
// type, then the split value or the candidates.
class ReferenceTree {
public:
    explicit ReferenceTree(NavMeshSector* sector) {
        uint32_t const count = sector->getNumNodes();
        std::vector<uint32_t> all;
        for (uint32_t i = 0; i < count; ++i) {
            all.push_back(i);
            mBoxes.push_back(sector->getNodeBoundingBox(i));
        }
        build(all, sector->getBoundingBox(), 0);
    }

    std::vector<float> mShape;

private:
    static float& component(Vec3<float>& v, uint32_t axis) { return axis == 0 ? v.mX : axis == 1 ? v.mY : v.mZ; }

    void leaf(std::vector<uint32_t> const& list) {
        mShape.push_back(static_cast<float>(BSPNode::LEAF));
        for (uint32_t geometry : list) {
            mShape.push_back(static_cast<float>(geometry));
        }
    }

    void build(std::vector<uint32_t> const& list, Geom::AABB3D<float> const& box, uint32_t depth) {
        uint32_t const n = static_cast<uint32_t>(list.size());
        if (n < 4 || depth > 12) {
            leaf(list);
            return;
        }
        Vec3<float> const extent = box.mMax - box.mMin;
        uint32_t const longest =
            extent.mX > extent.mY && extent.mX > extent.mZ ? 0 : extent.mY > extent.mZ ? 1 : 2;
        for (uint32_t attempt = 0; attempt < 9; ++attempt) {
            uint32_t const axis = (longest + attempt / 3) % 3;
            std::vector<float> bounds;
            for (int sample = 0; sample < 3; ++sample) {
                Geom::AABB3D<float> drawn = mBoxes[list[Math::Rand::getRandInt32(0, static_cast<int>(n) - 1)]];
                bounds.push_back(component(drawn.mMin, axis));
                bounds.push_back(component(drawn.mMax, axis));
            }
            bounds.pop_back();
            std::sort(bounds.begin(), bounds.end());
            float const split = bounds[2];
            std::vector<uint32_t> left;
            std::vector<uint32_t> right;
            for (uint32_t geometry : list) {
                Geom::AABB3D<float> geometryBox = mBoxes[geometry];
                if (component(geometryBox.mMin, axis) <= split) {
                    left.push_back(geometry);
                }
                if (component(geometryBox.mMax, axis) >= split) {
                    right.push_back(geometry);
                }
            }
            if (left.empty() || right.empty() || left.size() >= n || right.size() >= n) {
                continue;
            }
            mShape.push_back(static_cast<float>(axis));
            mShape.push_back(split);
            Geom::AABB3D<float> leftBox = box;
            Geom::AABB3D<float> rightBox = box;
            component(leftBox.mMax, axis) = split;
            component(rightBox.mMin, axis) = split;
            build(left, leftBox, depth + 1);
            build(right, rightBox, depth + 1);
            return;
        }
        leaf(list);
    }

    std::vector<Geom::AABB3D<float>> mBoxes;
};

std::vector<float> shapeOf(SectorBSP const* bsp) {
    std::vector<float> shape;
    walk(bsp->getRoot(), bsp->getSentinel(), 0, [&](BSPNode const* node, uint32_t) {
        shape.push_back(static_cast<float>(node->mType));
        if (node->mType != BSPNode::LEAF) {
            shape.push_back(node->mSplitValue);
            return;
        }
        for (uint32_t i = 0; i < node->mNumGeometries; ++i) {
            shape.push_back(static_cast<float>(node->mGeometries[i]));
        }
    });
    return shape;
}

}  // namespace

// The builder's sampling and partitioning (draws, median, lists) must give exactly the tree
// of its documented rules: trees are compared node by node, candidates in order, at several
// seeds, on the two floors and on a heap of overlapping rectangles whose bounds often tie.
TEST(SectorBSP, TheTreeIsTheOneItsRulesDescribe) {
    HandMeshBuilder builder = oneSector(64);
    std::mt19937 random(3);
    std::uniform_int_distribution<int> corner(0, 56);
    std::uniform_int_distribution<int> size(1, 8);
    std::uniform_int_distribution<int> level(0, 3);
    for (int i = 0; i < 700; ++i) {
        float const x = static_cast<float>(corner(random));
        float const y = static_cast<float>(corner(random));
        builder.addNode(0, rectangle(x, y, x + size(random), y + size(random), 2.0f * level(random)), 0, 1);
    }
    std::unique_ptr<NavMeshContainer> heap = meshOf(builder);
    std::unique_ptr<NavMeshContainer> floors = twoFloors();
    for (NavMeshSector* sector : {floors->getSector(0), heap->getSector(0)}) {
        for (unsigned int seed : {1u, 5u, 977u}) {
            Math::Rand::setSeed(seed);
            ReferenceTree const expected(sector);
            unsigned int const expectedNext = Platform::RuntimeRandom::next();
            Math::Rand::setSeed(seed);
            sector->initNodeSearch(true);
            std::vector<float> const shape = shapeOf(sector->getNodeSearch());
            EXPECT_GT(shape.size(), 2 * static_cast<size_t>(sector->getNumNodes()));  // a real tree
            EXPECT_EQ(expected.mShape, shape) << sector->getNumNodes() << " nodes, seed " << seed;
            // Every attempt draws, also one that cannot succeed: the generator ends where the
            // rules leave it.
            EXPECT_EQ(expectedNext, Platform::RuntimeRandom::next())
                << sector->getNumNodes() << " nodes, seed " << seed;
        }
    }
}

TEST(SectorBSP, AdaptorPresentsNodesAsGeometries) {
    VeskTest::SmallMesh small;
    NavMeshSector* sector = small.container->getSector(1);
    EXPECT_EQ(2u, NavMeshBSPAdaptor::getNumGeometry(sector));
    EXPECT_EQ(1u, NavMeshBSPAdaptor::getGeometry(sector, 1));
    EXPECT_EQ(0xFFFFFFFFu, NavMeshBSPAdaptor::getInvalidGeometry());
    EXPECT_EQ(sector->getNodeBoundingBox(1).mMax, NavMeshBSPAdaptor::getAABB(sector, 1).mMax);
    EXPECT_EQ(sector->getBoundingBox().mMin, NavMeshBSPAdaptor::getAABB(sector).mMin);
    EXPECT_TRUE(NavMeshBSPAdaptor::isPointInsideGeometry(sector, Vec3<float>(17, 2, 0.5f), 1));

    // The crossing is found on the up axis: D's corners lie at z 0.5.
    Geom::Ray3D<unsigned int, float> ray(Vec3<float>(17, 2, 3), Vec3<float>(13, 2, -3), 77);
    EXPECT_TRUE(NavMeshBSPAdaptor::intersectGeometry(sector, ray, 1));
    EXPECT_EQ(1u, ray.mID);
    EXPECT_FLOAT_EQ(2.5f / 6.0f, ray.mFraction);
    ray = Geom::Ray3D<unsigned int, float>(Vec3<float>(17, 2, 3), Vec3<float>(13, 2, -3), 77);
    ray.mFraction = 0.45f;  // C's plane is crossed at 0.5, beyond the part still searched
    EXPECT_FALSE(NavMeshBSPAdaptor::intersectGeometry(sector, ray, 0));
    EXPECT_EQ(77u, ray.mID);
    ray.mFraction = 1.0f;
    EXPECT_TRUE(NavMeshBSPAdaptor::intersectGeometry(sector, ray, 0));
    EXPECT_FLOAT_EQ(0.5f, ray.mFraction);
    Geom::Ray3D<unsigned int, float> flat(Vec3<float>(11, 2, 0), Vec3<float>(14, 2, 0), 77);
    EXPECT_FALSE(NavMeshBSPAdaptor::intersectGeometry(sector, flat, 0));
}

TEST(SectorBSP, BuildThatRunsOutOfMemoryThrowsAndGivesEverythingBack) {
    std::unique_ptr<NavMeshContainer> mesh = twoFloors();
    NavMeshSector* sector = mesh->getSector(0);
    VeskTest::CountingAllocator* counting = new VeskTest::CountingAllocator();
    SharedPtr<Memory::Allocator> const allocator(counting);
    typedef VESK::Map::BSPBuilder<NavMeshBSPAdaptor> Builder;

    // Fail the first request, then the second, and so on, until a build gets through.
    bool built = false;
    for (int fail = 0; fail < 200 && !built; ++fail) {
        Builder* builder = new (allocator) Builder(sector);
        ASSERT_NE(nullptr, builder);
        counting->mFailAfter = fail;
        bool thrown = false;
        try {
            Math::Rand::setSeed(5);
            std::unique_ptr<SectorBSP> bsp(builder->build());
            built = true;
            std::vector<uint32_t> const found = candidates(bsp.get(), Vec3<float>(0.5f, 0.5f, 0));
            EXPECT_NE(found.end(), std::find(found.begin(), found.end(), 0u));
            // The node objects are made when first asked for: that request fails alone, and
            // the next one makes them.
            counting->mFailNext = true;
            EXPECT_NE(nullptr, VeskTest::caughtException<Memory::OutOfMemoryException>([&] { bsp->getRoot(); }));
            ASSERT_NE(BSPNode::LEAF, bsp->getRoot()->mType);
        } catch (std::bad_alloc const&) {
            thrown = true;
        } catch (Exceptions::Exception* e) {
            thrown = true;
            EXPECT_NE(nullptr, dynamic_cast<Memory::OutOfMemoryException*>(e)) << e->mMessage.getCString();
            delete e;
        }
        EXPECT_NE(built, thrown) << "request " << fail;
        counting->mFailAfter = -1;
        delete builder;
        EXPECT_EQ(0u, counting->liveBlocks()) << "request " << fail;
    }
    EXPECT_TRUE(built);
}

// Inside a build task the builder's lists are temporaries of the task's scratch memory; the
// partition must not be among them, since the scratch is reset and freed when the task ends.
TEST(SectorBSP, UnderAScratchLeaseOnlyTheBuildersListsUseTheScratch) {
    std::unique_ptr<NavMeshContainer> mesh = twoFloors();
    NavMeshSector* sector = mesh->getSector(0);
    VeskTest::CountingAllocator* counting = new VeskTest::CountingAllocator();
    SharedPtr<Memory::Allocator> const parent(counting);
    {
        VESK::Map::ScratchAllocatorSet set(parent, 1);
        {
            VESK::Map::ScratchAllocatorSet::Lease const lease(&set, SharedPtr<Memory::Allocator>());
            sector->initNodeSearch(true);
        }
        EXPECT_FALSE(counting->mAllocSizes.empty()) << "the builder did not use the scratch";
    }
    EXPECT_EQ(0u, counting->liveBlocks());

    // The scratch is gone; the partition still answers like the linear search.
    ASSERT_TRUE(sector->isNodeSearchInitialized());
    for (float x = 0.25f; x < 24; x += 0.5f) {
        for (float y = 0.25f; y < 24; y += 0.5f) {
            for (float z : {0.0f, 3.0f}) {
                Vec3<float> const point(x, y, z);
                uint32_t linear = NavMeshSector::INVALID_NODE_INDEX;
                for (uint32_t n = 0; n < sector->getNumNodes() && linear == NavMeshSector::INVALID_NODE_INDEX; ++n) {
                    linear = sector->isPointInsideNode(point, n) ? n : linear;
                }
                ASSERT_EQ(linear, sector->searchNode(point)) << x << ", " << y << ", " << z;
            }
        }
    }
    sector->initNodeSearch(false);
}

// The node objects are made by whichever thread asks first; threads that ask at once all get
// the same tree, and the ones made in vain go back to the allocator.
TEST(SectorBSPThreads, ThreadsThatAskForTheRootAtOnceShareOneTree) {
    std::unique_ptr<NavMeshContainer> mesh = twoFloors();
    NavMeshSector* sector = mesh->getSector(0);
    VeskTest::CountingAllocator* counting = new VeskTest::CountingAllocator();
    SharedPtr<Memory::Allocator> const allocator(counting);
    typedef VESK::Map::BSPBuilder<NavMeshBSPAdaptor> Builder;
    for (int round = 0; round < 20; ++round) {
        Math::Rand::setSeed(5);
        Builder* builder = new (allocator) Builder(sector);
        std::unique_ptr<SectorBSP> bsp(builder->build());
        delete builder;
        BSPNode const* roots[4] = {};
        std::vector<std::thread> threads;
        for (BSPNode const*& root : roots) {
            threads.emplace_back([&bsp, &root] { root = bsp->getRoot(); });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        for (BSPNode const* root : roots) {
            ASSERT_EQ(roots[0], root);
        }
        std::set<uint32_t> listed;
        walk(roots[0], bsp->getSentinel(), 0, [&](BSPNode const* node, uint32_t) {
            listed.insert(node->mGeometries, node->mGeometries + node->mNumGeometries);
        });
        EXPECT_EQ(169u, listed.size());
    }
    EXPECT_EQ(0u, counting->liveBlocks());
}

/*
 * Tests a tree that files 3D points with integer IDs into quadrants by two of their three
 * coordinates. The fixture builds a tree over an 8 by 8 square and renders its nodes and entries
 * as one string, so that a test compares the complete structure after inserts, removals and moves.
 * Query results are compared as entry IDs in the order they were returned. The node numbers in the
 * expected strings depend on all earlier splits and folds, so a step added in the middle of a test
 * can change the strings after it.
 */
#include "support/countingallocator.h"
#include "support/kitexception.h"
#include "support/testsupport.h"

#include <vesk/common/container/quadtree3d.h>
#include <vesk/common/exceptions/argumentexception.h>
#include <vesk/common/exceptions/stateexceptions.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace VESK::Common;
using Math::Vec2;
using Math::Vec3;
using VeskTest::CountingAllocator;
using VeskTest::takeSingleAssertion;
using VeskTest::thrownMessage;

namespace {

typedef Container::QuadTree3D<int> Tree;

// A tree over (0, 0) - (8, 8), z up, from a counting allocator that must get everything back.
//
//     v=8 +-------+-------+
//         |   0   |   1   |        children of a split node, numbered as the tree does;
//     v=4 +-------+-------+        u = 4 belongs to 1 and 3, v = 4 to 2 and 3
//         |   2   |   3   |
//     v=0 +-------+-------+
//         u=0     4       8
struct QuadTree3DFixture : ::testing::Test {
    // The axis argument 2 makes z the height, so x serves as u and y as v throughout the tests
    // that use this tree.
    QuadTree3DFixture() : counting(new CountingAllocator()), allocator(counting) {
        tree.reset(new Tree(allocator, 2));
        tree->setup(Vec2<float>(0, 0), Vec2<float>(8, 8));
    }
    ~QuadTree3DFixture() override {
        // The tree has to go before the check, since its nodes and entries still occupy blocks.
        // The allocator member is alive until after this body.
        tree.reset();
        EXPECT_EQ(0u, counting->liveBlocks());
    }

    void insert(std::vector<std::pair<int, Vec3<float>>> const& entries) {
        for (auto const& entry : entries) {
            tree->insert(tree->getRootID(), entry.second, entry.first);
        }
    }

    // "<id>(<entry IDs>)" for a leaf, "<id>[<child 0> <child 1> <child 2> <child 3>]" for an
    // inner node.
    std::string shape(int32_t nodeID = -2) const {
        Tree::QuadNode const* node = tree->getNode(nodeID == -2 ? tree->getRootID() : nodeID);
        std::string text = std::to_string(nodeID == -2 ? tree->getRootID() : nodeID);
        if (node->isLeaf()) {
            return text + "(" + ids(node->mEntries) + ")";
        }
        text += "[";
        for (int i = 0; i < 4; ++i) {
            text += (i > 0 ? " " : "") + shape(node->mChildren[i]);
        }
        return text + "]";
    }

    static std::string ids(Tree::EntryList const& entries) {
        std::string text;
        for (Tree::QuadEntry const& entry : entries) {
            text += (text.empty() ? "" : ",") + std::to_string(entry.mID);
        }
        return text;
    }

    // Each call uses a new list, so that results of earlier queries cannot mix in.
    std::string query(Vec3<float> const& center, float radius) {
        Tree::EntryList found(allocator);
        tree->query(center, radius, found);
        return ids(found);
    }

    CountingAllocator* counting;
    SharedPtr<Memory::Allocator> allocator;
    std::unique_ptr<Tree> tree;
};

// Six entries: the sixth splits the root (children 2, 3, 0, 1 take node IDs 1, 2, 3, 4).
std::vector<std::pair<int, Vec3<float>>> const SIX = {{1, Vec3<float>(1, 1, 0)}, {2, Vec3<float>(7, 7, 0)},
                                                      {3, Vec3<float>(1, 7, 0)}, {4, Vec3<float>(7, 1, 0)},
                                                      {5, Vec3<float>(3, 3, 0)}, {6, Vec3<float>(5, 5, 0)}};

// Accepts odd IDs and records whom it was asked about.
struct OddFilter {
    bool accept(Vec3<float>, int id) {
        // Recorded before the decision, so refused entries appear in the list too.
        asked.push_back(id);
        return id % 2 == 1;
    }
    std::vector<int> asked;
};

}  // namespace

TEST_F(QuadTree3DFixture, FiveEntriesStayInTheRootAndTheSixthSplitsIt) {
    insert({SIX.begin(), SIX.begin() + 5});
    EXPECT_EQ("0(1,2,3,4,5)", shape());
    // A leaf holds five entries before it splits. The sixth, at (5, 5), joins entry 2 in the upper
    // right, and 1 and 5 share the lower left.
    insert({SIX[5]});
    EXPECT_EQ("0[3(3) 4(2,6) 1(1,5) 2(4)]", shape());
    Tree::QuadNode const* lowerRight = tree->getNode(2);
    EXPECT_EQ((std::vector<float>{4, 0, 8, 4}),
              (std::vector<float>{lowerRight->mMinU, lowerRight->mMinV, lowerRight->mMaxU, lowerRight->mMaxV}));
    EXPECT_EQ(0, lowerRight->mParent);
    // The root stays as an inner node and gains four children.
    EXPECT_EQ(5u, tree->getNodeCount());
}

TEST_F(QuadTree3DFixture, EntriesWithOneHorizontalPairShareALeafBeyondItsCapacity) {
    // Exactly one position, and one point at six heights: splitting could never part them.
    for (float step : {0.0f, 1.0f}) {
        SCOPED_TRACE(step);
        // Setting the tree up again empties it, so the second round starts from a single root
        // leaf.
        tree->setup(Vec2<float>(0, 0), Vec2<float>(8, 8));
        for (int id = 1; id <= 6; ++id) {
            tree->insert(tree->getRootID(), Vec3<float>(2, 2, step * id), id);
        }
        EXPECT_EQ("0(1,2,3,4,5,6)", shape());
        // A seventh entry at another horizontal position makes a split worthwhile. The six others
        // still share one leaf, although that is one more than the usual five.
        tree->insert(tree->getRootID(), Vec3<float>(6, 6, 0), 7);
        EXPECT_EQ("0[3() 4(7) 1(1,2,3,4,5,6) 2()]", shape());
        EXPECT_TRUE(tree->containsPoint(Vec3<float>(2, 2, step * 3)));
        // Containment also compares the height: no entry lies at 0.5 in either round.
        EXPECT_FALSE(tree->containsPoint(Vec3<float>(2, 2, 0.5f)));
    }
}

TEST_F(QuadTree3DFixture, MiddleLinesBelongToTheHighUAndLowVChildrenAndTwoRootEdgesAreOutside) {
    insert(SIX);
    Tree::QuadNode const* root = tree->getNode(tree->getRootID());
    struct Case {
        Vec3<float> point;
        int child;  // -1: outside the root
    };
    // The root includes u = 0 and v = 8 but excludes u = 8 and v = 0. So (0, 8) falls into child
    // 0, while (8, 5) and (5, 0) are outside. Callers must not assume that points on the lower and
    // right edges can be stored.
    for (Case const& c : {Case{Vec3<float>(4, 6, 0), 1}, Case{Vec3<float>(4, 2, 0), 3}, Case{Vec3<float>(2, 4, 0), 2},
                          Case{Vec3<float>(6, 4, 0), 3}, Case{Vec3<float>(4, 4, 0), 3}, Case{Vec3<float>(0, 8, 0), 0},
                          Case{Vec3<float>(8, 5, 0), -1}, Case{Vec3<float>(5, 0, 0), -1},
                          Case{Vec3<float>(-0.001f, 5, 0), -1}, Case{Vec3<float>(5, 8.001f, 0), -1}}) {
        SCOPED_TRACE(testing::Message() << c.point.mX << ", " << c.point.mY);
        EXPECT_EQ(c.child < 0 ? Tree::QuadNodeIDUndef : root->mChildren[c.child], tree->childOf(0, c.point));
        EXPECT_EQ(c.child >= 0, tree->isInsideBounds(c.point));
    }
}

TEST_F(QuadTree3DFixture, RemovalsFoldLeavesUpwardAndLaterSplitsReuseTheNodeIDs) {
    insert({{1, Vec3<float>(1, 1, 0)},
            {2, Vec3<float>(3, 1, 0)},
            {3, Vec3<float>(1, 3, 0)},
            {4, Vec3<float>(3, 3, 0)},
            {5, Vec3<float>(0.5f, 0.5f, 0)},
            {6, Vec3<float>(2.5f, 2.5f, 0)}});
    // The root's split leaves all six in child 2, which splits in turn.
    EXPECT_EQ("0[3() 4() 1[7(3) 8(4,6) 5(1,5) 6(2)] 2()]", shape());
    // Five entries remain below node 1, which fit in one leaf, so it folds. The root then has the
    // same five below it and folds as well.
    EXPECT_TRUE(tree->remove(Vec3<float>(2.5f, 2.5f, 0), 6));
    EXPECT_EQ("0(3,4,1,5,2)", shape());  // both levels folded, children 0 to 3 in order
    EXPECT_EQ(1u, tree->getNodeCount());

    tree->insert(tree->getRootID(), Vec3<float>(7, 7, 0), 7);
    EXPECT_EQ("0[4() 3(7) 2(3,4,1,5,2) 1()]", shape());  // the last freed IDs first

    // Removing from a leaf whose siblings still hold too many folds nothing.
    insert({{8, Vec3<float>(6, 2, 0)}, {9, Vec3<float>(6, 6, 0)}});
    // Seven entries remain under the root, more than the five a leaf takes, so the split stays.
    EXPECT_TRUE(tree->remove(Vec3<float>(7, 7, 0), 7));
    EXPECT_EQ("0[4() 3(9) 2(3,4,1,5,2) 1(8)]", shape());
}

TEST_F(QuadTree3DFixture, MovesStayInPlaceInsideALeafAndElseRemoveFoldAndInsert) {
    insert(SIX);
    // The new position comes first and the old one second. Both lie in the upper right leaf, so
    // the entry keeps its node and its place in the list while its height changes too.
    EXPECT_TRUE(tree->move(Vec3<float>(6, 5, 1), Vec3<float>(5, 5, 0), 6));
    EXPECT_EQ("0[3(3) 4(2,6) 1(1,5) 2(4)]", shape());
    EXPECT_EQ("6", query(Vec3<float>(6, 5, 1), 0));

    // Entry 1 leaves the lower left: the five left fold into the root, which splits again
    // for the sixth.
    EXPECT_TRUE(tree->move(Vec3<float>(7, 6, 0), Vec3<float>(1, 1, 0), 1));
    EXPECT_EQ("0[4(3) 3(2,6,1) 2(5) 1(4)]", shape());
}

TEST_F(QuadTree3DFixture, MovesOutOfTheRootOrOfAMissingEntryChangeNothing) {
    insert(SIX);
    // The destination has u = 8, which is already outside. This is refused through the return
    // value alone, whereas a missing entry also raises an assertion.
    EXPECT_FALSE(tree->move(Vec3<float>(8, 3, 0), Vec3<float>(1, 1, 0), 1));
    EXPECT_FALSE(tree->move(Vec3<float>(2, 2, 0), Vec3<float>(1.5f, 1, 0), 1));
    EXPECT_EQ("found\nError Message: point (1.500000, 1.000000) not found", takeSingleAssertion());
    // Entry 1 does stand at (1, 1), but position and ID must both match.
    EXPECT_FALSE(tree->move(Vec3<float>(2, 2, 0), Vec3<float>(1, 1, 0), 2));  // another ID
    EXPECT_EQ("found\nError Message: point (1.000000, 1.000000) not found", takeSingleAssertion());
    EXPECT_EQ("0[3(3) 4(2,6) 1(1,5) 2(4)]", shape());
}

TEST_F(QuadTree3DFixture, QueriesTestTheRadiusIn3DAndWalkChildrenInOrder) {
    insert(SIX);
    insert({{7, Vec3<float>(5, 5, 10)}, {8, Vec3<float>(5.001f, 5, 0)}});
    // The radius covers everything, so this shows the pure order: children 0 to 3, and inside a
    // leaf the order of insertion.
    EXPECT_EQ("3,2,6,7,8,1,5,4", query(Vec3<float>(4, 4, 0), 20));
    EXPECT_EQ("6", query(Vec3<float>(5, 5, 0), 0));              // exactly the centre
    EXPECT_EQ("6,8", query(Vec3<float>(5, 5, 0), 1));            // not 7, high above
    // Both entries are the square root of 2, about 1.4142, away from the centre. They lie inside
    // the square around a radius of 1.4 but outside the sphere, and 1.415 just reaches them.
    EXPECT_EQ("", query(Vec3<float>(2, 2, 0), 1.4f));            // 1 and 5 lie in the square's corners
    EXPECT_EQ("1,5", query(Vec3<float>(2, 2, 0), 1.415f));
    // The search square extends to u = 9.4 and v = -1.4, yet the part inside the root is still
    // searched. Entry 4 is about 1.27 away.
    EXPECT_EQ("4", query(Vec3<float>(7.9f, 0.1f, 0), 1.5f));     // a square reaching out of the root
    EXPECT_EQ("", query(Vec3<float>(20, 20, 0), 1));
}

TEST_F(QuadTree3DFixture, FilteredQueriesGiveTheNearestAcceptedFirst) {
    insert({{1, Vec3<float>(4, 6, 0)},      // 2 away horizontally
            {3, Vec3<float>(2, 4, 9)},      // 2 away, far above, later in query order
            {5, Vec3<float>(4.5f, 4, 0)},   // 0.5 away
            {2, Vec3<float>(4, 4.2f, 0)},   // nearest, refused
            {7, Vec3<float>(7, 7, 0)},
            {9, Vec3<float>(1, 1, 0)}});
    Tree::EntryList found(allocator);
    OddFilter filter;
    // At most three entries are wanted. Candidates are ranked by horizontal distance: entry 3 lies
    // about 9.2 away in 3D but only 2 horizontally, so it comes before 7 and 9, which are about
    // 4.2 away.
    EXPECT_EQ(3u, tree->queryFiltered(Vec3<float>(4, 4, 0), 10, 3, &filter, found));
    EXPECT_EQ("5,1,3", ids(found));
    // The filter is asked from the nearest outwards and no further than needed. After the third
    // acceptance 7 and 9 are not offered.
    EXPECT_EQ((std::vector<int>{2, 5, 1, 3}), filter.asked);

    OddFilter none;
    // The list still holds the three results from above. A limit of 0 must empty it and ask the
    // filter nothing.
    EXPECT_EQ(0u, tree->queryFiltered(Vec3<float>(4, 4, 0), 10, 0, &none, found));
    EXPECT_EQ("", ids(found));
    EXPECT_TRUE(none.asked.empty());
}

// A missing entry gives a different exception type depending on whether the root is still a leaf
// or has split, so callers that catch one must consider the other. Positions outside the root are
// named with their horizontal pair.
TEST_F(QuadTree3DFixture, MissingEntriesAndPositionsOutsideThrow) {
    insert({SIX.begin(), SIX.begin() + 3});
    EXPECT_EQ("data: can't delete 2 in root",
              thrownMessage<Exceptions::ArgumentException>([&] { tree->remove(Vec3<float>(1, 1, 0), 2); }));
    EXPECT_EQ("point: Can't find point (-1.000000, 2.500000)",
              thrownMessage<Exceptions::ArgumentException>([&] { tree->containsPoint(Vec3<float>(-1, 2.5f, 0)); }));

    insert({SIX.begin() + 3, SIX.end()});
    EXPECT_EQ("error on deleting data in node 1",
              thrownMessage<Exceptions::InvalidStateException>([&] { tree->remove(Vec3<float>(1, 1, 0), 5); }));
    EXPECT_EQ("point: Can't find point (9.000000, 1.000000)",
              thrownMessage<Exceptions::ArgumentException>([&] { tree->remove(Vec3<float>(9, 1, 0), 1); }));
    // Once the root has split, an insert has to choose a child and so notices a position outside.
    EXPECT_EQ("point: Can't find point (9.000000, 1.000000)", thrownMessage<Exceptions::ArgumentException>([&] {
                  tree->insert(tree->getRootID(), Vec3<float>(9, 1, 0), 7);
              }));
    EXPECT_EQ("0[3(3) 4(2,6) 1(1,5) 2(4)]", shape());
}

TEST_F(QuadTree3DFixture, AnEntryStoredOutsideTheRootIsLostWithAnAssertionWhenItsLeafSplits) {
    // While the root is a leaf nothing is checked: callers must test isInsideBounds.
    tree->insert(tree->getRootID(), Vec3<float>(9, 9, 0), 9);
    // Together with the stray entry these four fill the root leaf to five. The next insert forces
    // the split, in which (9, 9) matches no child. The other five entries are still distributed.
    insert({SIX.begin(), SIX.begin() + 4});
    insert({SIX[4]});
    EXPECT_EQ("nodeID != QuadNodeIDUndef\nError Message: internal error. No child found to add data to",
              takeSingleAssertion());
    EXPECT_EQ("0[3(3) 4(2) 1(1,5) 2(4)]", shape());
}

// For each axis, 99 on the up axis must not matter, while the same value on one of the other two
// axes puts the point outside the 8 by 8 square. With axis 0, for example, (99, 1, 7) is judged by
// 1 and 7.
TEST_F(QuadTree3DFixture, TheMainUpAxisChoosesTheHorizontalPair) {
    struct Case {
        unsigned char axis;
        Vec3<float> inside;
        Vec3<float> outside;
    };
    for (Case const& c : {Case{0, Vec3<float>(99, 1, 7), Vec3<float>(1, 99, 7)},
                          Case{1, Vec3<float>(1, 99, 7), Vec3<float>(1, 7, 99)},
                          Case{2, Vec3<float>(1, 7, 99), Vec3<float>(99, 1, 7)}}) {
        SCOPED_TRACE(static_cast<int>(c.axis));
        Tree other(allocator, c.axis);
        other.setup(Vec2<float>(0, 0), Vec2<float>(8, 8));
        EXPECT_TRUE(other.isInsideBounds(c.inside));
        EXPECT_FALSE(other.isInsideBounds(c.outside));
    }
}

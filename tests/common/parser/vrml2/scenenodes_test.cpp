/*
 * Parses short VRML texts and the data file allfields.wrl, and checks the node trees that come
 * back. Each parse gives a root GroupNode held in a unique_ptr, and the tests walk down from it by
 * index and dynamic_cast, so the raw node pointers are valid only while that root lives. Two tests
 * read allfields.wrl, one for its field values and one for cloning, so an edit to that file has to
 * be matched in both.
 */
#include "common/parser/vrml2/vrml2fixture.h"
#include "support/countingallocator.h"

#include <vesk/common/parser/vrml2/appearancenode.h>
#include <vesk/common/parser/vrml2/boxnode.h>
#include <vesk/common/parser/vrml2/coordinateprop.h>
#include <vesk/common/parser/vrml2/indexedfacesetnode.h>
#include <vesk/common/parser/vrml2/inlinenode.h>
#include <vesk/common/parser/vrml2/shapenode.h>
#include <vesk/common/parser/vrml2/switchnode.h>
#include <vesk/common/parser/vrml2/transformnode.h>

#include <vector>

using namespace VESK::Common;
using namespace VESK::Common::Parser::VRML2;
using Math::Vec3;

namespace {

std::vector<int> ints(Container::Vector<int> const& list) { return std::vector<int>(list.begin(), list.end()); }

// An index past the end and a node of another class both come out as null and are reported with
// the index. The check is an EXPECT because the ASSERT macros do not compile in a function that
// returns a value.
template <class T>
T* child(Container::Vector<SceneNode*> const& children, std::size_t index) {
    T* node = index < children.size() ? dynamic_cast<T*>(children[index]) : nullptr;
    EXPECT_NE(nullptr, node) << "child " << index;
    return node;
}

// Calls `visit` for every node of the tree below `node`, `node` included.
void forEachNode(SceneNode const* node, std::function<void(Memory::MemoryManaged const*)> const& visit);

void forEachNode(GeometryNode const* node, std::function<void(Memory::MemoryManaged const*)> const& visit) {
    if (node == nullptr) {
        return;
    }
    visit(node);
    if (IndexedFaceSetNode const* set = dynamic_cast<IndexedFaceSetNode const*>(node)) {
        // The braced list needs one common pointer type for the four fields. Slots left null are
        // passed over, so a face set with just a coord adds two visits: itself and the coordinate.
        for (GeometricProperty const* property : {set->mColor, set->mCoord, set->mNormal, set->mTexCoord}) {
            if (property != nullptr) {
                visit(property);
            }
        }
    }
}

// Visits a node before its children and the children in list order, so two trees of the same shape
// give lists that match index by index. A node class without a branch here is visited, but nothing
// below it is, so a new class with children needs its own branch.
void forEachNode(SceneNode const* node, std::function<void(Memory::MemoryManaged const*)> const& visit) {
    if (node == nullptr) {
        return;
    }
    visit(node);
    auto all = [&](Container::Vector<SceneNode*> const& children) {
        for (SceneNode const* c : children) {
            forEachNode(c, visit);
        }
    };
    if (auto group = dynamic_cast<GroupNode const*>(node)) {
        all(group->mChildren);
    } else if (auto transform = dynamic_cast<TransformNode const*>(node)) {
        all(transform->mChildren);
    } else if (auto inlined = dynamic_cast<InlineNode const*>(node)) {
        all(inlined->mChildren);
    } else if (auto choice = dynamic_cast<SwitchNode const*>(node)) {
        all(choice->mChoice);
    } else if (auto shape = dynamic_cast<ShapeNode const*>(node)) {
        forEachNode(shape->mAppearance, visit);
        forEachNode(shape->mGeometry, visit);
    } else if (auto appearance = dynamic_cast<AppearanceNode const*>(node)) {
        forEachNode(appearance->mMaterial, visit);
        forEachNode(appearance->mTexture, visit);
        forEachNode(appearance->mTextureTransform, visit);
    }
}

class SceneNodes : public VeskTest::Vrml2Test {};

TEST_F(SceneNodes, EmptyBodiesKeepTheDefaults) {
    std::unique_ptr<GroupNode> root = parseText(
        "Group {} Transform {} Switch {} Inline {} Appearance {}\n"
        "Shape { geometry Box{} } Shape { geometry IndexedFaceSet { coord Coordinate { } } }");
    ASSERT_EQ(7u, root->mChildren.size());
    EXPECT_EQ(SCENENODE_GROUP, root->mType);

    GroupNode* group = child<GroupNode>(root->mChildren, 0);
    EXPECT_EQ(SCENENODE_GROUP, group->mType);
    EXPECT_TRUE(group->mChildren.empty());
    EXPECT_EQ(Vec3<float>(0, 0, 0), group->mBBoxCenter);
    // In VRML a box size of -1 -1 -1 means that no bounding box was given, which keeps it apart
    // from a real box of size zero.
    EXPECT_EQ(Vec3<float>(-1, -1, -1), group->mBBoxSize);

    TransformNode* transform = child<TransformNode>(root->mChildren, 1);
    EXPECT_EQ(SCENENODE_TRANSFORM, transform->mType);
    EXPECT_EQ(Vec3<float>(0, 0, 0), transform->mCenter);
    EXPECT_EQ(Vec3<float>(0, 0, 1), transform->mRotation.mAxis);
    EXPECT_EQ(0.0f, transform->mRotation.mAngle);
    EXPECT_EQ((std::vector<float>{1, 0, 0, 0}), std::vector<float>(transform->mQuaternion, transform->mQuaternion + 4));
    EXPECT_EQ(Vec3<float>(1, 1, 1), transform->mScale);
    EXPECT_EQ(Vec3<float>(0, 0, 1), transform->mScaleOrientation.mAxis);
    EXPECT_EQ(0.0f, transform->mScaleOrientation.mAngle);
    EXPECT_EQ(Vec3<float>(0, 0, 0), transform->mTranslation);
    EXPECT_EQ(Vec3<float>(-1, -1, -1), transform->mBBoxSize);

    SwitchNode* choice = child<SwitchNode>(root->mChildren, 2);
    EXPECT_EQ(SCENENODE_SWITCH, choice->mType);
    EXPECT_EQ(0, choice->mWhichChoice);
    InlineNode* inlined = child<InlineNode>(root->mChildren, 3);
    EXPECT_EQ(SCENENODE_INLINE, inlined->mType);
    EXPECT_TRUE(inlined->mChildren.empty());
    EXPECT_EQ(Vec3<float>(-1, -1, -1), inlined->mBBoxSize);
    AppearanceNode* appearance = child<AppearanceNode>(root->mChildren, 4);
    EXPECT_EQ(SCENENODE_APPEARANCE, appearance->mType);
    EXPECT_EQ(nullptr, appearance->mMaterial);

    ShapeNode* boxShape = child<ShapeNode>(root->mChildren, 5);
    EXPECT_EQ(SCENENODE_SHAPE, boxShape->mType);
    EXPECT_EQ(nullptr, boxShape->mAppearance);
    BoxNode* box = dynamic_cast<BoxNode*>(boxShape->mGeometry);
    ASSERT_NE(nullptr, box);
    EXPECT_EQ(GEOMETRY_BOX, box->mType);
    EXPECT_EQ(Vec3<float>(2, 2, 2), box->mSize);

    // The empty Coordinate body still creates a property, so getCoordinate() is non-null with no
    // points, while mColor, which the text never names, stays null.
    IndexedFaceSetNode* set = dynamic_cast<IndexedFaceSetNode*>(child<ShapeNode>(root->mChildren, 6)->mGeometry);
    ASSERT_NE(nullptr, set);
    EXPECT_EQ(GEOMETRY_INDEXEDFACESET, set->mType);
    EXPECT_TRUE(set->mCcw && set->mColorPerVertex && set->mConvex && set->mNormalPerVertex && set->mSolid);
    EXPECT_EQ(0.0f, set->mCreaseAngle);
    EXPECT_TRUE(set->mCoordIndex.empty() && set->mColorIndex.empty() && set->mNormalIndex.empty() &&
                set->mTexCoordIndex.empty());
    EXPECT_EQ(nullptr, set->mColor);
    ASSERT_NE(nullptr, set->getCoordinate());
    EXPECT_EQ(PROPERTY_COORDINATE, set->mCoord->mType);
    EXPECT_TRUE(set->getCoordinate()->mPoint.empty());
}

// The expected values differ from the defaults checked above, so a field the parser dropped would
// be noticed: whichChoice is 1 instead of 0, the crease angle 0.75 instead of 0, and the five face
// set flags are false instead of true.
TEST_F(SceneNodes, EveryFieldIsRead) {
    std::unique_ptr<GroupNode> root = parseFile(VeskTest::dataPath("vrml2/allfields.wrl"));
    ASSERT_EQ(1u, root->mChildren.size());
    GroupNode* group = child<GroupNode>(root->mChildren, 0);
    EXPECT_EQ(root.get(), group->mParent);
    EXPECT_EQ(Vec3<float>(1, 2, 3), group->mBBoxCenter);
    EXPECT_EQ(Vec3<float>(4, 5, 6), group->mBBoxSize);
    ASSERT_EQ(4u, group->mChildren.size());

    TransformNode* transform = child<TransformNode>(group->mChildren, 0);
    EXPECT_EQ(group, transform->mParent);
    EXPECT_EQ(Vec3<float>(1, 0, 0), transform->mCenter);
    EXPECT_EQ(Vec3<float>(0, 1, 0), transform->mRotation.mAxis);
    EXPECT_EQ(1.5f, transform->mRotation.mAngle);
    // This is not worked out from the rotation. A turn of 1.5 radians would hold cos(0.75), about
    // 0.73, in one component, whereas the expected values are three zeros and a one, so rotation
    // and quaternion are kept as separate values.
    EXPECT_EQ((std::vector<float>{0, 0, 0, 1}), std::vector<float>(transform->mQuaternion, transform->mQuaternion + 4));
    EXPECT_EQ(Vec3<float>(2, 3, 4), transform->mScale);
    EXPECT_EQ(Vec3<float>(1, 0, 0), transform->mScaleOrientation.mAxis);
    EXPECT_EQ(0.5f, transform->mScaleOrientation.mAngle);
    EXPECT_EQ(Vec3<float>(7, 8, 9), transform->mTranslation);
    EXPECT_EQ(Vec3<float>(-1, -2, -3), transform->mBBoxCenter);
    EXPECT_EQ(Vec3<float>(10, 20, 30), transform->mBBoxSize);
    ShapeNode* shape = child<ShapeNode>(transform->mChildren, 0);
    EXPECT_EQ(transform, shape->mParent);
    AppearanceNode* appearance = dynamic_cast<AppearanceNode*>(shape->mAppearance);
    ASSERT_NE(nullptr, appearance);
    EXPECT_NE(nullptr, appearance->mMaterial);
    EXPECT_NE(nullptr, appearance->mTexture);
    EXPECT_NE(nullptr, appearance->mTextureTransform);
    EXPECT_EQ(Vec3<float>(0, 1, 2.5f), dynamic_cast<BoxNode&>(*shape->mGeometry).mSize);

    // A Switch keeps every choice, whatever whichChoice says, and is not their parent.
    SwitchNode* choice = child<SwitchNode>(group->mChildren, 1);
    EXPECT_EQ(1, choice->mWhichChoice);
    ASSERT_EQ(2u, choice->mChoice.size());
    EXPECT_EQ(nullptr, choice->mChoice[0]->mParent);

    InlineNode* inlined = child<InlineNode>(group->mChildren, 2);
    EXPECT_EQ(Vec3<float>(1, 1, 1), inlined->mBBoxCenter);
    EXPECT_EQ(Vec3<float>(2, 2, 2), inlined->mBBoxSize);

    IndexedFaceSetNode& set = dynamic_cast<IndexedFaceSetNode&>(*child<ShapeNode>(group->mChildren, 3)->mGeometry);
    ASSERT_NE(nullptr, set.getCoordinate());
    EXPECT_EQ(4u, set.getCoordinate()->mPoint.size());
    EXPECT_EQ(Vec3<float>(1, 1, 0), set.getCoordinate()->mPoint[2]);
    // The -1 that ends a face stays in the list, so four corners give five entries.
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, -1}), ints(set.mCoordIndex));
    EXPECT_FALSE(set.mCcw || set.mColorPerVertex || set.mConvex || set.mNormalPerVertex || set.mSolid);
    EXPECT_EQ(0.75f, set.mCreaseAngle);
    EXPECT_EQ((std::vector<int>{1}), ints(set.mColorIndex));
    EXPECT_EQ((std::vector<int>{2, 3}), ints(set.mNormalIndex));
    EXPECT_EQ((std::vector<int>{4, 5, 6}), ints(set.mTexCoordIndex));
}

// Messages are compared whole, so a change of wording in the parser has to be made here as well.
// The row with coordIndex before coord shows the timing: three points allow indexes 0 to 2, and 3
// is still rejected, though the points were not known when it was read. Without a coord there is
// nothing to compare with, and even 99 is accepted. A box size of 0 passes while -0.5 does not.
TEST_F(SceneNodes, ValueChecksRunAfterTheWholeBody) {
    std::string const points = "coord Coordinate { point [0 0 0, 1 0 0, 1 1 0] }";
    struct Case {
        std::string geometry;
        char const* message;  // "" when the node is accepted
    } const cases[] = {
        {"Box { size 0 1 1 }", ""},
        {"Box { size 1 -0.5 1 }", "all components of the boxsize must have positive values"},
        {"IndexedFaceSet { " + points + " coordIndex [0 1 2 -1] }", ""},
        {"IndexedFaceSet { coordIndex [0 1 3 -1] " + points + " }",
         "index '3' in the coordIndex field are to big for the coord field"},
        {"IndexedFaceSet { " + points + " coordIndex [0 1 2 -1 2147483647] }",
         "index '2147483647' in the coordIndex field are to big for the coord field"},
        {"IndexedFaceSet { coordIndex [0 1 99 -1] }", ""},
        {"IndexedFaceSet { color Coordinate {} }", "color is not a ColorProperty"},
        {"IndexedFaceSet { normal Coordinate {} }", "normal is not a NormalProperty"},
        {"IndexedFaceSet { texCoord Coordinate {} }", "texcoord is not a TexCoordProperty"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.geometry);
        std::string text = "Shape { geometry " + c.geometry + " }";
        if (*c.message == 0) {
            EXPECT_EQ(1u, parseText(text)->mChildren.size());
        } else {
            // If the text is accepted after all, parseTextError answers "no VRML2ParserException",
            // so the comparison fails and shows that no exception came.
            EXPECT_EQ(c.message, parseTextError(text));
        }
    }
}

TEST_F(SceneNodes, UseOfACoordinateGivesEachFaceSetItsOwnPoints) {
    std::unique_ptr<GroupNode> root = parseText(
        "Shape { geometry IndexedFaceSet { coord DEF P Coordinate { point [1 2 3] } } }\n"
        "Shape { geometry IndexedFaceSet { coord USE P coordIndex [0] } }");
    ASSERT_EQ(2u, root->mChildren.size());
    auto coordinate = [&](std::size_t i) {
        ShapeNode* shape = child<ShapeNode>(root->mChildren, i);
        return static_cast<IndexedFaceSetNode*>(shape->mGeometry)->getCoordinate();
    };
    ASSERT_NE(nullptr, coordinate(0));
    ASSERT_NE(nullptr, coordinate(1));
    EXPECT_NE(coordinate(0), coordinate(1));
    // Two property objects could still point at one array, so the storage is compared as well as
    // the objects.
    EXPECT_NE(coordinate(0)->mPoint.data(), coordinate(1)->mPoint.data());
    ASSERT_EQ(1u, coordinate(1)->mPoint.size());
    EXPECT_EQ(Vec3<float>(1, 2, 3), coordinate(1)->mPoint[0]);
}

TEST_F(SceneNodes, CloneIsADeepCopyFromTheGivenAllocator) {
    std::unique_ptr<GroupNode> original = parseFile(VeskTest::dataPath("vrml2/allfields.wrl"));
    // The raw pointer is kept next to the SharedPtr to compare addresses and read the count later.
    // It is usable as long as `allocator` holds the object, which here is until the test ends.
    VeskTest::CountingAllocator* counting = new VeskTest::CountingAllocator();
    SharedPtr<Memory::Allocator> allocator(counting);
    std::unique_ptr<SceneNode> copy(original->clone(allocator));
    ASSERT_NE(nullptr, copy);

    std::vector<Memory::MemoryManaged const*> originalNodes;
    forEachNode(original.get(), [&](Memory::MemoryManaged const* node) { originalNodes.push_back(node); });
    std::vector<Memory::MemoryManaged const*> copiedNodes;
    forEachNode(copy.get(), [&](Memory::MemoryManaged const* node) { copiedNodes.push_back(node); });
    ASSERT_EQ(originalNodes.size(), copiedNodes.size());
    // The 16 are the root, its group and that group's four children (6), the shape in the
    // transform with its appearance, material, texture, texture transform and box (12), the two
    // choices (14), and the face set with its coordinate (16).
    EXPECT_EQ(16u, copiedNodes.size());
    for (std::size_t i = 0; i < copiedNodes.size(); ++i) {
        // Each pair must be two objects of the same class, and the copy must come from the given
        // allocator, down to the last property.
        EXPECT_NE(originalNodes[i], copiedNodes[i]);
        EXPECT_EQ(counting, copiedNodes[i]->getAllocator());
        EXPECT_EQ(typeid(*originalNodes[i]), typeid(*copiedNodes[i]));
    }

    original.reset();  // the copy stands alone
    // With the original gone, these reads cover values, lists and points that a shallow copy would
    // have shared with it. The pointers in originalNodes dangle from here on and must not be
    // followed.
    GroupNode* group = child<GroupNode>(static_cast<GroupNode&>(*copy).mChildren, 0);
    TransformNode* transform = child<TransformNode>(group->mChildren, 0);
    EXPECT_EQ(Vec3<float>(7, 8, 9), transform->mTranslation);
    EXPECT_EQ(1.0f, transform->mQuaternion[3]);
    IndexedFaceSetNode& set = dynamic_cast<IndexedFaceSetNode&>(*child<ShapeNode>(group->mChildren, 3)->mGeometry);
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, -1}), ints(set.mCoordIndex));
    EXPECT_EQ((std::vector<int>{4, 5, 6}), ints(set.mTexCoordIndex));
    EXPECT_FALSE(set.mCcw);
    EXPECT_EQ(4u, set.getCoordinate()->mPoint.size());

    // Deleting the root must give back the whole copy, nodes and lists alike; a count above zero
    // means that something below it was not freed.
    copy.reset();
    EXPECT_EQ(0u, counting->liveBlocks());
}

}  // namespace

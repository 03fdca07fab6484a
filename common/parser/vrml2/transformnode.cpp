/*
 * Holds the placement fields and the children of a transform node. The constructor sets the values
 * that apply to fields the source text leaves out, parseFields() registers each member under its
 * field name and then links the children to this node, and clone() copies the children separately
 * from the plain values. Rotation and quaternion are independent fields; neither is computed from
 * the other here.
 */
#include <vesk/common/parser/vrml2/parseinterface.h>
#include <vesk/common/parser/vrml2/transformnode.h>

#include "parser/vrml2/nodehelpers.h"

namespace VESK {
namespace Common {
namespace Parser {
namespace VRML2 {

// The defaults leave children where they are: no translation, scale 1 and a turn of 0 about the z
// axis. In VRML97 a bounding box size of -1 in each direction means that no box was given.
TransformNode::TransformNode()
    : SceneNode(SCENENODE_TRANSFORM),
      mCenter(0.0f, 0.0f, 0.0f),
      mRotation{Math::Vec3<float>(0.0f, 0.0f, 1.0f), 0.0f},
      mQuaternion{1.0f, 0.0f, 0.0f, 0.0f},
      mChildren(getNodeAllocator()),
      mScale(1.0f, 1.0f, 1.0f),
      mScaleOrientation{Math::Vec3<float>(0.0f, 0.0f, 1.0f), 0.0f},
      mTranslation(0.0f, 0.0f, 0.0f),
      mBBoxCenter(0.0f, 0.0f, 0.0f),
      mBBoxSize(-1.0f, -1.0f, -1.0f) {}

// Copies the plain values only; mChildren starts empty so that no child ends up with two owners.
TransformNode::TransformNode(TransformNode const& other)
    : SceneNode(other),
      mCenter(other.mCenter),
      mRotation(other.mRotation),
      mQuaternion{other.mQuaternion[0], other.mQuaternion[1], other.mQuaternion[2], other.mQuaternion[3]},
      mChildren(getNodeAllocator()),
      mScale(other.mScale),
      mScaleOrientation(other.mScaleOrientation),
      mTranslation(other.mTranslation),
      mBBoxCenter(other.mBBoxCenter),
      mBBoxSize(other.mBBoxSize) {}

TransformNode::~TransformNode() { Detail::deleteNodes(mChildren); }

void TransformNode::parseFields(ParseInterface* pi) {
    MemberDescription description(getNodeAllocator());
    description.addMember("center", &mCenter, FIELD_SFVEC3F);
    description.addMember("rotation", &mRotation, FIELD_SFROTATION);
    description.addMember("quaternion", mQuaternion, FIELD_SFVEC4F);
    description.addMember("children", &mChildren, FIELD_MFSCENENODE);
    description.addMember("scale", &mScale, FIELD_SFVEC3F);
    description.addMember("scaleOrientation", &mScaleOrientation, FIELD_SFROTATION);
    description.addMember("translation", &mTranslation, FIELD_SFVEC3F);
    description.addMember("bboxCenter", &mBBoxCenter, FIELD_SFVEC3F);
    description.addMember("bboxSize", &mBBoxSize, FIELD_SFVEC3F);
    pi->parseMemberDescription(description);
    // Has to come after parseMemberDescription(), since mChildren is filled only there.
    Detail::setParents(mChildren, this);
}

SceneNode* TransformNode::clone(SharedPtr<Memory::Allocator> const& allocator) const {
    return Detail::cloneWith(*this, allocator,
                             [&](TransformNode& copy) { Detail::cloneNodes(copy.mChildren, mChildren, allocator); });
}

char const* TransformNode::getNodeName() const { return "Transform"; }

}  // namespace VRML2
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

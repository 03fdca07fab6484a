#ifndef VESK_COMMON_PARSER_VRML2_TRANSFORMNODE_H
#define VESK_COMMON_PARSER_VRML2_TRANSFORMNODE_H

#include <vesk/common/container/vector.h>
#include <vesk/common/math/vec3.h>
#include <vesk/common/parser/vrml2/memberdescription.h>
#include <vesk/common/parser/vrml2/scenenode.h>

namespace VESK {
namespace Common {
namespace Parser {
namespace VRML2 {

/// "Transform" (type SCENENODE_TRANSFORM): children in a coordinate system of their own.
/// A child point p appears in the parent as
/// T(translation) T(center) R(rotation) R(scaleOrientation) S(scale) R(scaleOrientation)^-1
/// T(-center) p. "quaternion" is kept as read; nothing applies it.
class VESKCOMMON_API TransformNode : public SceneNode {
public:
    TransformNode();
    TransformNode(TransformNode const& other);  ///< copies the values; the children list starts empty
    ~TransformNode() override;

    /// Reads the body; every child then gets this node as its parent.
    void parseFields(ParseInterface* pi) override;
    SceneNode* clone(SharedPtr<Memory::Allocator> const& allocator) const override;
    char const* getNodeName() const override;

    Math::Vec3<float> mCenter;                ///< "center", default (0, 0, 0)
    Rotation mRotation;                       ///< "rotation", default axis (0, 0, 1), angle 0
    float mQuaternion[4];                     ///< "quaternion", in file order, default (1, 0, 0, 0)
    Container::Vector<SceneNode*> mChildren;  ///< "children", owned, default empty
    Math::Vec3<float> mScale;                 ///< "scale", default (1, 1, 1)
    Rotation mScaleOrientation;               ///< "scaleOrientation", default axis (0, 0, 1), angle 0
    Math::Vec3<float> mTranslation;           ///< "translation", default (0, 0, 0)
    Math::Vec3<float> mBBoxCenter;            ///< "bboxCenter", default (0, 0, 0)
    Math::Vec3<float> mBBoxSize;              ///< "bboxSize", default (-1, -1, -1)
};

}  // namespace VRML2
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

#endif

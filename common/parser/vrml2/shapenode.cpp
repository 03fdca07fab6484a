/*
 * Parses, copies and frees a node that holds two child nodes through raw pointers. Both pointers
 * start null, parseFields() registers their addresses for the parser to fill, and the destructor
 * deletes what they point to.
 */
#include <vesk/common/parser/vrml2/parseinterface.h>
#include <vesk/common/parser/vrml2/shapenode.h>

#include "parser/vrml2/nodehelpers.h"

namespace VESK {
namespace Common {
namespace Parser {
namespace VRML2 {

ShapeNode::ShapeNode() : SceneNode(SCENENODE_SHAPE), mAppearance(nullptr), mGeometry(nullptr) {}

// The child pointers are not taken from other: two nodes holding the same children would delete
// them twice. clone() sets them afterwards in its callback.
ShapeNode::ShapeNode(ShapeNode const& other) : SceneNode(other), mAppearance(nullptr), mGeometry(nullptr) {}

ShapeNode::~ShapeNode() {
    delete mAppearance;
    delete mGeometry;
}

void ShapeNode::parseFields(ParseInterface* pi) {
    MemberDescription description(getNodeAllocator());
    description.addMember("appearance", &mAppearance, FIELD_SFSCENENODE);
    description.addMember("geometry", &mGeometry, FIELD_SFGEOMETRYNODE);
    pi->parseMemberDescription(description);
}

SceneNode* ShapeNode::clone(SharedPtr<Memory::Allocator> const& allocator) const {
    return Detail::cloneWith(*this, allocator, [&](ShapeNode& copy) {
        copy.mAppearance = Detail::cloneNode(mAppearance, allocator);
        copy.mGeometry = Detail::cloneNode(mGeometry, allocator);
    });
}

char const* ShapeNode::getNodeName() const { return "Shape"; }

}  // namespace VRML2
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

#include <vesk/common/parser/vrml2/boxnode.h>
#include <vesk/common/parser/vrml2/parseinterface.h>

#include "parser/vrml2/nodehelpers.h"

namespace VESK {
namespace Common {
namespace Parser {
namespace VRML2 {

BoxNode::BoxNode() : GeometryNode(GEOMETRY_BOX), mSize(2.0f, 2.0f, 2.0f) {}

BoxNode::~BoxNode() {}

void BoxNode::parseFields(ParseInterface* pi) {
    MemberDescription description(getNodeAllocator());
    description.addMember("size", &mSize, FIELD_SFVEC3F);
    pi->parseMemberDescription(description);
    if (mSize.mX < 0.0f || mSize.mY < 0.0f || mSize.mZ < 0.0f) {
        pi->throwParseError("all components of the boxsize must have positive values");
    }
}

GeometryNode* BoxNode::clone(SharedPtr<Memory::Allocator> const& allocator) const {
    return Detail::makeNode<BoxNode>(allocator, *this);
}

char const* BoxNode::getNodeName() const { return "Box"; }

}  // namespace VRML2
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

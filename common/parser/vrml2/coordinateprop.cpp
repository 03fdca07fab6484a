#include <vesk/common/parser/vrml2/coordinateprop.h>
#include <vesk/common/parser/vrml2/parseinterface.h>

#include "parser/vrml2/nodehelpers.h"

namespace VESK {
namespace Common {
namespace Parser {
namespace VRML2 {

CoordinateProp::CoordinateProp() : GeometricProperty(PROPERTY_COORDINATE), mPoint(getNodeAllocator()) {}

CoordinateProp::CoordinateProp(CoordinateProp const& other) : GeometricProperty(other), mPoint(getNodeAllocator()) {
    mPoint.assign(other.mPoint.begin(), other.mPoint.end());
}

CoordinateProp::~CoordinateProp() {}

void CoordinateProp::parseFields(ParseInterface* pi) {
    MemberDescription description(getNodeAllocator());
    description.addMember("point", &mPoint, FIELD_MFVEC3F);
    pi->parseMemberDescription(description);
}

GeometricProperty* CoordinateProp::clone(SharedPtr<Memory::Allocator> const& allocator) const {
    return Detail::makeNode<CoordinateProp>(allocator, *this);
}

char const* CoordinateProp::getNodeName() const { return "Coordinate"; }

}  // namespace VRML2
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

#ifndef VESK_COMMON_PARSER_VRML2_COORDINATEPROP_H
#define VESK_COMMON_PARSER_VRML2_COORDINATEPROP_H

#include <vesk/common/container/vector.h>
#include <vesk/common/math/vec3.h>
#include <vesk/common/parser/vrml2/geometricproperty.h>

namespace VESK {
namespace Common {
namespace Parser {
namespace VRML2 {

/// "Coordinate" (type PROPERTY_COORDINATE): the points of an IndexedFaceSet.
class VESKCOMMON_API CoordinateProp : public GeometricProperty {
public:
    CoordinateProp();
    CoordinateProp(CoordinateProp const& other);  ///< copies the points into a list of its own allocator
    ~CoordinateProp() override;

    void parseFields(ParseInterface* pi) override;
    GeometricProperty* clone(SharedPtr<Memory::Allocator> const& allocator) const override;
    char const* getNodeName() const override;

    Container::Vector<Math::Vec3<float>> mPoint;  ///< "point", default empty
};

}  // namespace VRML2
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

#endif

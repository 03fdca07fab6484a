#ifndef VESK_COMMON_PARSER_VRML2_GEOMETRICPROPERTY_H
#define VESK_COMMON_PARSER_VRML2_GEOMETRICPROPERTY_H

#include <vesk/common/parser/vrml2/nodeparsable.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace Parser {
namespace VRML2 {

/// Type values of the geometric property nodes (GeometricProperty::mType). Only the
/// coordinate node is built in; IndexedFaceSet checks the others by value.
enum GeometricPropertyType { PROPERTY_COLOR = 0, PROPERTY_COORDINATE = 1, PROPERTY_NORMAL = 2, PROPERTY_TEXCOORD = 3 };

/// Base of the geometric property nodes: the nodes of an IndexedFaceSet's "color", "coord",
/// "normal" and "texCoord" fields.
class VESKCOMMON_API GeometricProperty : public NodeParsable<GeometricProperty> {
public:
    ~GeometricProperty() override;

    uint8_t mType;  ///< a GeometricPropertyType value

protected:
    explicit GeometricProperty(uint8_t type) : mType(type) {}
    GeometricProperty(GeometricProperty const& other) = default;
};

}  // namespace VRML2
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

#endif

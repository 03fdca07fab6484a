/*
 * Maps a C++ type to its datatype ID by overload. The pointer argument is unnamed and never read,
 * so only its static type counts and a null pointer serves.
 */
#include <vesk/common/reflection/datatype/typeddatatype.h>
#include <vesk/control/memory/variabletypes.h>

namespace VESK {
namespace Control {

using Common::Reflection::Datatype::DatatypeID;

// GET_DATATYPE_ID here reads veskcontrol's own pointers, which start-up binds.
DatatypeID variableDatatypeID(bool const*) { return GET_DATATYPE_ID(bool); }
DatatypeID variableDatatypeID(int const*) { return GET_DATATYPE_ID(int); }
// Pointers to different arithmetic types do not convert to one another, so int64_t never falls
// into the int overload, and a type without an overload fails to compile.
DatatypeID variableDatatypeID(int64_t const*) { return GET_DATATYPE_ID(int64_t); }
DatatypeID variableDatatypeID(unsigned int const*) { return GET_DATATYPE_ID(unsigned int); }
DatatypeID variableDatatypeID(float const*) { return GET_DATATYPE_ID(float); }
DatatypeID variableDatatypeID(double const*) { return GET_DATATYPE_ID(double); }
DatatypeID variableDatatypeID(Common::Math::Vec2<float> const*) { return GET_DATATYPE_ID(Common::Math::Vec2<float>); }
DatatypeID variableDatatypeID(Common::Math::Vec3<float> const*) { return GET_DATATYPE_ID(Common::Math::Vec3<float>); }
DatatypeID variableDatatypeID(Common::BasicString<char> const*) { return GET_DATATYPE_ID(Common::BasicString<char>); }

}  // namespace Control
}  // namespace VESK

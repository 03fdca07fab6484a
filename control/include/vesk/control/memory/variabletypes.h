#ifndef VESK_CONTROL_MEMORY_VARIABLETYPES_H
#define VESK_CONTROL_MEMORY_VARIABLETYPES_H

#include <vesk/common/math/vec2.h>
#include <vesk/common/math/vec3.h>
#include <vesk/common/reflection/datatype/datatypeid.h>
#include <vesk/common/utility/basicstring.h>
#include <vesk/control/api.h>

#include <cstdint>

namespace VESK {
namespace Control {

/// The DatatypeID of the C++ types whose values the header templates of veskcontrol hand
/// out or take (FSMMemory::getValue<T>, Variable::getValue<T>, the parameters and results of
/// FSMManager::registerFunction), as veskcontrol registered them.
/// These templates are compiled into the host, which need not have registered any datatype
/// itself; so they ask veskcontrol instead of the host module's own GET_DATATYPE_ID. The
/// argument only selects the type and is never read. Invalid while the library is stopped.
VESKCONTROL_API Common::Reflection::Datatype::DatatypeID variableDatatypeID(bool const*);
VESKCONTROL_API Common::Reflection::Datatype::DatatypeID variableDatatypeID(int const*);
VESKCONTROL_API Common::Reflection::Datatype::DatatypeID variableDatatypeID(int64_t const*);
VESKCONTROL_API Common::Reflection::Datatype::DatatypeID variableDatatypeID(unsigned int const*);
VESKCONTROL_API Common::Reflection::Datatype::DatatypeID variableDatatypeID(float const*);
VESKCONTROL_API Common::Reflection::Datatype::DatatypeID variableDatatypeID(double const*);
VESKCONTROL_API Common::Reflection::Datatype::DatatypeID variableDatatypeID(Common::Math::Vec2<float> const*);
VESKCONTROL_API Common::Reflection::Datatype::DatatypeID variableDatatypeID(Common::Math::Vec3<float> const*);
VESKCONTROL_API Common::Reflection::Datatype::DatatypeID variableDatatypeID(Common::BasicString<char> const*);

/// variableDatatypeID for T; for void, the ID of "no result".
template <class T>
Common::Reflection::Datatype::DatatypeID variableDatatypeIDOf() {
    return variableDatatypeID(static_cast<T const*>(nullptr));
}
template <>
inline Common::Reflection::Datatype::DatatypeID variableDatatypeIDOf<void>() {
    return Common::Reflection::Datatype::VOID_DATATYPE_ID;
}

}  // namespace Control
}  // namespace VESK

#endif

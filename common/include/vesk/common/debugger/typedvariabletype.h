#ifndef VESK_COMMON_DEBUGGER_TYPEDVARIABLETYPE_H
#define VESK_COMMON_DEBUGGER_TYPEDVARIABLETYPE_H

#include <vesk/common/api.h>
#include <vesk/common/container/vector.h>
#include <vesk/common/debugger/variabletype.h>
#include <vesk/common/math/vec2.h>
#include <vesk/common/math/vec3.h>
#include <vesk/common/network/message/streamids.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace Debugger {

/// The variable type whose host storage is a T: one of the 21 element types of the message
/// encoding or a Container::Vector of one (42 classes, named below). Its stream type code is
/// StreamType<T>::ID. Made only by VariableType::create.
template <class T>
class VESKCOMMON_API TypedVariableType : public VariableType {
public:
    TypedVariableType(BasicString<char> const& name, bool readOnly)
        : VariableType(Network::Message::StreamType<T>::ID, name, readOnly) {}

    /// getDatatypeID<T>() of the reflection layer.
    Reflection::Datatype::DatatypeID getDatatypeID() const override;
};

typedef TypedVariableType<bool> VariableTypeBool;
typedef TypedVariableType<char> VariableTypeInt08;
typedef TypedVariableType<short> VariableTypeInt16;
typedef TypedVariableType<int> VariableTypeInt32;
typedef TypedVariableType<int64_t> VariableTypeInt64;
typedef TypedVariableType<unsigned char> VariableTypeUint08;
typedef TypedVariableType<unsigned short> VariableTypeUint16;
typedef TypedVariableType<unsigned int> VariableTypeUint32;
typedef TypedVariableType<uint64_t> VariableTypeUint64;
typedef TypedVariableType<float> VariableTypeFloat32;
typedef TypedVariableType<double> VariableTypeFloat64;
typedef TypedVariableType<BasicString<char>> VariableTypeBString;
typedef TypedVariableType<BasicString<wchar_t>> VariableTypeWString;
typedef TypedVariableType<Math::Vec2<float>> VariableTypeVec2f;
typedef TypedVariableType<Math::Vec2<double>> VariableTypeVec2d;
typedef TypedVariableType<Math::Vec2<int>> VariableTypeVec2i32;
typedef TypedVariableType<Math::Vec2<unsigned int>> VariableTypeVec2u32;
typedef TypedVariableType<Math::Vec3<float>> VariableTypeVec3f;
typedef TypedVariableType<Math::Vec3<double>> VariableTypeVec3d;
typedef TypedVariableType<Math::Vec3<int>> VariableTypeVec3i32;
typedef TypedVariableType<Math::Vec3<unsigned int>> VariableTypeVec3u32;
typedef TypedVariableType<Container::Vector<bool>> VariableTypeArrayBool;
typedef TypedVariableType<Container::Vector<char>> VariableTypeArrayInt08;
typedef TypedVariableType<Container::Vector<short>> VariableTypeArrayInt16;
typedef TypedVariableType<Container::Vector<int>> VariableTypeArrayInt32;
typedef TypedVariableType<Container::Vector<int64_t>> VariableTypeArrayInt64;
typedef TypedVariableType<Container::Vector<unsigned char>> VariableTypeArrayUint08;
typedef TypedVariableType<Container::Vector<unsigned short>> VariableTypeArrayUint16;
typedef TypedVariableType<Container::Vector<unsigned int>> VariableTypeArrayUint32;
typedef TypedVariableType<Container::Vector<uint64_t>> VariableTypeArrayUint64;
typedef TypedVariableType<Container::Vector<float>> VariableTypeArrayFloat32;
typedef TypedVariableType<Container::Vector<double>> VariableTypeArrayFloat64;
typedef TypedVariableType<Container::Vector<BasicString<char>>> VariableTypeArrayBString;
typedef TypedVariableType<Container::Vector<BasicString<wchar_t>>> VariableTypeArrayWString;
typedef TypedVariableType<Container::Vector<Math::Vec2<float>>> VariableTypeArrayVec2f;
typedef TypedVariableType<Container::Vector<Math::Vec2<double>>> VariableTypeArrayVec2d;
typedef TypedVariableType<Container::Vector<Math::Vec2<int>>> VariableTypeArrayVec2i32;
typedef TypedVariableType<Container::Vector<Math::Vec2<unsigned int>>> VariableTypeArrayVec2u32;
typedef TypedVariableType<Container::Vector<Math::Vec3<float>>> VariableTypeArrayVec3f;
typedef TypedVariableType<Container::Vector<Math::Vec3<double>>> VariableTypeArrayVec3d;
typedef TypedVariableType<Container::Vector<Math::Vec3<int>>> VariableTypeArrayVec3i32;
typedef TypedVariableType<Container::Vector<Math::Vec3<unsigned int>>> VariableTypeArrayVec3u32;

// Instantiated once, in veskcommon.
#define VESK_EXTERN_VARIABLE_TYPE(T)                   \
    extern template class TypedVariableType<T>; \
    extern template class TypedVariableType<Container::Vector<T>>;
VESK_EXTERN_VARIABLE_TYPE(bool)
VESK_EXTERN_VARIABLE_TYPE(char)
VESK_EXTERN_VARIABLE_TYPE(short)
VESK_EXTERN_VARIABLE_TYPE(int)
VESK_EXTERN_VARIABLE_TYPE(int64_t)
VESK_EXTERN_VARIABLE_TYPE(unsigned char)
VESK_EXTERN_VARIABLE_TYPE(unsigned short)
VESK_EXTERN_VARIABLE_TYPE(unsigned int)
VESK_EXTERN_VARIABLE_TYPE(uint64_t)
VESK_EXTERN_VARIABLE_TYPE(float)
VESK_EXTERN_VARIABLE_TYPE(double)
VESK_EXTERN_VARIABLE_TYPE(BasicString<char>)
VESK_EXTERN_VARIABLE_TYPE(BasicString<wchar_t>)
VESK_EXTERN_VARIABLE_TYPE(Math::Vec2<float>)
VESK_EXTERN_VARIABLE_TYPE(Math::Vec2<double>)
VESK_EXTERN_VARIABLE_TYPE(Math::Vec2<int>)
VESK_EXTERN_VARIABLE_TYPE(Math::Vec2<unsigned int>)
VESK_EXTERN_VARIABLE_TYPE(Math::Vec3<float>)
VESK_EXTERN_VARIABLE_TYPE(Math::Vec3<double>)
VESK_EXTERN_VARIABLE_TYPE(Math::Vec3<int>)
VESK_EXTERN_VARIABLE_TYPE(Math::Vec3<unsigned int>)
#undef VESK_EXTERN_VARIABLE_TYPE

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK

#endif

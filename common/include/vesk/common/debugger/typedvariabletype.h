/*
 * Ties the C++ type of a host variable's storage to its stream type code at compile time, while
 * the rest of the debugger works through the VariableType base. The template argument picks the
 * code that the constructor passes down, and the base keeps name, code, ID and read-only flag, so
 * the template adds no data of its own. The typedefs give each supported storage type a short
 * name. The element list at the end declares the same set as extern templates, so files that
 * include this header link to shared instantiations.
 */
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
    // The code comes from T and not from the caller, so class and code cannot disagree: an int
    // variable gets code 3, the 03 in the value block example of VariableInstance. The ID stays
    // unset until setVariableTypeID is called.
    TypedVariableType(BasicString<char> const& name, bool readOnly)
        : VariableType(Network::Message::StreamType<T>::ID, name, readOnly) {}

    /// getDatatypeID<T>() of the reflection layer.
    Reflection::Datatype::DatatypeID getDatatypeID() const override;
};

// These are aliases, not new types, and naming them instantiates nothing, so they may stand before
// the extern declarations below. T must match the host's object exactly, because VariableInstance
// holds the storage as an untyped pointer.
typedef TypedVariableType<bool> VariableTypeBool;
// Plain char is a distinct type from signed char in C++, so signed char storage has no class here.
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
// The size of wchar_t depends on the platform: 2 bytes on Windows, 4 on Linux.
typedef TypedVariableType<BasicString<wchar_t>> VariableTypeWString;
typedef TypedVariableType<Math::Vec2<float>> VariableTypeVec2f;
typedef TypedVariableType<Math::Vec2<double>> VariableTypeVec2d;
typedef TypedVariableType<Math::Vec2<int>> VariableTypeVec2i32;
typedef TypedVariableType<Math::Vec2<unsigned int>> VariableTypeVec2u32;
typedef TypedVariableType<Math::Vec3<float>> VariableTypeVec3f;
typedef TypedVariableType<Math::Vec3<double>> VariableTypeVec3d;
typedef TypedVariableType<Math::Vec3<int>> VariableTypeVec3i32;
typedef TypedVariableType<Math::Vec3<unsigned int>> VariableTypeVec3u32;
// For the array types the storage is the Container::Vector object itself, so the bound pointer
// must point to the container and not to its first element.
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

/// Calls X(E) for each of the 21 element types of the message encoding.
#define VESK_DEBUGGER_ELEMENT_TYPES(X)                                                                    \
    X(bool) X(char) X(short) X(int) X(int64_t) X(unsigned char) X(unsigned short) X(unsigned int) X(uint64_t) \
    X(float) X(double) X(BasicString<char>) X(BasicString<wchar_t>) X(Math::Vec2<float>) X(Math::Vec2<double>)  \
    X(Math::Vec2<int>) X(Math::Vec2<unsigned int>) X(Math::Vec3<float>) X(Math::Vec3<double>) X(Math::Vec3<int>) \
    X(Math::Vec3<unsigned int>)

// Instantiated once, in veskcommon.
#define VESK_EXTERN_VARIABLE_TYPE(T)            \
    extern template class TypedVariableType<T>; \
    extern template class TypedVariableType<Container::Vector<T>>;
// Each entry yields two declarations, e.g. X(int) covers int and Container::Vector<int>, so 21
// entries give 42. A type added to the list also needs a StreamType ID and a matching
// instantiation definition, or users fail to compile or link.
VESK_DEBUGGER_ELEMENT_TYPES(VESK_EXTERN_VARIABLE_TYPE)
#undef VESK_EXTERN_VARIABLE_TYPE

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK

#endif

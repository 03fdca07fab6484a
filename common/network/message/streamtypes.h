#ifndef VESK_COMMON_NETWORK_MESSAGE_STREAMTYPES_H
#define VESK_COMMON_NETWORK_MESSAGE_STREAMTYPES_H

// The 42 value types of the message encoding as a list, so that code which learns a type only
// at run time (a code from the stream or the caller, a reflection datatype) picks it in one
// place:
//
//     bool known = visitStreamType(code, [&](auto tag) {
//         typedef typename decltype(tag)::Type T;
//         ...
//     });
//
// visitDatatypeStreamType does the same for a reflection datatype. WireSize<T> gives the bytes
// of one element on the wire.

#include <vesk/common/container/vector.h>
#include <vesk/common/math/vec2.h>
#include <vesk/common/math/vec3.h>
#include <vesk/common/network/message/streamids.h>
#include <vesk/common/reflection/datatype/datatypeid.h>
#include <vesk/common/reflection/datatype/typeddatatype.h>
#include <vesk/common/utility/basicstring.h>

#include <cstddef>
#include <cstdint>

// X(T) for each element type, in code order.
#define VESK_STREAM_ELEMENT_TYPES(X)                                                            \
    X(bool)                                                                                    \
    X(char)                                                                                    \
    X(short)                                                                                   \
    X(int)                                                                                     \
    X(int64_t)                                                                                 \
    X(unsigned char)                                                                           \
    X(unsigned short)                                                                          \
    X(unsigned int)                                                                            \
    X(uint64_t)                                                                                \
    X(float)                                                                                   \
    X(double)                                                                                  \
    X(::VESK::Common::BasicString<char>)                                                       \
    X(::VESK::Common::BasicString<wchar_t>)                                                    \
    X(::VESK::Common::Math::Vec2<float>)                                                       \
    X(::VESK::Common::Math::Vec2<double>)                                                      \
    X(::VESK::Common::Math::Vec2<int>)                                                         \
    X(::VESK::Common::Math::Vec2<unsigned int>)                                                \
    X(::VESK::Common::Math::Vec3<float>)                                                       \
    X(::VESK::Common::Math::Vec3<double>)                                                      \
    X(::VESK::Common::Math::Vec3<int>)                                                         \
    X(::VESK::Common::Math::Vec3<unsigned int>)

namespace VESK {
namespace Common {
namespace Network {
namespace Message {

template <class T>
struct StreamTypeTag {
    typedef T Type;
};

/// Calls `visit(StreamTypeTag<T>())` for each of the 42 value types, elements then arrays.
template <class Visitor>
void forEachStreamType(Visitor&& visit) {
#define VESK_VISIT_ELEMENT(T) visit(StreamTypeTag<T>());
    VESK_STREAM_ELEMENT_TYPES(VESK_VISIT_ELEMENT)
#undef VESK_VISIT_ELEMENT
#define VESK_VISIT_ARRAY(T) visit(StreamTypeTag<Container::Vector<T>>());
    VESK_STREAM_ELEMENT_TYPES(VESK_VISIT_ARRAY)
#undef VESK_VISIT_ARRAY
}

/// Calls `visit(StreamTypeTag<T>())` for the type T of `code` and answers true; false, without
/// a call, for a code that is not one of the 42.
template <class Visitor>
bool visitStreamType(StreamIDs code, Visitor&& visit) {
    bool found = false;
    forEachStreamType([&](auto tag) {
        if (!found && StreamType<typename decltype(tag)::Type>::ID == code) {
            found = true;
            visit(tag);
        }
    });
    return found;
}

/// Calls `visit(StreamTypeTag<T>())` for the value type T whose reflection datatype (as this
/// module registered T, TypedDatatype<T>) is `datatype`, and answers true; false, without a
/// call and without a report, for any other datatype (a host's type, "void", the invalid ID,
/// or no standard registration in this module).
template <class Visitor>
bool visitDatatypeStreamType(Reflection::Datatype::DatatypeID datatype, Visitor&& visit) {
    bool found = false;
    forEachStreamType([&](auto tag) {
        typedef typename decltype(tag)::Type T;
        Reflection::Datatype::TypedDatatype<T>* registered = Reflection::Datatype::TypedDatatype<T>::getInstance();
        if (!found && registered != nullptr && registered->getDatatypeID() == datatype) {
            found = true;
            visit(tag);
        }
    });
    return found;
}

// Bytes of one element on the wire at the least (a string: its count), which bounds how many
// elements the rest of a stream can hold; for every other type its exact width.
template <class T>
struct WireSize {
    static constexpr size_t BYTES = sizeof(T);  // bool, the integers and floats
    static constexpr bool FIXED = true;
};
template <class C>
struct WireSize<BasicString<C>> {
    static constexpr size_t BYTES = 4;
    static constexpr bool FIXED = false;
};
template <class C>
struct WireSize<Math::Vec2<C>> {
    static constexpr size_t BYTES = 2 * sizeof(C);
    static constexpr bool FIXED = true;
};
template <class C>
struct WireSize<Math::Vec3<C>> {
    static constexpr size_t BYTES = 3 * sizeof(C);
    static constexpr bool FIXED = true;
};
static_assert(sizeof(bool) == 1, "a bool travels as one byte");

}  // namespace Message
}  // namespace Network
}  // namespace Common
}  // namespace VESK

#endif

#ifndef VESK_COMMON_NETWORK_MESSAGE_STREAMIDS_H
#define VESK_COMMON_NETWORK_MESSAGE_STREAMIDS_H

#include <vesk/common/api.h>
#include <vesk/common/container/vector.h>
#include <vesk/common/math/vec2.h>
#include <vesk/common/math/vec3.h>
#include <vesk/common/reflection/datatype/datatypeid.h>
#include <vesk/common/utility/basicstring.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace Network {
namespace Message {

/// The one-byte type code that precedes each value of a typed message (MessageBuilder,
/// MessageReader). The values are the wire protocol: never renumber them.
///
/// | code | type                      | value bytes, all numbers big-endian                  |
/// |------|---------------------------|------------------------------------------------------|
/// | 0    | bool                      | 1: 0 or 1 (a reader takes any non-zero as true)      |
/// | 1-4  | char, short, int, int64_t | 1, 2, 4, 8                                           |
/// | 5-8  | the unsigned of those     | 1, 2, 4, 8                                           |
/// | 9,10 | float, double             | IEEE 754 bits, 4 and 8                               |
/// | 11   | BasicString<char>         | uint32 count of bytes, the bytes (no terminator)     |
/// | 12   | BasicString<wchar_t>      | uint32 count of UTF-16 units, the units              |
/// | 16-19| Math::Vec2 of float, double, int, unsigned int | x, y                            |
/// | 20-23| Math::Vec3 of the same    | x, y, z (the in-memory fourth word is not sent)      |
/// | 128+c| Container::Vector of c    | uint32 count, the elements' value bytes, no codes    |
///
/// Codes 13-15, 24-127, 141-143 and above 151 are unused. The 8-bit signed type is `char`,
/// the type the reflection layer registers as "Integer08" (`signed char` is not accepted).
enum StreamIDs : uint8_t {
    STREAM_TYPE_BOOL = 0,
    STREAM_TYPE_INT08 = 1,
    STREAM_TYPE_INT16 = 2,
    STREAM_TYPE_INT32 = 3,
    STREAM_TYPE_INT64 = 4,
    STREAM_TYPE_UINT08 = 5,
    STREAM_TYPE_UINT16 = 6,
    STREAM_TYPE_UINT32 = 7,
    STREAM_TYPE_UINT64 = 8,
    STREAM_TYPE_FLOAT32 = 9,
    STREAM_TYPE_FLOAT64 = 10,
    STREAM_TYPE_BSTRING = 11,
    STREAM_TYPE_WSTRING = 12,
    STREAM_TYPE_VEC_2_FLOAT32 = 16,
    STREAM_TYPE_VEC_2_FLOAT64 = 17,
    STREAM_TYPE_VEC_2_INT32 = 18,
    STREAM_TYPE_VEC_2_UINT32 = 19,
    STREAM_TYPE_VEC_3_FLOAT32 = 20,
    STREAM_TYPE_VEC_3_FLOAT64 = 21,
    STREAM_TYPE_VEC_3_INT32 = 22,
    STREAM_TYPE_VEC_3_UINT32 = 23,
    STREAM_TYPE_ARRAY_BOOL = 128,
    STREAM_TYPE_ARRAY_INT08 = 129,
    STREAM_TYPE_ARRAY_INT16 = 130,
    STREAM_TYPE_ARRAY_INT32 = 131,
    STREAM_TYPE_ARRAY_INT64 = 132,
    STREAM_TYPE_ARRAY_UINT08 = 133,
    STREAM_TYPE_ARRAY_UINT16 = 134,
    STREAM_TYPE_ARRAY_UINT32 = 135,
    STREAM_TYPE_ARRAY_UINT64 = 136,
    STREAM_TYPE_ARRAY_FLOAT32 = 137,
    STREAM_TYPE_ARRAY_FLOAT64 = 138,
    STREAM_TYPE_ARRAY_BSTRING = 139,
    STREAM_TYPE_ARRAY_WSTRING = 140,
    STREAM_TYPE_ARRAY_VEC_2_FLOAT32 = 144,
    STREAM_TYPE_ARRAY_VEC_2_FLOAT64 = 145,
    STREAM_TYPE_ARRAY_VEC_2_INT32 = 146,
    STREAM_TYPE_ARRAY_VEC_2_UINT32 = 147,
    STREAM_TYPE_ARRAY_VEC_3_FLOAT32 = 148,
    STREAM_TYPE_ARRAY_VEC_3_FLOAT64 = 149,
    STREAM_TYPE_ARRAY_VEC_3_INT32 = 150,
    STREAM_TYPE_ARRAY_VEC_3_UINT32 = 151
};

/// The array code of an element code is the element code plus this.
constexpr unsigned int STREAM_TYPE_ARRAY_OFFSET = 128;

/// Which C++ types travel as values: StreamType<T>::ID is the code of an element type T and
/// of Container::Vector<T>; SUPPORTED is false for every other type.
template <class T>
struct StreamType {
    static constexpr bool SUPPORTED = false;
};

#define VESK_STREAM_ELEMENT_TYPE(T, CODE)                                                     \
    template <>                                                                               \
    struct StreamType<T> {                                                                    \
        static constexpr bool SUPPORTED = true;                                               \
        static constexpr StreamIDs ID = CODE;                                                 \
    };                                                                                        \
    template <>                                                                               \
    struct StreamType<Container::Vector<T>> {                                                 \
        static constexpr bool SUPPORTED = true;                                               \
        static constexpr StreamIDs ID = static_cast<StreamIDs>(CODE + STREAM_TYPE_ARRAY_OFFSET); \
    };
VESK_STREAM_ELEMENT_TYPE(bool, STREAM_TYPE_BOOL)
VESK_STREAM_ELEMENT_TYPE(char, STREAM_TYPE_INT08)
VESK_STREAM_ELEMENT_TYPE(short, STREAM_TYPE_INT16)
VESK_STREAM_ELEMENT_TYPE(int, STREAM_TYPE_INT32)
VESK_STREAM_ELEMENT_TYPE(int64_t, STREAM_TYPE_INT64)
VESK_STREAM_ELEMENT_TYPE(unsigned char, STREAM_TYPE_UINT08)
VESK_STREAM_ELEMENT_TYPE(unsigned short, STREAM_TYPE_UINT16)
VESK_STREAM_ELEMENT_TYPE(unsigned int, STREAM_TYPE_UINT32)
VESK_STREAM_ELEMENT_TYPE(uint64_t, STREAM_TYPE_UINT64)
VESK_STREAM_ELEMENT_TYPE(float, STREAM_TYPE_FLOAT32)
VESK_STREAM_ELEMENT_TYPE(double, STREAM_TYPE_FLOAT64)
VESK_STREAM_ELEMENT_TYPE(BasicString<char>, STREAM_TYPE_BSTRING)
VESK_STREAM_ELEMENT_TYPE(BasicString<wchar_t>, STREAM_TYPE_WSTRING)
VESK_STREAM_ELEMENT_TYPE(Math::Vec2<float>, STREAM_TYPE_VEC_2_FLOAT32)
VESK_STREAM_ELEMENT_TYPE(Math::Vec2<double>, STREAM_TYPE_VEC_2_FLOAT64)
VESK_STREAM_ELEMENT_TYPE(Math::Vec2<int>, STREAM_TYPE_VEC_2_INT32)
VESK_STREAM_ELEMENT_TYPE(Math::Vec2<unsigned int>, STREAM_TYPE_VEC_2_UINT32)
VESK_STREAM_ELEMENT_TYPE(Math::Vec3<float>, STREAM_TYPE_VEC_3_FLOAT32)
VESK_STREAM_ELEMENT_TYPE(Math::Vec3<double>, STREAM_TYPE_VEC_3_FLOAT64)
VESK_STREAM_ELEMENT_TYPE(Math::Vec3<int>, STREAM_TYPE_VEC_3_INT32)
VESK_STREAM_ELEMENT_TYPE(Math::Vec3<unsigned int>, STREAM_TYPE_VEC_3_UINT32)
#undef VESK_STREAM_ELEMENT_TYPE

/// The code of the element type T (one of the 21 of the table; any other type does not
/// compile).
template <class T>
constexpr StreamIDs getStreamID() {
    static_assert(StreamType<T>::SUPPORTED && StreamType<T>::ID < STREAM_TYPE_ARRAY_OFFSET,
                  "not an element type of the message encoding");
    return StreamType<T>::ID;
}

/// The enumerator's name of `id` ("STREAM_TYPE_UINT32"); for an unused code "UNKNOWN Type "
/// and the code in decimal ("UNKNOWN Type 25").
VESKCOMMON_API BasicString<char> getStreamIDName(StreamIDs id);

/// The code of the reflection layer's built-in datatype `datatype` (one of the 42, compared
/// with getDatatypeID<T> of each type): true and `out` set. For any other datatype ("void",
/// a host's type, the invalid ID) it raises "data type not supported yet: (<the datatype's
/// name>)", leaves `out` unchanged and answers false. Needs the started reflection layer;
/// without it every datatype is unsupported.
VESKCOMMON_API bool getStreamIDFromDatatypeID(StreamIDs& out, Reflection::Datatype::DatatypeID datatype);

}  // namespace Message
}  // namespace Network
}  // namespace Common
}  // namespace VESK

#endif

#ifndef VESK_COMMON_REFLECTION_DATATYPE_DATATYPESERIALIZER_H
#define VESK_COMMON_REFLECTION_DATATYPE_DATATYPESERIALIZER_H

#include <vesk/common/api.h>
#include <vesk/common/container/vector.h>
#include <vesk/common/math/vec2.h>
#include <vesk/common/math/vec3.h>
#include <vesk/common/utility/basicstring.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace Serialize {
class SerializeStorage;
}
namespace Reflection {
namespace Datatype {

/// How a value of one of the 42 built-in element types is stored in a SerializeStorage: the
/// value's items and nothing else (no type, no class, no overall length), so the reader must
/// know the type. FSM memory and saved FSM state store their variables through these, by
/// way of DatatypeBase::writeValue and readValue.
///
/// Items, in order (the kinds are the storage's):
/// - the eleven scalars, Boolean and the two strings: "value" of the type's kind ("bool",
///   "int08" ... "uint64", "float32", "float64", "BString", "WString");
/// - Vec2 and Vec3: "x", "y" (and "z") of the component kind; the fourth Vec3 component is
///   never written and never read;
/// - containers: "count" ("uint32", the number of elements, of bits for Container[Boolean]),
///   then each element's items in index order (a Container[Boolean] element is a "bool"
///   named "value").
///
/// readValue reads the items in that order straight into the constructed value `value`
/// (in-out; a container is resized to "count" and its elements read in place) and checks
/// each item's name. A name other than the expected one raises condition
/// "!strcmp(_name,\"<expected>\")" with "Serialization error: attribute with type: \"<found>\"
///  found, but expected: <expected> in object: <label>" (two blanks before "found"; label
/// GenericValue for scalars and strings, Vec2fValue for every Vec2 and Vec3, Vector for a
/// container's count); the value read stays and reading goes on. A stream without names
/// gives no name and nothing is checked. A damaged "count" never makes the container grow
/// more than 65536 elements ahead of those actually read: a huge one ends in the storage's
/// exception at the end of the stream.
///
/// Both operations let every exception of the storage pass (TypeMismatchException for an
/// item of another kind, SerializeException for a damaged stream,
/// Exceptions::ArgumentOutOfRangeException for a string the storage cannot hold); a value
/// read halfway keeps what was read. They keep no state; the caller owns the storage for
/// the call.
///
/// The 42 instances are compiled once, in veskcommon, and used by every module from there.
template <class T>
struct VESKCOMMON_API DatatypeSerializer {
    /// Writes the items of `value` to `storage` (open for writing).
    static void writeValue(Serialize::SerializeStorage* storage, T const& value);
    /// Reads the items of a value from `storage` (open for reading, at the value's first
    /// item) into `value` (in-out).
    static void readValue(Serialize::SerializeStorage* storage, T& value);
};

// The element types of the built-in datatypes (Integer08 is char, which is signed here).
#define VESK_DATATYPE_SERIALIZER_ELEMENTS(X)                                                                     \
    X(bool) X(char) X(short) X(int) X(int64_t) X(unsigned char) X(unsigned short) X(unsigned int) X(uint64_t) \
    X(float) X(double) X(Math::Vec2<float>) X(Math::Vec2<double>) X(Math::Vec2<int>)                        \
    X(Math::Vec2<unsigned int>) X(Math::Vec3<float>) X(Math::Vec3<double>) X(Math::Vec3<int>)               \
    X(Math::Vec3<unsigned int>) X(BasicString<char>) X(BasicString<wchar_t>)

#define VESK_DATATYPE_SERIALIZER_EXTERN(E)                                      \
    extern template struct VESKCOMMON_API DatatypeSerializer<E>;                \
    extern template struct VESKCOMMON_API DatatypeSerializer<Container::Vector<E>>;
VESK_DATATYPE_SERIALIZER_ELEMENTS(VESK_DATATYPE_SERIALIZER_EXTERN)
#undef VESK_DATATYPE_SERIALIZER_EXTERN

}  // namespace Datatype
}  // namespace Reflection
}  // namespace Common
}  // namespace VESK

#endif

#include <vesk/common/reflection/datatype/datatypeserializer.h>
#include <vesk/common/serialize/checkname.h>
#include <vesk/common/serialize/serializestorage.h>

namespace VESK {
namespace Common {
namespace Reflection {
namespace Datatype {

namespace {

using Serialize::SerializeStorage;
using Serialize::checkName;

char const* const GENERIC_LABEL = "GenericValue";
char const* const VECTOR_LABEL = "Vec2fValue";  // every Vec2 and Vec3, whatever its components
char const* const CONTAINER_LABEL = "Vector";

// A damaged count must not size a container: it grows by at most this many elements ahead
// of the elements actually read, so a huge count runs into the end of the stream first.
uint32_t const MAX_ELEMENTS_AHEAD = 65536;

template <class V>
void readItem(SerializeStorage& storage, char const* expected, V& target, char const* label) {
    char const* name = nullptr;
    storage.read(name, target);
    checkName(name, expected, label);
}

// Scalars, Boolean and the strings: one "value" item.
template <class T>
void writeItems(SerializeStorage& storage, T const& value) {
    storage.write("value", value);
}
template <class T>
void readItems(SerializeStorage& storage, T& value) {
    readItem(storage, "value", value, GENERIC_LABEL);
}

template <class C>
void writeItems(SerializeStorage& storage, Math::Vec2<C> const& value) {
    storage.write("x", value.mX);
    storage.write("y", value.mY);
}
template <class C>
void readItems(SerializeStorage& storage, Math::Vec2<C>& value) {
    readItem(storage, "x", value.mX, VECTOR_LABEL);
    readItem(storage, "y", value.mY, VECTOR_LABEL);
}

// The fourth component is padding: never stored, never touched.
template <class C>
void writeItems(SerializeStorage& storage, Math::Vec3<C> const& value) {
    storage.write("x", value.mX);
    storage.write("y", value.mY);
    storage.write("z", value.mZ);
}
template <class C>
void readItems(SerializeStorage& storage, Math::Vec3<C>& value) {
    readItem(storage, "x", value.mX, VECTOR_LABEL);
    readItem(storage, "y", value.mY, VECTOR_LABEL);
    readItem(storage, "z", value.mZ, VECTOR_LABEL);
}

// Makes room for the elements up to `end` (above `read`, the elements read so far), never more
// than MAX_ELEMENTS_AHEAD beyond `read`; answers the new end. New elements take their default.
template <class E>
uint32_t growForElements(Container::Vector<E>& value, uint32_t read, uint32_t count) {
    uint32_t end = count - read > MAX_ELEMENTS_AHEAD ? read + MAX_ELEMENTS_AHEAD : count;
    if (value.size() < end) {
        value.reserve(end);  // exactly: the vector's own growth could run far ahead
        value.resize(end);
    }
    return end;
}

// Reads element `index` in place, as the element type's own readValue does.
template <class E>
void readElement(SerializeStorage& storage, Container::Vector<E>& value, uint32_t index) {
    readItems(storage, value[index]);
}
// Container[Boolean] holds bits: each element passes through a bool of its own.
void readElement(SerializeStorage& storage, Container::Vector<bool>& value, uint32_t index) {
    bool bit = false;
    readItems(storage, bit);
    value[index] = bit;
}

template <class E>
void writeItems(SerializeStorage& storage, Container::Vector<E> const& value) {
    storage.write("count", static_cast<uint32_t>(value.size()));
    for (E const& element : value) {  // a bool element is a copy of its bit
        writeItems(storage, element);
    }
}
template <class E>
void readItems(SerializeStorage& storage, Container::Vector<E>& value) {
    uint32_t count = 0;
    readItem(storage, "count", count, CONTAINER_LABEL);
    if (value.size() > count) {
        value.resize(count);
    }
    for (uint32_t read = 0; read < count;) {
        uint32_t end = growForElements(value, read, count);
        for (; read < end; ++read) {
            readElement(storage, value, read);
        }
    }
}

}  // namespace

template <class T>
void DatatypeSerializer<T>::writeValue(Serialize::SerializeStorage* storage, T const& value) {
    writeItems(*storage, value);
}

template <class T>
void DatatypeSerializer<T>::readValue(Serialize::SerializeStorage* storage, T& value) {
    readItems(*storage, value);
}

#define VESK_DATATYPE_SERIALIZER_INSTANTIATE(E) \
    template struct DatatypeSerializer<E>;      \
    template struct DatatypeSerializer<Container::Vector<E>>;
VESK_DATATYPE_SERIALIZER_ELEMENTS(VESK_DATATYPE_SERIALIZER_INSTANTIATE)
#undef VESK_DATATYPE_SERIALIZER_INSTANTIATE

}  // namespace Datatype
}  // namespace Reflection
}  // namespace Common
}  // namespace VESK

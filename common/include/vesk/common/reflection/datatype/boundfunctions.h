#ifndef VESK_COMMON_REFLECTION_DATATYPE_BOUNDFUNCTIONS_H
#define VESK_COMMON_REFLECTION_DATATYPE_BOUNDFUNCTIONS_H

#include <vesk/common/container/vector.h>
#include <vesk/common/math/vec2.h>
#include <vesk/common/math/vec3.h>
#include <vesk/common/utility/basicstring.h>

#include <cstdint>
#include <type_traits>

namespace VESK {
namespace Common {
namespace Reflection {
namespace BoundFunctions {

// The member functions of the vector, string and container datatypes, which formulas, FSM
// commands and remote callers call by name on a value (DatatypeBase::getFunctionID, then
// callFunction with the value as the object). Function IDs count from 0 per datatype, in the
// order of binding:
//
// | datatypes               | ID | name            | result            | arguments                 |
// |-------------------------|----|-----------------|-------------------|---------------------------|
// | the 8 vectors (V)       | 0  | "GetComponent"  | C                 | UnsignedInteger32         |
// |                         | 1  | "SetComponent"  | void              | UnsignedInteger32, C      |
// |                         | 2  | "GetLength"     | C                 |                           |
// |                         | 3  | "GetDistance"   | C                 | V                         |
// | "String", "WString"     | 0  | "GetLength"     | UnsignedInteger32 |                           |
// | the 21 containers       | 0  | "Clear"         | void              |                           |
// |                         | 1  | "PushBack"      | void              | E                         |
// |                         | 2  | "Size"          | UnsignedInteger32 |                           |
// |                         | 3  | "GetElement"    | E                 | UnsignedInteger32         |
// |                         | 4  | "SetElement"    | void              | UnsignedInteger32, E      |
// |                         | 5  | "RemoveElement" | void              | Integer32                 |
//
// C is the component datatype (Float, Double, Integer32, UnsignedInteger32), E the element
// datatype. Function lookups take Integer32 and UnsignedInteger32 for each other, so every
// index accepts either. An index outside the value raises an assertion and the call does
// nothing (BoundIndex in registerfunction.h); an argument list of another length makes it a
// silent no-op.
//
// The vectors bind their own members (Math::Vec2/Vec3 getComponent, setComponent, getLength,
// getDistance) and "String" BasicString<char>::getLength; "WString" and the containers bind
// the adaptors below, because the standard library's members may not be bound.

/// "GetLength" of "WString": the text's length in 16-bit units, as it is stored and sent
/// (a character above U+FFFF counts two), without the terminator. Memory keeps wchar_t.
inline unsigned int getWideLength(BasicString<wchar_t> const& text) {
    unsigned int units = text.getLength();
    wchar_t const* characters = text.getCString();
    for (unsigned int i = 0; i < text.getLength(); ++i) {
        if (static_cast<uint32_t>(characters[i]) > 0xFFFF) {
            ++units;
        }
    }
    return units;
}

/// The container functions on a Container::Vector<E>. A Container[Boolean] keeps bits: its
/// elements pass by value. Indexes are checked by the bound call (BoundIndex), not here.
template <class E>
struct ContainerFunctions {
    typedef Container::Vector<E> Values;
    typedef typename std::conditional<std::is_same<E, bool>::value, bool, E const&>::type ElementArgument;
    typedef typename std::conditional<std::is_same<E, bool>::value, bool, E&>::type ElementResult;

    /// "Clear": removes every element; the storage stays.
    static void clear(Values& values) { values.clear(); }
    /// "PushBack": appends a copy of `element`, also of one of the container's own elements.
    static void pushBack(Values& values, ElementArgument element) { values.push_back(element); }
    /// "Size": the number of elements.
    static unsigned int size(Values const& values) { return static_cast<unsigned int>(values.size()); }
    /// "GetElement": the element at `index` (below size()).
    static ElementResult getElement(Values& values, unsigned int index) { return values[index]; }
    /// "SetElement": assigns `element` to the element at `index` (below size()).
    static void setElement(Values& values, unsigned int index, ElementArgument element) { values[index] = element; }
    /// "RemoveElement": removes the element at `index` (0 to size() - 1); the later ones move
    /// down one place, the storage stays.
    static void removeElement(Values& values, int index) { values.erase(values.begin() + index); }
};

/// The container functions in binding order: the standard registration binds each of them
/// over all 21 containers before the next (registerstandarddatatypes.h holds each module's
/// list of the bound functions).
enum ContainerFunction {
    CONTAINER_CLEAR,
    CONTAINER_PUSH_BACK,
    CONTAINER_SIZE,
    CONTAINER_GET_ELEMENT,
    CONTAINER_SET_ELEMENT,
    CONTAINER_REMOVE_ELEMENT,
    CONTAINER_FUNCTION_COUNT
};

}  // namespace BoundFunctions
}  // namespace Reflection
}  // namespace Common
}  // namespace VESK

#endif

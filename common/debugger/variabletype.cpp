/*
 * Creates the variable type object that matches a stream type code and holds what all such types
 * share: code, name, ID and read-only flag. A code at or above STREAM_TYPE_ARRAY_OFFSET means a
 * vector of the element whose code is left after subtracting the offset. create checks the code,
 * splits it into element and container flag, and lets makeElement turn the run-time element code
 * into a C++ type. The file ends by instantiating TypedVariableType for the element types and
 * their vectors.
 */
#include "debugger/idsetter.h"

#include <vesk/common/debug/assert.h>
#include <vesk/common/debugger/typedvariabletype.h>
#include <vesk/common/debugger/variabletype.h>
#include <vesk/common/reflection/datatype/typeddatatype.h>

namespace VESK {
namespace Common {
namespace Debugger {

using Network::Message::StreamIDs;

namespace {

// T is the complete storage type, so a vector type arrives here as Container::Vector<E>, not as E
// with a flag.
template <class T>
VariableType* make(BasicString<char> const& name, bool readOnly, SharedPtr<Memory::Allocator> const& allocator) {
    return new (allocator) TypedVariableType<T>(name, readOnly);  // null when the allocator has no memory
}

// The type whose storage is the element type E of `code` (or a vector of E when `container`),
// made by `makeOf(E* tag, container)`; null for a code without an element type.
template <class Make>
VariableType* makeElement(unsigned int code, bool container, Make const& makeOf) {
    // The null pointers are never dereferenced; they only carry the element type to makeOf, which
    // deduces it from the argument. That keeps one switch for both the plain and the vector form.
    // A new element type needs a case here, must pass isSupported and belongs in
    // VESK_DEBUGGER_ELEMENT_TYPES.
    switch (code) {
        case Network::Message::STREAM_TYPE_BOOL: return makeOf(static_cast<bool*>(nullptr), container);
        case Network::Message::STREAM_TYPE_INT08: return makeOf(static_cast<char*>(nullptr), container);
        case Network::Message::STREAM_TYPE_INT16: return makeOf(static_cast<short*>(nullptr), container);
        case Network::Message::STREAM_TYPE_INT32: return makeOf(static_cast<int*>(nullptr), container);
        case Network::Message::STREAM_TYPE_INT64: return makeOf(static_cast<int64_t*>(nullptr), container);
        case Network::Message::STREAM_TYPE_UINT08: return makeOf(static_cast<unsigned char*>(nullptr), container);
        case Network::Message::STREAM_TYPE_UINT16: return makeOf(static_cast<unsigned short*>(nullptr), container);
        case Network::Message::STREAM_TYPE_UINT32: return makeOf(static_cast<unsigned int*>(nullptr), container);
        case Network::Message::STREAM_TYPE_UINT64: return makeOf(static_cast<uint64_t*>(nullptr), container);
        case Network::Message::STREAM_TYPE_FLOAT32: return makeOf(static_cast<float*>(nullptr), container);
        case Network::Message::STREAM_TYPE_FLOAT64: return makeOf(static_cast<double*>(nullptr), container);
        case Network::Message::STREAM_TYPE_BSTRING: return makeOf(static_cast<BasicString<char>*>(nullptr), container);
        case Network::Message::STREAM_TYPE_WSTRING:
            return makeOf(static_cast<BasicString<wchar_t>*>(nullptr), container);
        case Network::Message::STREAM_TYPE_VEC_2_FLOAT32:
            return makeOf(static_cast<Math::Vec2<float>*>(nullptr), container);
        case Network::Message::STREAM_TYPE_VEC_2_FLOAT64:
            return makeOf(static_cast<Math::Vec2<double>*>(nullptr), container);
        case Network::Message::STREAM_TYPE_VEC_2_INT32: return makeOf(static_cast<Math::Vec2<int>*>(nullptr), container);
        case Network::Message::STREAM_TYPE_VEC_2_UINT32:
            return makeOf(static_cast<Math::Vec2<unsigned int>*>(nullptr), container);
        case Network::Message::STREAM_TYPE_VEC_3_FLOAT32:
            return makeOf(static_cast<Math::Vec3<float>*>(nullptr), container);
        case Network::Message::STREAM_TYPE_VEC_3_FLOAT64:
            return makeOf(static_cast<Math::Vec3<double>*>(nullptr), container);
        case Network::Message::STREAM_TYPE_VEC_3_INT32: return makeOf(static_cast<Math::Vec3<int>*>(nullptr), container);
        case Network::Message::STREAM_TYPE_VEC_3_UINT32:
            return makeOf(static_cast<Math::Vec3<unsigned int>*>(nullptr), container);
        default: return nullptr;
    }
}

// Whether `code` names one of the 42 types.
bool isSupported(unsigned int code) {
    // The offset is taken off only when the code reaches it, so the unsigned subtraction cannot
    // wrap. A code equal to the offset gives element 0, the vector form of the type with code 0.
    unsigned int const element = code >= Network::Message::STREAM_TYPE_ARRAY_OFFSET
                                     ? code - Network::Message::STREAM_TYPE_ARRAY_OFFSET
                                     : code;
    // Two ranges of element codes are accepted, with the codes between them refused. The test
    // relies on the numeric order of the enum: a code inserted into a range passes here, and
    // without a case in makeElement create would return null with no assertion raised. The 21
    // cases there, each plain or as a vector, make up the 42 types.
    return element <= Network::Message::STREAM_TYPE_WSTRING ||
           (element >= Network::Message::STREAM_TYPE_VEC_2_FLOAT32 &&
            element <= Network::Message::STREAM_TYPE_VEC_3_UINT32);
}

}  // namespace

// A null result has two causes: an unsupported code, which also raises the assertion below, or an
// allocator without memory, which is silent here. Callers have to test the pointer in either case.
VariableType* VariableType::create(StreamIDs code, BasicString<char> const& name, bool readOnly,
                                   SharedPtr<Memory::Allocator> allocator) {
    if (!isSupported(code)) {
        VESK_ASSERT_ALWAYS("variable type not supported yet: (" << static_cast<unsigned int>(code) << ")");
        return nullptr;
    }
    unsigned int const value = code;
    bool const container = value >= Network::Message::STREAM_TYPE_ARRAY_OFFSET;
    unsigned int const element = container ? value - Network::Message::STREAM_TYPE_ARRAY_OFFSET : value;
    // The lambda is instantiated once per element type, with `tag` as E*. For STREAM_TYPE_INT32
    // plus the offset, `container` is true, `tag` is int*, E becomes int and the result is a
    // TypedVariableType<Container::Vector<int>>; without the offset it is a
    // TypedVariableType<int>. Capturing by reference is enough because makeElement calls it before
    // create returns.
    return makeElement(element, container, [&](auto* tag, bool asContainer) -> VariableType* {
        typedef typename std::remove_pointer<decltype(tag)>::type E;
        return asContainer ? make<Container::Vector<E>>(name, readOnly, allocator) : make<E>(name, readOnly, allocator);
    });
}

// The ID starts out invalid and is assigned later through setVariableTypeID, so a new type has no
// usable ID yet.
VariableType::VariableType(StreamIDs code, BasicString<char> const& name, bool readOnly)
    : mCode(code), mName(name), mID(INVALID_VARIABLE_TYPE_ID), mReadOnly(readOnly) {}

VariableType::~VariableType() {}

void VariableType::setVariableTypeID(uint32_t id) {
    setNodeIDOnce(mID, id, "Tried to set VariableTypeID for second time",
                  "Tried to set VariableTypeID with INVALID_VARIABLE_TYPE_ID");
}

// Defined here and not in a header, so other source files depend on the explicit instantiations
// below to link.
template <class T>
Reflection::Datatype::DatatypeID TypedVariableType<T>::getDatatypeID() const {
    return Reflection::Datatype::getDatatypeID<T>();
}

#define VESK_VARIABLE_TYPE(T)            \
    template class TypedVariableType<T>; \
    template class TypedVariableType<Container::Vector<T>>;
VESK_DEBUGGER_ELEMENT_TYPES(VESK_VARIABLE_TYPE)
#undef VESK_VARIABLE_TYPE

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK

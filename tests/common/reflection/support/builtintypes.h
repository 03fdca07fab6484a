#ifndef VESK_TESTS_COMMON_REFLECTION_SUPPORT_BUILTINTYPES_H
#define VESK_TESTS_COMMON_REFLECTION_SUPPORT_BUILTINTYPES_H

// The value types of the 42 built-in datatypes with their IDs and names, for tests and fuzz
// targets that visit all of them:
//
//     VeskTest::forEachBuiltInType([&](auto type, unsigned int id, char const* name) {
//         typedef typename decltype(type)::Type T;
//         ...
//     });

#include <vesk/common/container/vector.h>
#include <vesk/common/library.h>
#include <vesk/common/math/vec2.h>
#include <vesk/common/math/vec3.h>
#include <vesk/common/utility/basicstring.h>

#include <cstdint>
#include <string>
#include <type_traits>

namespace VeskTest {

template <class T>
struct TypeTag {
    typedef T Type;
};

/// Whether T is one of the container types.
template <class T>
struct IsContainer : std::false_type {};
template <class E>
struct IsContainer<VESK::Common::Container::Vector<E>> : std::true_type {};

/// T's default value: T(), a container empty on the library's temporary allocator.
template <class T>
struct FreshValue {
    static T make() { return T(); }
};
template <class E>
struct FreshValue<VESK::Common::Container::Vector<E>> {
    static VESK::Common::Container::Vector<E> make() {
        return VESK::Common::Container::Vector<E>(VESK::Common::Library::getTempAlloc());
    }
};
template <class T>
T freshValue() {
    return FreshValue<T>::make();
}

namespace BuiltInTypes {

template <class Visitor>
void visitElements(Visitor& visit, unsigned int firstID, bool container) {
    using VESK::Common::BasicString;
    using VESK::Common::Math::Vec2;
    using VESK::Common::Math::Vec3;
    auto one = [&](auto type, unsigned int offset, char const* elementName) {
        typedef typename decltype(type)::Type E;
        if (container) {
            std::string name = std::string("Container[") + elementName + "]";
            visit(TypeTag<VESK::Common::Container::Vector<E>>(), firstID + offset, name.c_str());
        } else {
            visit(TypeTag<E>(), firstID + offset, elementName);
        }
    };
    one(TypeTag<bool>(), 0, "Boolean");
    one(TypeTag<char>(), 1, "Integer08");
    one(TypeTag<short>(), 2, "Integer16");
    one(TypeTag<int>(), 3, "Integer32");
    one(TypeTag<int64_t>(), 4, "Integer64");
    one(TypeTag<unsigned char>(), 5, "UnsignedInteger08");
    one(TypeTag<unsigned short>(), 6, "UnsignedInteger16");
    one(TypeTag<unsigned int>(), 7, "UnsignedInteger32");
    one(TypeTag<uint64_t>(), 8, "UnsignedInteger64");
    one(TypeTag<float>(), 9, "Float");
    one(TypeTag<double>(), 10, "Double");
    one(TypeTag<Vec2<float>>(), 11, "Vec2f");
    one(TypeTag<Vec2<double>>(), 12, "Vec2d");
    one(TypeTag<Vec2<int>>(), 13, "Vec2i32");
    one(TypeTag<Vec2<unsigned int>>(), 14, "Vec2u32");
    one(TypeTag<Vec3<float>>(), 15, "Vec3f");
    one(TypeTag<Vec3<double>>(), 16, "Vec3d");
    one(TypeTag<Vec3<int>>(), 17, "Vec3i32");
    one(TypeTag<Vec3<unsigned int>>(), 18, "Vec3u32");
    one(TypeTag<BasicString<char>>(), 19, "String");
    one(TypeTag<BasicString<wchar_t>>(), 20, "WString");
}

}  // namespace BuiltInTypes

/// Calls `visit(TypeTag<T>(), id, name)` for the 42 built-in datatypes in ID order, the IDs
/// a fresh manager gives them.
template <class Visitor>
void forEachBuiltInType(Visitor&& visit) {
    BuiltInTypes::visitElements(visit, 0, false);
    BuiltInTypes::visitElements(visit, 21, true);
}

}  // namespace VeskTest

#endif

/*
 * Wraps typed parse functions into records of plain function pointers, so that a caller can loop
 * over them without knowing the value types. The template stringConversion() builds a record from
 * a type and its function, and allStringConversions() holds the table of them. A caller passes a
 * text and an allocator to convert, looks at the value through the untyped pointer, and hands it
 * back to release() with the same allocator.
 */
#ifndef VESK_TESTS_COMMON_REFLECTION_SUPPORT_STRINGCONVERSIONS_H
#define VESK_TESTS_COMMON_REFLECTION_SUPPORT_STRINGCONVERSIONS_H

// Every parse function of stringconversionfunctions.h behind one untyped signature, with the
// size and destructor of its value, for tests and the fuzz target that run them all.

#include <vesk/common/reflection/datatype/stringconversionfunctions.h>

#include <vector>

namespace VeskTest {

struct StringConversion {
    typedef VESK::Common::SharedPtr<VESK::Common::Memory::Allocator> AllocatorPtr;

    // Points at a string literal in the table below, so it needs no freeing.
    char const* name;
    void* (*convert)(VESK::Common::BasicString<char> const& text, AllocatorPtr const& allocator);
    // The sizeof of the value type, for callers that see the value as raw bytes.
    unsigned int valueSize;
    void (*destroy)(void* value);  ///< ends the value in place

    /// Ends and frees a value that `convert` made from `allocator`.
    void release(void* value, AllocatorPtr const& allocator) const {
        // The destructor has to run first, since it may free memory that the value itself owns,
        // and after free() the block must not be touched. The value must not be null: nothing here
        // tests for it.
        destroy(value);
        allocator->free(value);
    }
};

// Convert is a template argument and not a parameter, so the lambdas below capture nothing and
// turn into plain function pointers.
template <class T, T* (*Convert)(VESK::Common::BasicString<char> const&, StringConversion::AllocatorPtr const&)>
StringConversion stringConversion(char const* name) {
    return StringConversion{
        name,
        [](VESK::Common::BasicString<char> const& text, StringConversion::AllocatorPtr const& allocator) -> void* {
            // The T* loses its type here; the destroy lambda casts back to the same T, so the two
            // always agree within a record.
            return Convert(text, allocator);
        },
        static_cast<unsigned int>(sizeof(T)), [](void* value) { static_cast<T*>(value)->~T(); }};
}

/// The 41 parse functions, in the order of the datatypes they belong to.
inline std::vector<StringConversion> const& allStringConversions() {
    using namespace VESK::Common;
    using namespace VESK::Common::Reflection::Datatype;
// The function's name doubles as the record's name: (bool, stringToBool) becomes
// stringConversion<bool, &stringToBool>("stringToBool"). A type that does not match the function's
// return type fails to compile.
#define VESK_TEST_CONVERSION(T, FUNCTION) stringConversion<T, &FUNCTION>(#FUNCTION)
    // Built on the first call and shared from then on. An entry's index equals the ID that
    // forEachBuiltInType gives its type: bool is 0, the wide string 20, the vector of bool 21 and
    // the vector of strings 40. The vector of wide strings, ID 41, has no entry, so keep new
    // entries in this order.
    static std::vector<StringConversion> const conversions = {
        VESK_TEST_CONVERSION(bool, stringToBool),
        VESK_TEST_CONVERSION(char, stringToInt08),
        VESK_TEST_CONVERSION(short, stringToInt16),
        VESK_TEST_CONVERSION(int, stringToInt32),
        VESK_TEST_CONVERSION(int64_t, stringToInt64),
        VESK_TEST_CONVERSION(unsigned char, stringToUInt08),
        VESK_TEST_CONVERSION(unsigned short, stringToUInt16),
        VESK_TEST_CONVERSION(unsigned int, stringToUInt32),
        VESK_TEST_CONVERSION(uint64_t, stringToUInt64),
        VESK_TEST_CONVERSION(float, stringToFloat32),
        VESK_TEST_CONVERSION(double, stringToFloat64),
        VESK_TEST_CONVERSION(Math::Vec2<float>, stringToVec2f),
        VESK_TEST_CONVERSION(Math::Vec2<double>, stringToVec2d),
        VESK_TEST_CONVERSION(Math::Vec2<int>, stringToVec2i32),
        VESK_TEST_CONVERSION(Math::Vec2<unsigned int>, stringToVec2u32),
        VESK_TEST_CONVERSION(Math::Vec3<float>, stringToVec3f),
        VESK_TEST_CONVERSION(Math::Vec3<double>, stringToVec3d),
        VESK_TEST_CONVERSION(Math::Vec3<int>, stringToVec3i32),
        VESK_TEST_CONVERSION(Math::Vec3<unsigned int>, stringToVec3u32),
        VESK_TEST_CONVERSION(BasicString<char>, stringToString),
        VESK_TEST_CONVERSION(BasicString<wchar_t>, stringToWString),
        VESK_TEST_CONVERSION(Container::Vector<bool>, stringToVectorBool),
        VESK_TEST_CONVERSION(Container::Vector<char>, stringToVectorInt08),
        VESK_TEST_CONVERSION(Container::Vector<short>, stringToVectorInt16),
        VESK_TEST_CONVERSION(Container::Vector<int>, stringToVectorInt32),
        VESK_TEST_CONVERSION(Container::Vector<int64_t>, stringToVectorInt64),
        VESK_TEST_CONVERSION(Container::Vector<unsigned char>, stringToVectorUInt08),
        VESK_TEST_CONVERSION(Container::Vector<unsigned short>, stringToVectorUInt16),
        VESK_TEST_CONVERSION(Container::Vector<unsigned int>, stringToVectorUInt32),
        VESK_TEST_CONVERSION(Container::Vector<uint64_t>, stringToVectorUInt64),
        VESK_TEST_CONVERSION(Container::Vector<float>, stringToVectorFloat32),
        VESK_TEST_CONVERSION(Container::Vector<double>, stringToVectorFloat64),
        VESK_TEST_CONVERSION(Container::Vector<Math::Vec2<float>>, stringToVectorVec2f),
        VESK_TEST_CONVERSION(Container::Vector<Math::Vec2<double>>, stringToVectorVec2d),
        VESK_TEST_CONVERSION(Container::Vector<Math::Vec2<int>>, stringToVectorVec2i32),
        VESK_TEST_CONVERSION(Container::Vector<Math::Vec2<unsigned int>>, stringToVectorVec2u32),
        VESK_TEST_CONVERSION(Container::Vector<Math::Vec3<float>>, stringToVectorVec3f),
        VESK_TEST_CONVERSION(Container::Vector<Math::Vec3<double>>, stringToVectorVec3d),
        VESK_TEST_CONVERSION(Container::Vector<Math::Vec3<int>>, stringToVectorVec3i32),
        VESK_TEST_CONVERSION(Container::Vector<Math::Vec3<unsigned int>>, stringToVectorVec3u32),
        VESK_TEST_CONVERSION(Container::Vector<BasicString<char>>, stringToVectorString),
    };
#undef VESK_TEST_CONVERSION
    return conversions;
}

}  // namespace VeskTest

#endif

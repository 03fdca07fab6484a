#ifndef VESK_COMMON_REFLECTION_DATATYPE_STRINGCONVERSIONFUNCTIONS_H
#define VESK_COMMON_REFLECTION_DATATYPE_STRINGCONVERSIONFUNCTIONS_H

#include <vesk/common/api.h>
#include <vesk/common/container/vector.h>
#include <vesk/common/math/vec2.h>
#include <vesk/common/math/vec3.h>
#include <vesk/common/memory/allocator.h>
#include <vesk/common/memory/sharedptr.h>
#include <vesk/common/utility/basicstring.h>

#include <cstdint>

// The text forms of the built-in element types: the default values of FSM set files and the
// constants of formulas. Each stringToX function is the parse function of one datatype: it
// makes a new value of its type from `text` in exactly sizeof(T) bytes of
// `allocator->alloc`, and answers null, having read nothing, when the allocator gives none
// (or is empty). The caller owns the value and ends it with the datatype's deleteValue and
// the same allocator. A container value keeps its elements on the same allocator. Memory
// that a string or a container's elements cannot get throws as the kit's containers do
// (std::bad_alloc, or the allocator's own exception); the value's block is then freed.
//
// No text is refused: what cannot be read gives 0, false, empty or the components read so
// far. Numbers are read in the C locale whatever the host's locale:
// - Integers as atoi does (blanks, a sign, decimal digits up to the first other character;
//   no digits give 0), saturating at the 32-bit signed limits, then cut to the type's width:
//   "-129" gives 127 as an Integer08, "300" 44 for both 8-bit types, "-1" the largest value
//   of each unsigned type. UnsignedInteger32 reads the 64-bit form before it is cut, so
//   "4294967295" keeps its value; Integer64 saturates at the 64-bit signed limits and
//   UnsignedInteger64 reads the whole unsigned range ("-1" negates modulo 2^64).
// - Float and Double as atof does; a Float is the double rounded to single precision.
// - Boolean: true exactly when the text with A-Z lowered is "1" or "true"; nothing is
//   trimmed (" true", "yes", "1.0" are false).
// - Vec: all components start at 0 (the fourth Vec3 component stays 0); the text is tried
//   against "x y", "(x,y)" and "(x/y)" (three components for Vec3) in turn, a component
//   read as sscanf's "%f" (Vec2f, Vec3f), "%lf" (d), "%i" (i32: "0x1A" is 26, "010" is 8)
//   or "%u" (u32: "-1" is 0xFFFFFFFF). A form that reads every component ends the search;
//   components read by an earlier form keep their values unless a later one reads them.
// - String: the text unchanged (quotes kept); WString: each byte widened on its own
//   (BasicString<wchar_t>::assign(char const*)).
// - Containers: the empty text gives the empty container. Any other text must be
//   "{a;b;c}": otherwise the assertion "string[0] == '{' && string[string.getLength()-1] ==
//   '}'" with "default value of a vector has to have to form \"{a;b;c;d}\"" is raised and
//   the conversion goes on. The inner text (without the first and the last character) is
//   cut by splitString at ';' and each token, untrimmed, converted as the element type
//   ("{1; true}" gives [true, false]).
// - Container[String]: the inner text is cut at each "\";\"" (no escape); there must be at
//   least two pieces, the first beginning and the last ending with a double quote, else the
//   assertion "tokens.size() >= 2 && tokens[0] == '\"' && lastToken[lastToken.getLength() -
//   1] == '\"'" with "first or last element in the last does not contain necessary \"" is
//   raised; then the first character of the first piece and the last of the last are
//   removed ("{\"a\";\"b\"}" gives [a, b], "{\"a\"}" [a], "{}" the empty container).
//   Container[WString] has no text form.
//
// The functions keep no state: any thread may call them.

namespace VESK {
namespace Common {
namespace Reflection {
namespace Datatype {

/// Appends to `tokens` (in-out) the runs of `text` between `separator` characters: runs of
/// separators count as one and leading or trailing ones give nothing, so no token is empty.
/// Blanks are ordinary characters.
VESKCOMMON_API void splitString(Container::Vector<BasicString<char>>& tokens, BasicString<char> const& text,
                                char separator);

/// The Boolean text form: whether `text` with A-Z lowered is exactly "1" or "true".
VESKCOMMON_API bool textToBool(BasicString<char> const& text);

VESKCOMMON_API bool* stringToBool(BasicString<char> const& text, SharedPtr<Memory::Allocator> const& allocator);
VESKCOMMON_API char* stringToInt08(BasicString<char> const& text, SharedPtr<Memory::Allocator> const& allocator);
VESKCOMMON_API short* stringToInt16(BasicString<char> const& text, SharedPtr<Memory::Allocator> const& allocator);
VESKCOMMON_API int* stringToInt32(BasicString<char> const& text, SharedPtr<Memory::Allocator> const& allocator);
VESKCOMMON_API int64_t* stringToInt64(BasicString<char> const& text, SharedPtr<Memory::Allocator> const& allocator);
VESKCOMMON_API unsigned char* stringToUInt08(BasicString<char> const& text,
                                             SharedPtr<Memory::Allocator> const& allocator);
VESKCOMMON_API unsigned short* stringToUInt16(BasicString<char> const& text,
                                              SharedPtr<Memory::Allocator> const& allocator);
VESKCOMMON_API unsigned int* stringToUInt32(BasicString<char> const& text,
                                            SharedPtr<Memory::Allocator> const& allocator);
VESKCOMMON_API uint64_t* stringToUInt64(BasicString<char> const& text, SharedPtr<Memory::Allocator> const& allocator);
VESKCOMMON_API float* stringToFloat32(BasicString<char> const& text, SharedPtr<Memory::Allocator> const& allocator);
VESKCOMMON_API double* stringToFloat64(BasicString<char> const& text, SharedPtr<Memory::Allocator> const& allocator);

VESKCOMMON_API Math::Vec2<float>* stringToVec2f(BasicString<char> const& text,
                                                SharedPtr<Memory::Allocator> const& allocator);
VESKCOMMON_API Math::Vec2<double>* stringToVec2d(BasicString<char> const& text,
                                                 SharedPtr<Memory::Allocator> const& allocator);
VESKCOMMON_API Math::Vec2<int>* stringToVec2i32(BasicString<char> const& text,
                                                SharedPtr<Memory::Allocator> const& allocator);
VESKCOMMON_API Math::Vec2<unsigned int>* stringToVec2u32(BasicString<char> const& text,
                                                         SharedPtr<Memory::Allocator> const& allocator);
VESKCOMMON_API Math::Vec3<float>* stringToVec3f(BasicString<char> const& text,
                                                SharedPtr<Memory::Allocator> const& allocator);
VESKCOMMON_API Math::Vec3<double>* stringToVec3d(BasicString<char> const& text,
                                                 SharedPtr<Memory::Allocator> const& allocator);
VESKCOMMON_API Math::Vec3<int>* stringToVec3i32(BasicString<char> const& text,
                                                SharedPtr<Memory::Allocator> const& allocator);
VESKCOMMON_API Math::Vec3<unsigned int>* stringToVec3u32(BasicString<char> const& text,
                                                         SharedPtr<Memory::Allocator> const& allocator);

VESKCOMMON_API BasicString<char>* stringToString(BasicString<char> const& text,
                                                 SharedPtr<Memory::Allocator> const& allocator);
VESKCOMMON_API BasicString<wchar_t>* stringToWString(BasicString<char> const& text,
                                                     SharedPtr<Memory::Allocator> const& allocator);

VESKCOMMON_API Container::Vector<bool>* stringToVectorBool(BasicString<char> const& text,
                                                           SharedPtr<Memory::Allocator> const& allocator);
VESKCOMMON_API Container::Vector<char>* stringToVectorInt08(BasicString<char> const& text,
                                                            SharedPtr<Memory::Allocator> const& allocator);
VESKCOMMON_API Container::Vector<short>* stringToVectorInt16(BasicString<char> const& text,
                                                             SharedPtr<Memory::Allocator> const& allocator);
VESKCOMMON_API Container::Vector<int>* stringToVectorInt32(BasicString<char> const& text,
                                                           SharedPtr<Memory::Allocator> const& allocator);
VESKCOMMON_API Container::Vector<int64_t>* stringToVectorInt64(BasicString<char> const& text,
                                                               SharedPtr<Memory::Allocator> const& allocator);
VESKCOMMON_API Container::Vector<unsigned char>* stringToVectorUInt08(BasicString<char> const& text,
                                                                      SharedPtr<Memory::Allocator> const& allocator);
VESKCOMMON_API Container::Vector<unsigned short>* stringToVectorUInt16(BasicString<char> const& text,
                                                                       SharedPtr<Memory::Allocator> const& allocator);
VESKCOMMON_API Container::Vector<unsigned int>* stringToVectorUInt32(BasicString<char> const& text,
                                                                     SharedPtr<Memory::Allocator> const& allocator);
VESKCOMMON_API Container::Vector<uint64_t>* stringToVectorUInt64(BasicString<char> const& text,
                                                                 SharedPtr<Memory::Allocator> const& allocator);
VESKCOMMON_API Container::Vector<float>* stringToVectorFloat32(BasicString<char> const& text,
                                                               SharedPtr<Memory::Allocator> const& allocator);
VESKCOMMON_API Container::Vector<double>* stringToVectorFloat64(BasicString<char> const& text,
                                                                SharedPtr<Memory::Allocator> const& allocator);
VESKCOMMON_API Container::Vector<Math::Vec2<float>>* stringToVectorVec2f(
    BasicString<char> const& text, SharedPtr<Memory::Allocator> const& allocator);
VESKCOMMON_API Container::Vector<Math::Vec2<double>>* stringToVectorVec2d(
    BasicString<char> const& text, SharedPtr<Memory::Allocator> const& allocator);
VESKCOMMON_API Container::Vector<Math::Vec2<int>>* stringToVectorVec2i32(
    BasicString<char> const& text, SharedPtr<Memory::Allocator> const& allocator);
VESKCOMMON_API Container::Vector<Math::Vec2<unsigned int>>* stringToVectorVec2u32(
    BasicString<char> const& text, SharedPtr<Memory::Allocator> const& allocator);
VESKCOMMON_API Container::Vector<Math::Vec3<float>>* stringToVectorVec3f(
    BasicString<char> const& text, SharedPtr<Memory::Allocator> const& allocator);
VESKCOMMON_API Container::Vector<Math::Vec3<double>>* stringToVectorVec3d(
    BasicString<char> const& text, SharedPtr<Memory::Allocator> const& allocator);
VESKCOMMON_API Container::Vector<Math::Vec3<int>>* stringToVectorVec3i32(
    BasicString<char> const& text, SharedPtr<Memory::Allocator> const& allocator);
VESKCOMMON_API Container::Vector<Math::Vec3<unsigned int>>* stringToVectorVec3u32(
    BasicString<char> const& text, SharedPtr<Memory::Allocator> const& allocator);
VESKCOMMON_API Container::Vector<BasicString<char>>* stringToVectorString(
    BasicString<char> const& text, SharedPtr<Memory::Allocator> const& allocator);

}  // namespace Datatype
}  // namespace Reflection
}  // namespace Common
}  // namespace VESK

#endif

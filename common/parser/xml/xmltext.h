#ifndef VESK_COMMON_PARSER_XML_XMLTEXT_H
#define VESK_COMMON_PARSER_XML_XMLTEXT_H

// Number text of the XML trees, read and written in the C locale whatever the host's locale:
// the kit's number scanners (utility/numberscan.h), the booleans and vectors of the
// stored files, and the number formats the tree builder writes.

#include <vesk/common/math/vec2.h>
#include <vesk/common/math/vec3.h>

#include "utility/charclass.h"
#include "utility/numberscan.h"

#include <cstdint>

namespace VESK {
namespace Common {
namespace Parser {
namespace XML {
namespace Text {

// The kit's number scanners and character classes, which the XML code reads its numbers
// with, under the names it uses.
using Common::Text::isSpace;
using Common::Text::scanDouble;
using Common::Text::scanFloat;
using Common::Text::scanInt32;
using Common::Text::scanInt32AnyBase;
using Common::Text::scanList;
using Common::Text::scanUInt32;
using Common::Text::scanUInt64;
using Common::Text::toDouble;
using Common::Text::toInt32;
using Common::Text::toInt64;
using Common::Text::toUInt32;
using Common::Text::toUInt64;

/// A text element's boolean: "1" true, "0" false, else whether it begins with "true" in
/// any case.
bool toBool(char const* text);
/// An attribute's boolean: "1", "0", or exactly "true" or a value beginning with "false",
/// in any case. Any other value answers false and leaves `out` untouched.
bool attributeToBool(char const* value, bool& out);

/// Vectors written "x/y/z" or "x/y", scanned as sscanf with "%f/%f/%f", "%d/%d/%d" or
/// "%u/%u/%u" (and the two-component forms) does: a component that the text does not supply,
/// as after a blank before a '/', stays 0.
Math::Vec3<float> toVec3f(char const* text);
Math::Vec3<int> toVec3i32(char const* text);
Math::Vec3<unsigned int> toVec3u32(char const* text);
Math::Vec2<float> toVec2f(char const* text);
Math::Vec2<int> toVec2i32(char const* text);
Math::Vec2<unsigned int> toVec2u32(char const* text);

/// printf's "%g" (six significant digits) and "%f" (six decimals) in the C locale. Write at
/// most `size` bytes including the terminating 0; answer the characters written.
unsigned int formatGeneral(char* out, unsigned int size, double value);
unsigned int formatFixed(char* out, unsigned int size, double value);

}  // namespace Text
}  // namespace XML
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

#endif

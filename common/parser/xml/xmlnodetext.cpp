/*
 * Converts the content of a text node to numbers, vectors or a boolean on request. Each call
 * parses the text anew and caches nothing, so callers that need a value often should keep it. The
 * getters return the value itself and have no way to signal a failed conversion.
 */
#include <vesk/common/parser/xml/xmlnodetext.h>

#include "parser/xml/xmltext.h"

namespace VESK {
namespace Common {
namespace Parser {
namespace XML {

XMLNodeText::XMLNodeText(XMLNode* parentNode, char const* nodeName, char const* nodeText,
                         SharedPtr<Memory::Allocator> const& allocator)
    : XMLNode(NODETYPE_TEXT, parentNode, nodeName, nodeText, allocator.get()) {}

int XMLNodeText::getInt32() const {
    return Text::toInt32(text);
}

int64_t XMLNodeText::getInt64() const {
    return Text::toInt64(text);
}

unsigned int XMLNodeText::getUInt32() const {
    return Text::toUInt32(text);
}

uint64_t XMLNodeText::getUInt64() const {
    return Text::toUInt64(text);
}

float XMLNodeText::getFloat32() const {
    // Goes through double and then narrows, as XMLNodeElements::getNextFloat32() does, so both
    // ways of reading give the same float for the same text.
    return static_cast<float>(Text::toDouble(text));
}

double XMLNodeText::getFloat64() const {
    return Text::toDouble(text);
}

Math::Vec3<float> XMLNodeText::getVec3f() const {
    return Text::toVec3f(text);
}

Math::Vec3<int> XMLNodeText::getVec3i32() const {
    return Text::toVec3i32(text);
}

Math::Vec3<unsigned int> XMLNodeText::getVec3u32() const {
    return Text::toVec3u32(text);
}

Math::Vec2<float> XMLNodeText::getVec2f() const {
    return Text::toVec2f(text);
}

Math::Vec2<int> XMLNodeText::getVec2i32() const {
    return Text::toVec2i32(text);
}

Math::Vec2<unsigned int> XMLNodeText::getVec2u32() const {
    return Text::toVec2u32(text);
}

bool XMLNodeText::getBool() const {
    return Text::toBool(text);
}

}  // namespace XML
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

#include <vesk/common/parser/xml/xmlnodetext.h>

#include "parser/xml/xmltext.h"

namespace VESK {
namespace Common {
namespace Parser {
namespace XML {

XMLNodeText::XMLNodeText(XMLNode* parentNode, char const* nodeName, char const* nodeText,
                         SharedPtr<Memory::Allocator> const& allocator)
    : XMLNode(NODETYPE_TEXT, parentNode, nodeName, nodeText, allocator.get()) {}

XMLNodeText::XMLNodeText(XMLNode* parentNode, char const* nodeName, char const* nodeText,
                         Memory::Allocator* allocator)
    : XMLNode(NODETYPE_TEXT, parentNode, nodeName, nodeText, allocator) {}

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
    return static_cast<float>(Text::toDouble(text));
}

double XMLNodeText::getFloat64() const {
    return Text::toDouble(text);
}

bool XMLNodeText::getBool() const {
    return Text::toBool(text);
}

}  // namespace XML
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

#include <vesk/common/parser/xml/xmlnode.h>

#include "parser/xml/xmltext.h"

namespace VESK {
namespace Common {
namespace Parser {
namespace XML {

char const XMLNode::EMPTY_TEXT[1] = {0};

XMLNode::XMLNode(int nodeType, XMLNode* parentNode, char const* nodeName, char const* nodeText,
                 Memory::Allocator* allocator)
    : type(nodeType),
      parent(parentNode),
      name(nodeName),
      attributes(XMLAttributeNameLess(), AttributeMap::allocator_type(allocator)),
      text(nodeText) {}

void XMLNode::addAttribute(char const* attributeName, char const* value) {
    attributes[attributeName] = value;
}

char const* XMLNode::getAttributeString(char const* attributeName) const {
    AttributeMap::const_iterator found = attributes.find(attributeName);
    return found == attributes.end() ? nullptr : found->second;
}

bool XMLNode::getAttributeInt32(int& out, char const* attributeName) const {
    char const* value = getAttributeString(attributeName);
    if (value == nullptr) {
        return false;
    }
    out = Text::toInt32(value);
    return true;
}

bool XMLNode::getAttributeUInt32(unsigned int& out, char const* attributeName) const {
    char const* value = getAttributeString(attributeName);
    if (value == nullptr) {
        return false;
    }
    out = Text::toUInt32(value);
    return true;
}

bool XMLNode::getAttributeFloat32(float& out, char const* attributeName) const {
    char const* value = getAttributeString(attributeName);
    if (value == nullptr) {
        return false;
    }
    out = static_cast<float>(Text::toDouble(value));
    return true;
}

bool XMLNode::getAttributeBool(bool& out, char const* attributeName) const {
    char const* value = getAttributeString(attributeName);
    return value != nullptr && Text::attributeToBool(value, out);
}

}  // namespace XML
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

/*
 * Keeps a node's attributes in an array sorted by XMLAttributeNameLess, so that lookups can use
 * binary search. Adding goes through findAttributePlace(), which yields the position that
 * preserves the order. The typed getters build on getAttributeString() and leave out untouched
 * when the attribute is missing.
 */
#include <vesk/common/parser/xml/xmlnode.h>

#include "parser/xml/xmltext.h"

#include <algorithm>

namespace VESK {
namespace Common {
namespace Parser {
namespace XML {

char const XMLNode::EMPTY_TEXT[1] = {0};

namespace {
/// Entries a node's attribute array starts with.
constexpr size_t FIRST_ATTRIBUTE_ROOM = 4;
}  // namespace

// A name that is already present gets the new value in place, so each name occurs once and the
// last value added wins.
void XMLNode::addAttribute(char const* attributeName, char const* value) {
    AttributeMap::iterator place = findAttributePlace(attributeName);
    if (isAttributeAt(place, attributeName)) {
        place->second = value;
    } else {
        attributes.insert(place, AttributeMap::value_type(attributeName, value));
    }
}

XMLNode::AttributeMap::iterator XMLNode::findAttributePlace(char const* attributeName) {
    if (attributes.empty()) {
        // Reserving must come before the search: it may reallocate the array, which would
        // invalidate an iterator found earlier.
        attributes.reserve(FIRST_ATTRIBUTE_ROOM);  // the common case grows no further
    }
    return std::lower_bound(attributes.begin(), attributes.end(), attributeName,
                            [](AttributeMap::value_type const& entry, char const* wanted) {
                                return XMLAttributeNameLess()(entry.first, wanted);
                            });
}

// Returns null for a missing attribute, which keeps it apart from one that is present with an
// empty value.
char const* XMLNode::getAttributeString(char const* attributeName) const {
    AttributeMap::const_iterator place =
        std::lower_bound(attributes.begin(), attributes.end(), attributeName,
                         [](AttributeMap::value_type const& entry, char const* wanted) {
                             return XMLAttributeNameLess()(entry.first, wanted);
                         });
    return isAttributeAt(place, attributeName) ? place->second : nullptr;
}

bool XMLNode::getAttributeInt32(int& out, char const* attributeName) const {
    char const* value = getAttributeString(attributeName);
    if (value == nullptr) {
        return false;
    }
    // The conversion result is not checked: true means only that the attribute exists.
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
    // Unlike the numeric getters, this one can also return false for an attribute that exists,
    // when attributeToBool() does not accept its text.
    return value != nullptr && Text::attributeToBool(value, out);
}

}  // namespace XML
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

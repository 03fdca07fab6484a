/*
 * Reads an element's children in document order through a cursor, searchPos, which stands at the
 * next unread child. The getNext functions that take a name look only at that child and never
 * search further ahead, so callers must ask for children in the order they occur. With children a
 * and b, asking for b first fails and leaves the cursor at a; asking for a and then b succeeds.
 */
#include <vesk/common/parser/xml/xmlnodeelements.h>

#include <vesk/common/debug/assert.h>

#include "parser/xml/xmltext.h"

#include <iterator>

namespace VESK {
namespace Common {
namespace Parser {
namespace XML {

XMLNodeElements::XMLNodeElements(XMLNode* parentNode, char const* nodeName,
                                 SharedPtr<Memory::Allocator> const& allocator)
    : XMLNodeElements(parentNode, nodeName, allocator.get()) {}

XMLNode* XMLNodeElements::removeLastElement() {
    VESK_ASSERT(!elements.empty(), "Cannot remove last element from an empty node list");
    if (elements.empty()) {
        return nullptr;
    }
    XMLNode* last = elements.back();
    elements.pop_back();
    // pop_back() invalidates iterators to the removed child and to the end, and the cursor may be
    // either. Going back to the start also means that reading begins again at the first child.
    searchPos = elements.begin();
    return last;
}

XMLNode* XMLNodeElements::getLastElement() const {
    VESK_ASSERT(!elements.empty(), "Cannot get last element from an empty elements node");
    return elements.empty() ? nullptr : elements.back();
}

// Returns the child before the cursor, which is the one handed out last. It is null before the
// first read and after removeLastElement() has reset the cursor.
XMLNode* XMLNodeElements::getCurrentNode() const {
    if (searchPos == elements.begin()) {
        return nullptr;
    }
    return *std::prev(ElementList::const_iterator(searchPos));
}

XMLNode* XMLNodeElements::getNextNode() {
    if (searchPos == elements.end()) {
        return nullptr;
    }
    return *searchPos++;
}

// Advances only on a match. At the end, for a null name or for a different name the cursor stays
// put, so the caller can try another name on the same child.
XMLNode* XMLNodeElements::takeNext(char const* wanted) {
    if (searchPos == elements.end() || wanted == nullptr || std::strcmp((*searchPos)->name, wanted) != 0) {
        return nullptr;
    }
    return *searchPos++;
}

XMLNode* XMLNodeElements::getNextNode(char const* wanted) {
    return takeNext(wanted);
}

XMLNodeElements* XMLNodeElements::getNextElements(char const* wanted) {
    XMLNode* node = takeNext(wanted);
    // takeNext() has already moved the cursor by now, so a text child with the right name counts
    // as read although null is returned.
    if (node == nullptr || node->type == NODETYPE_TEXT) {
        return nullptr;
    }
    return static_cast<XMLNodeElements*>(node);
}

bool XMLNodeElements::getNextText(char const*& out, char const* wanted) {
    XMLNode* node = takeNext(wanted);
    if (node == nullptr) {
        return false;
    }
    // An element that has children has no single text to give, but one without children does.
    if (node->type == NODETYPE_ELEMENTS && !static_cast<XMLNodeElements*>(node)->elements.empty()) {
        return false;
    }
    out = node->text;
    return true;
}

// Only looks: the cursor does not move, so the child still has to be read afterwards.
bool XMLNodeElements::checkNextEmpty(char const* wanted) {
    return searchPos != elements.end() && wanted != nullptr && (*searchPos)->type == NODETYPE_EMPTY &&
           std::strcmp((*searchPos)->name, wanted) == 0;
}

template <class T, class Source>
bool XMLNodeElements::readNext(T& out, char const* wanted, Source (*convert)(char const*)) {
    XMLNode* node = takeNext(wanted);
    if (node == nullptr || node->type == NODETYPE_ELEMENTS) {
        return false;
    }
    out = static_cast<T>(convert(node->text));
    return true;
}

bool XMLNodeElements::getNextInt32(int& out, char const* wanted) {
    return readNext(out, wanted, &Text::toInt32);
}

bool XMLNodeElements::getNextUInt32(unsigned int& out, char const* wanted) {
    return readNext(out, wanted, &Text::toUInt32);
}

bool XMLNodeElements::getNextInt64(int64_t& out, char const* wanted) {
    return readNext(out, wanted, &Text::toInt64);
}

bool XMLNodeElements::getNextUInt64(uint64_t& out, char const* wanted) {
    return readNext(out, wanted, &Text::toUInt64);
}

bool XMLNodeElements::getNextFloat32(float& out, char const* wanted) {
    return readNext(out, wanted, &Text::toDouble);
}

bool XMLNodeElements::getNextFloat64(double& out, char const* wanted) {
    return readNext(out, wanted, &Text::toDouble);
}

bool XMLNodeElements::getNextVec3f(Math::Vec3<float>& out, char const* wanted) {
    return readNext(out, wanted, &Text::toVec3f);
}

bool XMLNodeElements::getNextVec3i32(Math::Vec3<int>& out, char const* wanted) {
    return readNext(out, wanted, &Text::toVec3i32);
}

bool XMLNodeElements::getNextVec3u32(Math::Vec3<unsigned int>& out, char const* wanted) {
    return readNext(out, wanted, &Text::toVec3u32);
}

bool XMLNodeElements::getNextVec2f(Math::Vec2<float>& out, char const* wanted) {
    return readNext(out, wanted, &Text::toVec2f);
}

bool XMLNodeElements::getNextVec2i32(Math::Vec2<int>& out, char const* wanted) {
    return readNext(out, wanted, &Text::toVec2i32);
}

bool XMLNodeElements::getNextVec2u32(Math::Vec2<unsigned int>& out, char const* wanted) {
    return readNext(out, wanted, &Text::toVec2u32);
}

bool XMLNodeElements::getNextBool(bool& out, char const* wanted) {
    return readNext(out, wanted, &Text::toBool);
}

}  // namespace XML
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

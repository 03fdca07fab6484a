#ifndef VESK_COMMON_PARSER_XML_XMLNODEELEMENTS_H
#define VESK_COMMON_PARSER_XML_XMLNODEELEMENTS_H

#include <vesk/common/math/vec2.h>
#include <vesk/common/math/vec3.h>
#include <vesk/common/parser/xml/xmlnode.h>

#include <cstdint>
#include <list>

namespace VESK {
namespace Common {
namespace Parser {
namespace XML {

/// An element with child nodes (type NODETYPE_ELEMENTS), or an empty element (type
/// NODETYPE_EMPTY, which never gets children), with a search cursor over the children.
///
/// Readers take the children strictly in document order, one getNext... call per expected
/// child: a call whose name matches the child at the cursor takes it and moves the cursor
/// past it; any other name answers null or false and leaves the cursor where it is, so an
/// optional child can be tried before the next expected one. A list of like children is
/// read by repeating getNextNode(name) or getNextElements(name) until it answers null;
/// atLastNode() then tells whether anything unexpected follows.
///
/// Child nodes belong to the tree's builder; the node holds only the list of them.
class VESKCOMMON_API XMLNodeElements : public XMLNode {
public:
    typedef std::list<XMLNode*, XMLStorageAllocator<XMLNode*>> ElementList;

    /// name is stored, not copied; `allocator` provides the map and list storage and must
    /// outlive the node. The cursor stands at the end of the (empty) list.
    XMLNodeElements(XMLNode* parent, char const* name, SharedPtr<Memory::Allocator> const& allocator);
    XMLNodeElements(XMLNode* parentNode, char const* nodeName, Memory::Allocator* allocator)
        : XMLNode(NODETYPE_ELEMENTS, parentNode, nodeName, EMPTY_TEXT, allocator),
          elements(ElementList::allocator_type(allocator)),
          searchPos(elements.end()) {}

    /// Appends `node` as the last child, makes this its parent, and puts the cursor at the
    /// first child.
    void addElement(XMLNode* node) {
        node->parent = this;
        elements.push_back(node);
        searchPos = elements.begin();
    }
    /// Unlinks the last child and returns it (the caller owns it now), cursor to the first
    /// child. On an empty list: an assertion, nothing removed, null.
    XMLNode* removeLastElement();
    /// The last child; on an empty list an assertion and null.
    XMLNode* getLastElement() const;

    /// Cursor to the first child (to the end when there are none).
    void initSearch() { searchPos = elements.begin(); }
    /// True when every child has been taken (or there are none).
    bool atLastNode() const { return searchPos == elements.end(); }
    /// The child most recently taken (the one before the cursor); null when nothing has
    /// been taken since the cursor was last put at the first child.
    XMLNode* getCurrentNode() const;

    /// The child at the cursor, whatever its name and kind; null at the end.
    XMLNode* getNextNode();
    /// The child at the cursor when it has exactly this name, else null.
    XMLNode* getNextNode(char const* name);
    /// The child at the cursor when it has this name and is an element or empty element.
    /// A text child of this name is taken all the same (the cursor moves past it), but the
    /// answer is null.
    XMLNodeElements* getNextElements(char const* name);
    /// Takes a child of this name; `out` = its text (the empty string for an empty element
    /// or an element without children), true. An element with children answers false.
    bool getNextText(char const*& out, char const* name);
    /// True when the child at the cursor has this name and is an empty element; the cursor
    /// never moves.
    bool checkNextEmpty(char const* name);

    /// Typed readers: a child of this name is taken; a text child, or an empty one (whose
    /// text is ""), is converted as the XMLNodeText reader of the same type converts its
    /// text, stored in `out`, true. An element child answers false with `out` untouched,
    /// the cursor past it all the same.
    bool getNextInt32(int& out, char const* name);
    bool getNextUInt32(unsigned int& out, char const* name);
    bool getNextInt64(int64_t& out, char const* name);
    bool getNextUInt64(uint64_t& out, char const* name);
    bool getNextFloat32(float& out, char const* name);
    bool getNextFloat64(double& out, char const* name);
    bool getNextVec3f(Math::Vec3<float>& out, char const* name);
    bool getNextVec3i32(Math::Vec3<int>& out, char const* name);
    bool getNextVec3u32(Math::Vec3<unsigned int>& out, char const* name);
    bool getNextVec2f(Math::Vec2<float>& out, char const* name);
    bool getNextVec2i32(Math::Vec2<int>& out, char const* name);
    bool getNextVec2u32(Math::Vec2<unsigned int>& out, char const* name);
    bool getNextBool(bool& out, char const* name);

    ElementList elements;              ///< the children in document order
    ElementList::iterator searchPos;   ///< the child the next getNext... call examines

private:
    // The child at the cursor when it has this name, taking it.
    XMLNode* takeNext(char const* name);
    // The typed readers' common rule, with the text conversion of the type.
    template <class T, class Source>
    bool readNext(T& out, char const* name, Source (*convert)(char const*));
};

}  // namespace XML
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

#endif

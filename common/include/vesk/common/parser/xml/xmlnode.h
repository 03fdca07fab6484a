#ifndef VESK_COMMON_PARSER_XML_XMLNODE_H
#define VESK_COMMON_PARSER_XML_XMLNODE_H

#include <vesk/common/api.h>
#include <vesk/common/memory/allocator.h>
#include <vesk/common/memory/sharedptr.h>
#include <vesk/common/memory/stlallocator.h>

#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

namespace VESK {
namespace Common {
namespace Parser {
namespace XML {

/// Standard-container allocator of the node trees: storage comes from the tree's allocator,
/// which is held without counting, because the tree keeps it alive for as long as any of
/// its nodes lives (a node made by hand must likewise not outlive its allocator).
template <class T>
using XMLStorageAllocator = Memory::PlainSTLAllocator<T>;

/// Orders attribute names byte by byte as unsigned characters (strcmp order).
/// Names are short: compared here, byte by byte, rather than through a library call.
struct XMLAttributeNameLess {
    bool operator()(char const* a, char const* b) const {
        unsigned char ca;
        unsigned char cb;
        do {
            ca = static_cast<unsigned char>(*a++);
            cb = static_cast<unsigned char>(*b++);
        } while (ca != 0 && ca == cb);
        return ca < cb;
    }
};

/// A node of an XML tree: an element with its name, attributes and, for a text element, its
/// text. XMLNodeText adds the typed readers of a text, XMLNodeElements the children and the
/// cursor that the kit's configuration readers walk them with.
///
/// Trees are made, owned and deleted by an XMLTreeBuilder (directly or through the
/// XMLParser); a node is not MemoryManaged and has no virtual operations. The strings are
/// not owned by the node: the builder either copied them into the tree's memory or they
/// belong to the caller (for parsed trees, the parser's text buffer).
///
/// Not thread-safe; reading moves cursors, so even two readers of one tree need a lock.
class VESKCOMMON_API XMLNode {
public:
    enum NodeType {
        NODETYPE_EMPTY = 0,     ///< an empty element, written with "/>" (an XMLNodeElements)
        NODETYPE_TEXT = 1,      ///< an element whose content is text (an XMLNodeText)
        NODETYPE_ELEMENTS = 2,  ///< an element with child nodes (an XMLNodeElements)
    };

    /// Attribute name -> value, sorted by name (XMLAttributeNameLess), one entry per name. An
    /// array rather than a tree of entries: a node has a handful of attributes.
    typedef std::vector<std::pair<char const*, char const*>,
                        XMLStorageAllocator<std::pair<char const*, char const*>>>
        AttributeMap;

    /// The text of every node that is not a text node.
    static char const EMPTY_TEXT[1];

    /// `allocator` provides the attribute map's storage and must outlive the node. Inline: a
    /// parse makes one node per element.
    XMLNode(int nodeType, XMLNode* parentNode, char const* nodeName, char const* nodeText,
            Memory::Allocator* allocator)
        : type(nodeType),
          parent(parentNode),
          name(nodeName),
          attributes(AttributeMap::allocator_type(allocator)),
          text(nodeText) {}

    /// Sets attributes[name] = value; the pointers are stored, not copied. An attribute of
    /// that name keeps its stored name and gets the new value.
    void addAttribute(char const* name, char const* value);
    /// The entry of attribute `name`, or the place where it belongs (before the first entry
    /// of a greater name; attributes.end() when there is none).
    AttributeMap::iterator findAttributePlace(char const* name);
    /// Whether `place` (from findAttributePlace(name)) is the entry of `name`.
    bool isAttributeAt(AttributeMap::const_iterator place, char const* name) const {
        return place != attributes.end() && !XMLAttributeNameLess()(name, place->first);
    }

    /// The value, or null when there is no attribute of that name.
    char const* getAttributeString(char const* name) const;
    /// The readers below answer false and leave `out` untouched when the attribute is
    /// absent. Integers read like atoi: leading blanks, a sign, digits up to the first other
    /// character ("12abc" gives 12), 0 without digits; values out of range saturate.
    bool getAttributeInt32(int& out, char const* name) const;
    /// As the 64-bit atoi cut to its low 32 bits: "-1" and "4294967295" both give 4294967295.
    bool getAttributeUInt32(unsigned int& out, char const* name) const;
    /// As atof, narrowed to float.
    bool getAttributeFloat32(float& out, char const* name) const;
    /// "1" and "0"; otherwise "true" or "false" in any case (a value beginning with "false"
    /// also reads false). Any other value answers false and leaves `out` untouched.
    bool getAttributeBool(bool& out, char const* name) const;

    bool isEmpty() const { return type == NODETYPE_EMPTY; }

    int type;          ///< a NodeType
    XMLNode* parent;   ///< the enclosing element; null for the root
    char const* name;  ///< the element name
    AttributeMap attributes;
    char const* text;  ///< a text node's text; EMPTY_TEXT for the other kinds
};

}  // namespace XML
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

#endif

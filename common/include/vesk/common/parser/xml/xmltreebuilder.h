#ifndef VESK_COMMON_PARSER_XML_XMLTREEBUILDER_H
#define VESK_COMMON_PARSER_XML_XMLTREEBUILDER_H

#include <vesk/common/api.h>
#include <vesk/common/container/vector.h>
#include <vesk/common/math/vec2.h>
#include <vesk/common/math/vec3.h>
#include <vesk/common/memory/memorymanaged.h>
#include <vesk/common/parser/xml/xmlnode.h>
#include <vesk/common/parser/xml/xmlnodeelements.h>
#include <vesk/common/parser/xml/xmlnodetext.h>

#include <cstddef>
#include <cstdint>

namespace VESK {
namespace Common {
namespace Parser {
namespace XML {

class XMLParser;
class XMLTreeMemory;

/// Makes and owns one XML node tree: the parser builds every document through one, and a
/// writer of a kit format builds its tree by hand:
///
///     XMLTreeBuilder* builder = new (allocator) XMLTreeBuilder();
///     builder->startXMLTree("config", true);      // root element, strings copied
///     builder->enterSubTree("entity");            // child element, now the open one
///     builder->addAttribText("name", "scout");    // on the node made last
///     builder->addElemFloat32("speed", 2.5f);     // text child of the open element
///     builder->exitSubTree("entity");
///     writer.writeTree(stream, builder->getRoot());
///
/// With copyStrings every name, value and text handed in is copied into the tree's memory;
/// without it the tree stores the caller's pointers and the caller keeps them alive. The
/// typed operations format into one scratch buffer and so need copyStrings: without it
/// they raise an assertion and add nothing.
///
/// The nodes, their storage and the copied strings come from the builder's allocator (the
/// one it was made from) in a few large blocks, all returned when the tree is deleted
/// (startXMLTree, deleteXMLTree, the destructor) or handed to another builder (addTree).
/// Nodes handed out stay valid exactly that long.
///
/// Operations that need an open element (the addElem... ones, addTree, exitSubTree) or a
/// current node (the addAttrib... ones) raise an assertion and do nothing when there is
/// none, that is before a tree was started.
///
/// Not thread-safe: one thread at a time.
class VESKCOMMON_API XMLTreeBuilder : public Memory::MemoryManaged {
public:
    /// No tree, copyStrings off. Made with `new (allocator)`; a builder that was not (one
    /// on the stack) takes its trees' memory from the library's temporary allocator.
    XMLTreeBuilder();
    /// Deletes the tree.
    ~XMLTreeBuilder() override;

    XMLTreeBuilder(XMLTreeBuilder const&) = delete;
    XMLTreeBuilder& operator=(XMLTreeBuilder const&) = delete;

    /// Deletes the current tree, stores the flag and makes the root element `rootName`,
    /// which becomes the open element and the current node.
    void startXMLTree(char const* rootName, bool copyStrings);
    /// The same without a root: the first enterSubTree makes it.
    void startXMLTree(bool copyStrings);
    /// Deletes the tree; the copyStrings flag stays.
    void deleteXMLTree();

    /// Makes an element `name`: the root when there is none, else the last child of the
    /// open element. It becomes the current node and the open element.
    void enterSubTree(char const* name);
    /// Closes the open element: its cursor goes to its first child and, unless it is the
    /// root, its parent becomes the open element again (true). A non-null `name` that is not
    /// the open element's, or the root, answers false; the current node does not change.
    bool exitSubTree(char const* name);

    /// Appends a text element to the open element; it becomes the current node.
    void addElemText(char const* name, char const* text);
    /// Appends an empty element (written "<name/>"); it becomes the current node.
    void addElemEmpty(char const* name);
    /// Typed text elements: "true"/"false", "%d", "%u", 64-bit decimal, and floats as
    /// printf's "%g" (six significant digits) in the C locale. Need copyStrings.
    void addElemBool(char const* name, bool value);
    void addElemInt32(char const* name, int value);
    void addElemUInt32(char const* name, unsigned int value);
    void addElemInt64(char const* name, int64_t value);
    void addElemUInt64(char const* name, uint64_t value);
    void addElemFloat32(char const* name, float value);
    void addElemFloat64(char const* name, double value);
    /// Vectors as "x/y/z" and "x/y", each component in its scalar form.
    void addElemVec3f(char const* name, Math::Vec3<float> const& value);
    void addElemVec3u32(char const* name, Math::Vec3<unsigned int> const& value);
    void addElemVec3i32(char const* name, Math::Vec3<int> const& value);
    void addElemVec2f(char const* name, Math::Vec2<float> const& value);
    void addElemVec2u32(char const* name, Math::Vec2<unsigned int> const& value);
    void addElemVec2i32(char const* name, Math::Vec2<int> const& value);

    /// Sets attributes[name] = value on the current node (an attribute of that name gets
    /// the new value).
    void addAttribText(char const* name, char const* value);
    /// Typed attributes: "%d", "%u", "1"/"0", and floats as printf's "%f" (six decimals) in
    /// the C locale. Need copyStrings.
    void addAttribInt32(char const* name, int value);
    void addAttribUInt32(char const* name, unsigned int value);
    void addAttribBool(char const* name, bool value);
    void addAttribFloat32(char const* name, float value);

    /// Grafts the tree of another builder made from the same allocator with the same
    /// copyStrings flag: its root becomes the last child of the open element and the current
    /// node, and `tree` is left empty (its nodes and their memory now belong to this tree).
    /// A null tree, another allocator or another flag raise an assertion and graft nothing.
    void addTree(XMLTreeBuilder* tree);

    /// The root element; null when there is none.
    XMLNodeElements* getRoot() const { return mRoot; }
    /// The node made (or grafted) last; the attribute operations act on it.
    XMLNode* getCurrentNode() const { return mCurrentNode; }
    bool isCopyingStrings() const { return copyStrings; }

private:
    friend class XMLParser;

    // The parser's steps. addNode appends a node of the given type without name or text to
    // the open element (an element node also becomes the open element, or the root when
    // there is none); setNodeName and setNodeText fill in the current node.
    // The parser knows where each string ends, so it hands in the length (without the
    // terminating zero byte) and a copy costs no second scan of the text.
    void addNode(int type);
    void setNodeName(char const* name, std::size_t length) { mCurrentNode->name = keep(name, length); }
    void setNodeText(char const* text, std::size_t length) { mCurrentNode->text = keep(text, length); }
    void addAttribText(char const* name, std::size_t nameLength, char const* value, std::size_t valueLength);
    // One attribute as the parser cut it out; lengths without the terminating zero byte.
    struct ParsedAttribute {
        char const* name;
        std::size_t nameLength;
        char const* value;
        std::size_t valueLength;
    };
    // The same as addAttribText for each of `count` attributes in turn; a node without
    // attributes gets room for all of them at once.
    void addParsedAttributes(ParsedAttribute const* list, unsigned int count);
    // Takes the open element's last child out and destroys it; the current node becomes
    // the open element's new last child, or the open element itself.
    void removeLastNode();

    // The open element; with none, an assertion naming the operation and null.
    XMLNodeElements* openElement(char const* operation) {
        return !mNodeStack.empty() ? mNodeStack.back() : noOpenElement(operation);
    }
    XMLNodeElements* noOpenElement(char const* operation);
    // Several calls per node: the memory once made is answered inline.
    XMLTreeMemory* treeMemory() { return mTreeMemoryInUse != nullptr ? mTreeMemoryInUse : makeTreeMemory(); }
    XMLTreeMemory* makeTreeMemory();
    void* allocNode(unsigned int size);
    /// The string the tree stores for `text`, of `length` bytes before its zero byte
    /// (UNKNOWN_LENGTH: measured here when it is copied).
    /// A string of the shared document (see shareDocument) is answered from its copy.
    char const* keep(char const* text, std::size_t length = UNKNOWN_LENGTH) {
        if (!copyStrings || text == nullptr) {
            return text;
        }
        if (mSharedCopy != nullptr && text >= mSharedSource && length < static_cast<std::size_t>(mSharedSourceEnd - text)) {
            char* copy = mSharedCopy + (text - mSharedSource);
            copy[length] = 0;  // the zero byte the parser wrote behind the original
            return copy;
        }
        return copyText(text, length);
    }
    // With copyStrings, the parser copies the rest of its buffer into the tree memory once
    // (one block instead of one per string) before it hands in strings from it; `keep`
    // then maps each string into that copy. Ends with the tree.
    void shareDocument(char const* begin, char const* end);
    char const* copyText(char const* text, std::size_t length);
    static constexpr std::size_t UNKNOWN_LENGTH = ~std::size_t(0);
    XMLNodeElements* makeElements(XMLNode* parent, char const* name);
    void pushElements(char const* storedName);
    XMLNodeText* makeText(XMLNode* parent, char const* name, char const* text);
    void destroyNode(XMLNode* node);
    bool checkTyped();
    enum TypedTarget { TYPED_ELEMENT, TYPED_ATTRIBUTE };
    // checkTyped, then the printf-formatted value as the text of a new element or as an
    // attribute of the current node.
    void addFormatted(TypedTarget target, char const* name, char const* format, ...)
        __attribute__((format(printf, 4, 5)));
    // checkTyped, then an element whose text is the values, separated by '/'.
    void addFloatList(char const* name, float const* values, unsigned int count);

    SharedPtr<Memory::Allocator> mBuilderAllocator;  ///< where every tree of this builder comes from
    bool copyStrings;
    XMLNodeElements* mRoot;
    XMLNode* mCurrentNode;
    Container::Vector<XMLNodeElements*> mNodeStack;  ///< open elements; the back is the top
    SharedPtr<Memory::Allocator> mTreeMemory;         ///< an XMLTreeMemory; made on first use
    char const* mSharedSource;     ///< the parser's bytes that mSharedCopy copies; null: none
    char const* mSharedSourceEnd;
    char* mSharedCopy;
    XMLTreeMemory* mTreeMemoryInUse;  ///< mTreeMemory's object; null while there is none
    char mNumberBuffer[128];
};

}  // namespace XML
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

#endif

/*
 * Builds an XML tree in document order, with nodes and copied strings in one tree memory that is
 * released as a whole. The back of mNodeStack is the open element, which receives new children;
 * mCurrentNode, normally the node added last, receives attributes. Starting a tree drops the
 * previous one and sets copyStrings, so it has to come before shareDocument and before the
 * operations that add nodes. Typed values are written into mNumberBuffer and then take the path of
 * the text operations. addTree moves the finished tree of another builder under the open element.
 */
#include <vesk/common/parser/xml/xmltreebuilder.h>

#include <vesk/common/debug/assert.h>
#include <vesk/common/memory/checkednew.h>
#include <vesk/common/memory/outofmemoryexception.h>

#include "parser/xml/xmltext.h"
#include "parser/xml/xmltreememory.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

namespace VESK {
namespace Common {
namespace Parser {
namespace XML {

XMLTreeBuilder::XMLTreeBuilder()
    : mBuilderAllocator(getAllocatorOrTemp()),
      copyStrings(false),
      mRoot(nullptr),
      mCurrentNode(nullptr),
      mNodeStack(mBuilderAllocator),
      mSharedSource(nullptr),
      mSharedSourceEnd(nullptr),
      mSharedCopy(nullptr),
      mTreeMemoryInUse(nullptr) {
    mNumberBuffer[0] = 0;
}

XMLTreeBuilder::~XMLTreeBuilder() {
    deleteXMLTree();
}

void XMLTreeBuilder::startXMLTree(char const* rootName, bool copy) {
    // The flag must be set before the root is entered, because keeping the root's name already
    // depends on it.
    startXMLTree(copy);
    enterSubTree(rootName);
}

void XMLTreeBuilder::startXMLTree(bool copy) {
    // Pointers to nodes or strings of the previous tree are invalid from here on.
    deleteXMLTree();
    copyStrings = copy;
}

// Every node and string of the tree lives in its tree memory, so deleting the tree is
// returning that memory; no node needs to be visited.
void XMLTreeBuilder::deleteXMLTree() {
    mRoot = nullptr;
    mCurrentNode = nullptr;
    mNodeStack.clear();
    mSharedSource = mSharedSourceEnd = nullptr;
    mSharedCopy = nullptr;
    // The memory object stays with the builder for the next tree. It is null before the first node
    // and after addTree has handed it to another builder.
    if (!mTreeMemory.isNull()) {
        static_cast<XMLTreeMemory*>(mTreeMemory.get())->releaseAll();
    }
}

void XMLTreeBuilder::shareDocument(char const* begin, char const* end) {
    // The old range is forgotten before the checks, so an early return cannot leave a range that
    // belongs to another document.
    mSharedSource = mSharedSourceEnd = nullptr;
    mSharedCopy = nullptr;
    if (!copyStrings || begin == nullptr || end <= begin) {
        return;
    }
    std::size_t length = static_cast<std::size_t>(end - begin);
    // allocNode takes an unsigned int, so a larger length would be cut by the cast and the block
    // would be too small for the memcpy.
    if (length >= 0xFFFFFFFFu) {
        return;  // strings are copied one by one
    }
    char* copy = static_cast<char*>(allocNode(static_cast<unsigned int>(length)));
    // The copy keeps all offsets: a string at begin + 10 is found at mSharedCopy + 10. No
    // terminator is added behind the last character.
    std::memcpy(copy, begin, length);
    // Not handed back by a later free: the block must live as long as the tree.
    mSharedSource = begin;
    mSharedSourceEnd = end;
    mSharedCopy = copy;
}

XMLTreeMemory* XMLTreeBuilder::makeTreeMemory() {
    // The memory is created on first need, and again when addTree has given the former one away.
    // mTreeMemoryInUse is a plain pointer to the same object under its real type; mTreeMemory is
    // the owner, so the two must be changed together.
    if (mTreeMemory.isNull()) {
        XMLTreeMemory* memory = Memory::checkedNew(new (mBuilderAllocator) XMLTreeMemory(mBuilderAllocator));
        mTreeMemory = SharedPtr<Memory::Allocator>(memory);
    }
    mTreeMemoryInUse = static_cast<XMLTreeMemory*>(mTreeMemory.get());
    return mTreeMemoryInUse;
}

// Called on the tree memory's own type, so that its inline alloc is taken directly.
void* XMLTreeBuilder::allocNode(unsigned int size) {
    void* block = treeMemory()->alloc(size);
    // Callers use the block without a check, so failure has to leave by exception. It is thrown as
    // a pointer, and a handler must catch it as one.
    if (block == nullptr) {
        throw new Memory::OutOfMemoryException("No Memory available");
    }
    return block;
}

// A copy in the tree's memory.
char const* XMLTreeBuilder::copyText(char const* text, std::size_t length) {
    if (length == UNKNOWN_LENGTH) {
        length = std::strlen(text);
    }
    // The terminator needs one byte more, and the sum must still fit an unsigned int: 0xFFFFFFFF +
    // 1 would become 0 in the cast.
    if (length >= 0xFFFFFFFFu) {
        throw new Memory::OutOfMemoryException("No Memory available");
    }
    char* copy = static_cast<char*>(allocNode(static_cast<unsigned int>(length + 1)));
    // The terminator is taken from the source, so text[length] must be readable and be 0 for the
    // copy to end there, also when the caller gave the length.
    std::memcpy(copy, text, length + 1);
    return copy;
}

XMLNodeElements* XMLTreeBuilder::makeElements(XMLNode* parent, char const* name) {
    // The node is constructed in place in the tree memory and is told its parent, but the caller
    // still has to add it to the parent's elements or make it the root.
    void* memory = allocNode(sizeof(XMLNodeElements));
    return new (memory) XMLNodeElements(parent, name, treeMemory());
}

XMLNodeText* XMLTreeBuilder::makeText(XMLNode* parent, char const* name, char const* text) {
    void* memory = allocNode(sizeof(XMLNodeText));
    return new (memory) XMLNodeText(parent, name, text, treeMemory());
}

// Runs the destructor of the node's real class; its memory returns with the tree.
void XMLTreeBuilder::destroyNode(XMLNode* node) {
    // An empty node is an XMLNodeElements whose type was changed after construction, so every type
    // but text takes the other branch.
    if (node->type == XMLNode::NODETYPE_TEXT) {
        static_cast<XMLNodeText*>(node)->~XMLNodeText();
    } else {
        static_cast<XMLNodeElements*>(node)->~XMLNodeElements();
    }
    treeMemory()->free(node);
}

XMLNodeElements* XMLTreeBuilder::noOpenElement(char const* operation) {
    // Where the assertion does not stop the program, the null answer makes the calling operation
    // return without touching the tree.
    VESK_ASSERT(!mNodeStack.empty(), operation << ": no open element, start a tree first");
    return nullptr;
}

// A new element under the open one (or the root when none is open) becomes the open one.
void XMLTreeBuilder::pushElements(char const* storedName) {
    // storedName goes into the node as it is and must live as long as the tree. enterSubTree
    // therefore passes it through keep first, and addNode hands over EMPTY_TEXT.
    XMLNodeElements* top = mNodeStack.empty() ? nullptr : mNodeStack.back();
    XMLNodeElements* node = makeElements(top, storedName);
    if (top != nullptr) {
        top->addElement(node);
    } else {
        mRoot = node;
    }
    mCurrentNode = node;
    mNodeStack.push_back(node);
}

void XMLTreeBuilder::enterSubTree(char const* name) {
    pushElements(keep(name));
}

bool XMLTreeBuilder::exitSubTree(char const* name) {
    XMLNodeElements* top = openElement("exitSubTree");
    // A null name closes whatever element is open; a name that differs from the open element's
    // closes nothing.
    if (top == nullptr || (name != nullptr && std::strcmp(name, top->name) != 0)) {
        return false;
    }
    // This runs before the root test so that the root, which is never popped, is prepared for
    // searching as well.
    top->initSearch();
    // The root stays open, and false is the answer even when its name matched. With root "a" and
    // child "b" open, exitSubTree("b") answers true and a following exitSubTree("a") false.
    if (top == mRoot) {
        return false;
    }
    mNodeStack.pop_back();
    return true;
}

void XMLTreeBuilder::addElemText(char const* name, char const* text) {
    XMLNodeElements* top = openElement("addElemText");
    if (top == nullptr) {
        return;
    }
    XMLNodeText* node = makeText(top, keep(name), keep(text));
    top->addElement(node);
    // The text node takes the attributes that follow, but is not pushed, so the next element
    // becomes its sibling.
    mCurrentNode = node;
}

void XMLTreeBuilder::addElemEmpty(char const* name) {
    XMLNodeElements* top = openElement("addElemEmpty");
    if (top == nullptr) {
        return;
    }
    XMLNodeElements* node = makeElements(top, keep(name));
    // The type is set after construction because makeElements serves both kinds of node. The node
    // is not opened and needs no exitSubTree.
    node->type = XMLNode::NODETYPE_EMPTY;
    top->addElement(node);
    mCurrentNode = node;
}

// The typed operations format into mNumberBuffer, which only a copy can leave.
bool XMLTreeBuilder::checkTyped() {
    VESK_ASSERT_COND(copyStrings, "copyStrings", "Used without copyStrings enabled !");
    return copyStrings;
}

// Only integer values come this way, since vsnprintf takes its decimal point from the locale;
// floating-point values go through the Text formatters. The compiler may not check the arguments,
// so each must have exactly the type that its format names.
void XMLTreeBuilder::addFormatted(TypedTarget target, char const* name, char const* format, ...) {
    if (!checkTyped()) {
        return;
    }
    std::va_list arguments;
    va_start(arguments, format);
    // A result longer than the buffer is cut, and the text is terminated in either case.
    std::vsnprintf(mNumberBuffer, sizeof(mNumberBuffer), format, arguments);
    va_end(arguments);
    if (target == TYPED_ELEMENT) {
        addElemText(name, mNumberBuffer);
    } else {
        addAttribText(name, mNumberBuffer);
    }
}

void XMLTreeBuilder::addElemBool(char const* name, bool value) {
    // The two literals would outlive the call without a copy, but the operation keeps the same
    // copyStrings rule as the other typed ones.
    if (checkTyped()) {
        addElemText(name, value ? "true" : "false");
    }
}

void XMLTreeBuilder::addElemInt32(char const* name, int value) {
    addFormatted(TYPED_ELEMENT, name, "%d", value);
}

void XMLTreeBuilder::addElemUInt32(char const* name, unsigned int value) {
    addFormatted(TYPED_ELEMENT, name, "%u", value);
}

void XMLTreeBuilder::addElemInt64(char const* name, int64_t value) {
    addFormatted(TYPED_ELEMENT, name, "%" PRId64, value);
}

void XMLTreeBuilder::addElemUInt64(char const* name, uint64_t value) {
    addFormatted(TYPED_ELEMENT, name, "%" PRIu64, value);
}

void XMLTreeBuilder::addElemFloat32(char const* name, float value) {
    addFloatList(name, &value, 1);
}

void XMLTreeBuilder::addElemFloat64(char const* name, double value) {
    if (checkTyped()) {
        // Six significant digits are kept, so 1234567.0 is stored as "1.23457e+06".
        Text::formatGeneral(mNumberBuffer, sizeof(mNumberBuffer), value);
        addElemText(name, mNumberBuffer);
    }
}

void XMLTreeBuilder::addFloatList(char const* name, float const* values, unsigned int count) {
    if (!checkTyped()) {
        return;
    }
    unsigned int used = 0;
    for (unsigned int i = 0; i < count; ++i) {
        // The slash overwrites the terminator of the number before it, and one byte is left for
        // the next terminator. For 1, 2.5 and -3, used runs 1, 2, 5, 6, 8 and the text is
        // "1/2.5/-3".
        if (i > 0 && used + 1 < sizeof(mNumberBuffer)) {
            mNumberBuffer[used++] = '/';
        }
        used += Text::formatGeneral(mNumberBuffer + used, sizeof(mNumberBuffer) - used, values[i]);
    }
    addElemText(name, mNumberBuffer);
}

void XMLTreeBuilder::addElemVec3f(char const* name, Math::Vec3<float> const& value) {
    // The order x, y, z with slashes between is the form that Text::toVec3f reads back.
    float const values[3] = {value.mX, value.mY, value.mZ};
    addFloatList(name, values, 3);
}

void XMLTreeBuilder::addElemVec3u32(char const* name, Math::Vec3<unsigned int> const& value) {
    addFormatted(TYPED_ELEMENT, name, "%u/%u/%u", value.mX, value.mY, value.mZ);
}

void XMLTreeBuilder::addElemVec3i32(char const* name, Math::Vec3<int> const& value) {
    addFormatted(TYPED_ELEMENT, name, "%d/%d/%d", value.mX, value.mY, value.mZ);
}

void XMLTreeBuilder::addElemVec2f(char const* name, Math::Vec2<float> const& value) {
    float const values[2] = {value.mX, value.mY};
    addFloatList(name, values, 2);
}

void XMLTreeBuilder::addElemVec2u32(char const* name, Math::Vec2<unsigned int> const& value) {
    addFormatted(TYPED_ELEMENT, name, "%u/%u", value.mX, value.mY);
}

void XMLTreeBuilder::addElemVec2i32(char const* name, Math::Vec2<int> const& value) {
    addFormatted(TYPED_ELEMENT, name, "%d/%d", value.mX, value.mY);
}

void XMLTreeBuilder::addAttribText(char const* name, char const* value) {
    addAttribText(name, UNKNOWN_LENGTH, value, UNKNOWN_LENGTH);
}

void XMLTreeBuilder::addAttribText(char const* name, std::size_t nameLength, char const* value,
                                   std::size_t valueLength) {
    VESK_ASSERT(mCurrentNode != nullptr, "addAttribText: no current node, start a tree first");
    if (mCurrentNode == nullptr) {
        return;
    }
    // The search receives no length, so name has to be terminated even when nameLength is given.
    XMLNode::AttributeMap::iterator place = mCurrentNode->findAttributePlace(name);
    if (mCurrentNode->isAttributeAt(place, name)) {
        // The entry keeps its name; only the value is new (a copied old value returns with
        // the tree's memory).
        place->second = keep(value, valueLength);
        return;
    }
    char const* storedValue = keep(value, valueLength);
    char const* storedName = keep(name, nameLength);
    // Inserting at the place found above keeps the attributes sorted by name, which that search
    // and addParsedAttributes rely on.
    mCurrentNode->attributes.insert(place, XMLNode::AttributeMap::value_type(storedName, storedValue));
}

void XMLTreeBuilder::addParsedAttributes(ParsedAttribute const* list, unsigned int count) {
    VESK_ASSERT(mCurrentNode != nullptr, "addParsedAttributes: no current node, start a tree first");
    if (mCurrentNode == nullptr || count == 0) {
        return;
    }
    XMLNode::AttributeMap& attributes = mCurrentNode->attributes;
    // Room for the whole list is made once, so that appending to a fresh node does not have to
    // grow the storage repeatedly.
    if (attributes.empty()) {
        attributes.reserve(count);
    }
    // For the names a, c, b, c the first two are appended, b is inserted between them, and the
    // second c replaces the value of the first.
    for (unsigned int i = 0; i < count; ++i) {
        ParsedAttribute const& attribute = list[i];
        // Names that come in ascending order (and the first one) go to the end; any other
        // takes the sorted-place search, which also finds a repeated name.
        if (!attributes.empty() && !XMLAttributeNameLess()(attributes.back().first, attribute.name)) {
            addAttribText(attribute.name, attribute.nameLength, attribute.value, attribute.valueLength);
            continue;
        }
        char const* storedValue = keep(attribute.value, attribute.valueLength);
        char const* storedName = keep(attribute.name, attribute.nameLength);
        attributes.emplace_back(storedName, storedValue);
    }
}

void XMLTreeBuilder::addAttribInt32(char const* name, int value) {
    addFormatted(TYPED_ATTRIBUTE, name, "%d", value);
}

void XMLTreeBuilder::addAttribUInt32(char const* name, unsigned int value) {
    addFormatted(TYPED_ATTRIBUTE, name, "%u", value);
}

void XMLTreeBuilder::addAttribBool(char const* name, bool value) {
    if (checkTyped()) {
        // Attributes store a digit where elements store a word; Text::attributeToBool reads both.
        addAttribText(name, value ? "1" : "0");
    }
}

void XMLTreeBuilder::addAttribFloat32(char const* name, float value) {
    if (checkTyped()) {
        // Attributes use six fixed decimals: 0.5 becomes "0.500000" here but "0.5" in
        // addElemFloat32.
        Text::formatFixed(mNumberBuffer, sizeof(mNumberBuffer), value);
        addAttribText(name, mNumberBuffer);
    }
}

void XMLTreeBuilder::addTree(XMLTreeBuilder* tree) {
    VESK_ASSERT_COND(tree != nullptr, "tree", "Tree cannot be a NULL pointer");
    if (tree == nullptr) {
        return;
    }
    bool sameAllocator = tree->mBuilderAllocator == mBuilderAllocator;
    VESK_ASSERT_COND(sameAllocator, "tree->mAllocator == mAllocator", "We cannot add a tree with a different allocator");
    VESK_ASSERT_COND(tree->copyStrings == copyStrings, "tree->copyStrings == copyStrings",
                     "We cannot add a tree with a different copyStrings flag");
    VESK_ASSERT(tree != this, "A tree cannot be added to itself");
    VESK_ASSERT(tree->mRoot != nullptr, "The tree to add has no root");
    // The assertions' conditions are tested again, so that a mismatch leaves both trees unchanged
    // where assertions do not stop the program.
    if (!sameAllocator || tree->copyStrings != copyStrings || tree == this || tree->mRoot == nullptr) {
        return;
    }
    XMLNodeElements* top = openElement("addTree");
    if (top == nullptr) {
        return;
    }
    // The grafted nodes keep using the other tree's memory: it now lives as long as ours.
    if (!treeMemory()->keepAlive(tree->mTreeMemory.get())) {
        throw new Memory::OutOfMemoryException("No Memory available");
    }
    // The other builder lets go only after keepAlive has succeeded; a failure throws before either
    // tree has changed. Without this release its next deleteXMLTree would free the nodes that now
    // hang in this tree.
    tree->mTreeMemory.reset();
    tree->mTreeMemoryInUse = nullptr;
    top->addElement(tree->mRoot);
    // Attributes added next go to the grafted root, while the open element stays the same and
    // takes further children.
    mCurrentNode = tree->mRoot;
    tree->mRoot = nullptr;
    tree->mCurrentNode = nullptr;
    tree->mNodeStack.clear();
}

void XMLTreeBuilder::addNode(int type) {
    if (type == XMLNode::NODETYPE_ELEMENTS) {
        // Only this type opens the new node, so later nodes go inside it until exitSubTree.
        pushElements(XMLNode::EMPTY_TEXT);
        return;
    }
    XMLNodeElements* top = openElement("addNode");
    if (top == nullptr) {
        return;
    }
    XMLNode* node;
    if (type == XMLNode::NODETYPE_TEXT) {
        node = makeText(top, XMLNode::EMPTY_TEXT, XMLNode::EMPTY_TEXT);
    } else {
        node = makeElements(top, XMLNode::EMPTY_TEXT);
        // Any type other than elements and text ends up here and is stored as an empty node.
        node->type = XMLNode::NODETYPE_EMPTY;
    }
    top->addElement(node);
    mCurrentNode = node;
}

void XMLTreeBuilder::removeLastNode() {
    XMLNodeElements* top = openElement("removeLastNode");
    if (top == nullptr) {
        return;
    }
    XMLNode* removed = top->removeLastElement();
    if (removed == nullptr) {
        return;
    }
    // The current node moves to the previous sibling, or to the open element when no child is
    // left. This comes before the destruction, so that mCurrentNode does not point to a destroyed
    // node.
    mCurrentNode = top->elements.empty() ? top : top->elements.back();
    destroyNode(removed);
}

}  // namespace XML
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

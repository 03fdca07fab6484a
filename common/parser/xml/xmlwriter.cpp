/*
 * Writes a node tree to a stream as tab-indented XML text. writeTree starts the recursive
 * writeNode at depth 0, and each node writes its own start tag, attributes, content and end tag
 * before its next sibling begins. The XML declaration comes solely from writeHeader, so a caller
 * who wants it must call that first.
 */
#include <vesk/common/parser/xml/xmlwriter.h>

#include <vesk/common/exceptions/argumentexception.h>
#include <vesk/common/io/stream.h>
#include <vesk/common/parser/xml/xmlnodeelements.h>

#include <cstring>

namespace VESK {
namespace Common {
namespace Parser {
namespace XML {

namespace {

char const HEADER[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n";

inline void put(IO::Stream* stream, char const* text, std::size_t length) {
    stream->write(text, length);
}

inline void put(IO::Stream* stream, char const* text) {
    stream->write(text, std::strlen(text));
}

}  // namespace

XMLWriter::XMLWriter() {
    std::memset(mIndent, '\t', sizeof(mIndent));
}

XMLWriter::~XMLWriter() {}

void XMLWriter::writeHeader(IO::Stream* stream) {
    // The size less one leaves out the terminating zero.
    put(stream, HEADER, sizeof(HEADER) - 1);
}

void XMLWriter::writeTree(IO::Stream* stream, XMLNode* node) {
    writeNode(stream, node, 0);
}

void XMLWriter::writeNode(IO::Stream* stream, XMLNode const* node, unsigned int depth) {
    if (node == nullptr) {
        // Thrown as a pointer, so a handler must catch a pointer type. For a null child, the start
        // tags of its ancestors are already in the stream.
        throw new Exceptions::ArgumentNullException("node", "NULL pointer node in the tree");
    }
    // mIndent holds tabs without a terminating zero, so the length must be given.
    put(stream, mIndent, depth);
    put(stream, "<", 1);
    put(stream, node->name);
    for (XMLNode::AttributeMap::const_iterator it = node->attributes.begin(); it != node->attributes.end(); ++it) {
        put(stream, " ", 1);
        put(stream, it->first);
        put(stream, "=\"", 2);
        put(stream, it->second);
        put(stream, "\"", 1);
    }
    if (node->type == XMLNode::NODETYPE_EMPTY) {
        put(stream, "/>", 2);
    } else {
        put(stream, ">", 1);
        if (node->type == XMLNode::NODETYPE_TEXT) {
            // No line break or indentation goes around the text, as it would become part of the
            // content.
            put(stream, node->text);
        } else {
            put(stream, "\n", 1);
            // Stops at MAX_INDENT so that the indent write stays within mIndent; deeper levels
            // share that indentation.
            unsigned int childDepth = depth < MAX_INDENT ? depth + 1 : depth;
            // Every type other than empty and text lands here and the cast is unchecked, so a new
            // node type needs its own branch.
            XMLNodeElements::ElementList const& children = static_cast<XMLNodeElements const*>(node)->elements;
            for (XMLNodeElements::ElementList::const_iterator it = children.begin(); it != children.end(); ++it) {
                writeNode(stream, *it, childDepth);
            }
            put(stream, mIndent, depth);
        }
        put(stream, "</", 2);
        put(stream, node->name);
        put(stream, ">", 1);
    }
    put(stream, "\n", 1);
}

}  // namespace XML
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

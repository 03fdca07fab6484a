#ifndef VESK_COMMON_PARSER_XML_XMLWRITER_H
#define VESK_COMMON_PARSER_XML_XMLWRITER_H

#include <vesk/common/api.h>

namespace VESK {
namespace Common {
namespace IO {
class Stream;
}
namespace Parser {
namespace XML {

class XMLNode;

/// Writes node trees to a stream as indented XML text: one element per line, indented with
/// one TAB per level (at most 1024), attributes in the tree's order (sorted by name). Text
/// elements go on one line with their text exactly as stored; an element without children
/// is written as its start tag, a line feed, its indentation and its end tag.
///
/// Nothing is escaped: a value holding '"' or a text holding '<' gives a file that reads
/// back differently or not at all, so callers keep such characters out of their trees.
///
/// Every piece goes straight to the stream's write; stream exceptions pass through and
/// leave a partly written stream. A writer keeps no state between trees. Made with plain
/// `new` (the run-time heap), deleted through its virtual destructor.
class VESKCOMMON_API XMLWriter {
public:
    static constexpr unsigned int MAX_INDENT = 1024;

    XMLWriter();
    virtual ~XMLWriter();

    /// Writes the 56-byte declaration line
    /// <?xml version="1.0" encoding="UTF-8" standalone="yes" ?> and a line feed.
    virtual void writeHeader(IO::Stream* stream);
    /// Writes `node` and everything below it, starting at depth 0. A null node throws
    /// Exceptions::ArgumentNullException ("node").
    virtual void writeTree(IO::Stream* stream, XMLNode* node);

private:
    void writeNode(IO::Stream* stream, XMLNode const* node, unsigned int depth);

    char mIndent[MAX_INDENT + 1];  ///< TAB bytes; depth d is indented with the first d
};

}  // namespace XML
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

#endif

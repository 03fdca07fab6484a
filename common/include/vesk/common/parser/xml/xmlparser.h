#ifndef VESK_COMMON_PARSER_XML_XMLPARSER_H
#define VESK_COMMON_PARSER_XML_XMLPARSER_H

#include <vesk/common/api.h>
#include <vesk/common/container/list.h>
#include <vesk/common/container/vector.h>
#include <vesk/common/memory/memorymanaged.h>
#include <vesk/common/memory/sharedptr.h>
#include <vesk/common/parser/xml/xmlnodeelements.h>
#include <vesk/common/parser/xml/xmlparserexception.h>
#include <vesk/common/utility/basicstring.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace IO {
class FileSystem;
class Stream;
}
namespace Parser {
namespace XML {

class XMLTreeBuilder;

/// Reads the kit's XML documents (FSM sets, the movement configuration, formulas, the
/// debugger's breakpoint conditions) into node trees.
///
/// A small non-validating reader: elements, attributes in double quotes, text content,
/// comments and processing instructions. The root must be an element with child elements
/// (or none); an element holds either text or child elements, never both; anything after
/// the root element's end tag is ignored. Document type declarations and CDATA sections
/// are refused. No character or entity reference is decoded: callers that need decoded text
/// pass it through convertSpecialCharacters. Elements may nest at most MAX_ELEMENT_DEPTH
/// levels.
///
/// The document is taken into one buffer, and names, values and texts are cut out of it in
/// place by writing zero bytes behind them; the returned tree points into that buffer
/// unless copyStrings asks for copies. A tree belongs to the parser and stays valid until
/// the next parse call or the parser's destruction.
///
/// Every syntax error is thrown as an XMLParserException (a pointer, to be deleted by the
/// handler) with the line and column of the error: lines count from 1 by the line feeds the
/// parser passed between tags; on the first line the column is the byte offset from the
/// start of the document, on later lines the byte after the line feed is column 1.
///
/// One thread at a time; separate parsers may run in parallel.
class VESKCOMMON_API XMLParser : public Memory::MemoryManaged {
public:
    /// Deepest element nesting accepted, so that a hostile document cannot exhaust the
    /// reading thread's stack.
    static constexpr unsigned int MAX_ELEMENT_DEPTH = 1000;

    /// Made with `new (allocator)`: the buffer, the trees and the include parsers all come
    /// from that allocator (from the library's temporary allocator for a parser that was
    /// not made with `new`).
    XMLParser();
    ~XMLParser() override;

    XMLParser(XMLParser const&) = delete;
    XMLParser& operator=(XMLParser const&) = delete;

    /// Reads `stream` from its current position to its end and parses it. Throws
    /// Exceptions::ArgumentNullException for a null stream or one of 4294967295 bytes or
    /// more, IO::IOException when the stream delivers fewer bytes than its length (as when
    /// its position is not at its start), XMLParserException for a syntax error.
    XMLNodeElements* parseStream(IO::Stream* stream);

    /// Opens `fileName` read-only through `fSystem` (its exceptions, such as
    /// IO::FileNotFoundException, pass through) and parses it as parseStream does. Only here
    /// are includes resolved: an element <xi:include href="name"/> (with no parse attribute
    /// or parse="xml") is replaced by the root element of the file `name`, opened through
    /// `fSystem` as given (relative names against the working directory, not the including
    /// file). An include without href, with another parse value, or of a file that is being
    /// read already (an include cycle) throws XMLParserException. A null `fSystem` throws
    /// Exceptions::ArgumentNullException ("fSystem").
    XMLNodeElements* parseFile(BasicString<char> const& fileName, IO::FileSystem* fSystem);

    /// Parses `length` bytes of `buffer`, which is changed in place (zero bytes are written
    /// behind names, values and texts) and stays the caller's. With `copyStrings` the tree
    /// holds copies of all its strings and the buffer may go after the call; without it the
    /// tree points into the buffer. Returns the root element.
    XMLNodeElements* parseBuffer(char* buffer, unsigned int length, bool copyStrings);

    /// The line and column of the last error position; returns an empty text.
    char* getError(unsigned int& line, unsigned int& column);

    /// Decodes, in place, "&amp;", "&lt;", "&gt;", "&quot;" and "&apos;" (each over the
    /// whole text, in this order, so "&amp;lt;" becomes '<'), then decimal references
    /// "&#NN;", each to one byte holding the number's low eight bits.
    static void convertSpecialCharacters(BasicString<char>& text);

private:
    enum ItemKind {
        ITEM_INVALID = -4,
        ITEM_ENDTAG = -3,
        ITEM_PROCESSING = -2,
        ITEM_COMMENT = -1,
        ITEM_EMPTY = 0,
        ITEM_TEXT = 1,
        ITEM_ELEMENTS = 2,
        ITEM_INCLUDE = 3
    };
    struct Item {
        int kind;
        char* start;  ///< the item's '<'
        char* end;    ///< after a comment or processing instruction
    };

    void beginParse();
    void releaseBuffer();
    XMLNodeElements* parseDocument(char* buffer, unsigned int length, bool copyStrings);

    [[noreturn]] void fail(BasicString<char> const& message);
    [[noreturn]] void failAt(char const* position, BasicString<char> const& message);
    void setErrorPos(char const* position) { mErrorPos = static_cast<uint64_t>(position - mBuffer); }
    void recordLineFeed(char const* position);

    void skipBlanks(char*& pos);
    bool expectChar(char*& pos, char c);
    void readName(char*& pos);
    Item readItemKind(char* pos);
    char* readStartTag(char*& pos);
    void readAttributes(char*& pos);
    void readEndTag(char*& pos, char const* name);
    void readElement(char*& pos, unsigned int depth);
    void readTextElement(char*& pos);
    void readInclude(char*& pos, unsigned int depth);

    SharedPtr<Memory::Allocator> mParserAllocator;
    char* mBuffer;
    char* mEnd;  ///< mBuffer + mBufferLength
    unsigned int mBufferLength;
    bool mOwnsBuffer;
    XMLTreeBuilder* mTreeBuilder;
    /// Positions of the line feeds passed between tags, in the order met; a position may
    /// occur more than once (look-ahead reads some stretches twice). Sorted only for an error.
    Container::Vector<uint32_t> mLineStarts;
    uint64_t mErrorPos;
    char mErrorText[128];
    IO::FileSystem* mFileSystem;  ///< set only while parseFile runs
    BasicString<char> mFilePath;   ///< full path of the file parseFile reads
    XMLParser* mIncludingParser;   ///< the parser whose include this one reads, while it does
    unsigned int mDepthBase;       ///< nesting depth of the include element this parser reads
    /// The parsers of included files: the grafted nodes point into their buffers.
    Container::List<SharedPtr<XMLParser>> mIncludeParsers;
};

}  // namespace XML
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

#endif

#ifndef VESK_COMMON_PARSER_XML_XMLPARSER_H
#define VESK_COMMON_PARSER_XML_XMLPARSER_H

#include <vesk/common/api.h>
#include <vesk/common/container/list.h>
#include <vesk/common/container/vector.h>
#include <vesk/common/library.h>
#include <vesk/common/memory/memorymanaged.h>
#include <vesk/common/memory/sharedptr.h>
#include <vesk/common/parser/xml/xmlnodeelements.h>
#include <vesk/common/parser/xml/xmlparserexception.h>
#include <vesk/common/parser/xml/xmltreebuilder.h>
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

/// Reads the kit's XML documents (FSM sets, the movement configuration, formulas, the
/// debugger's breakpoint conditions) into node trees.
///
/// A small non-validating reader: elements, attributes in double quotes, text content,
/// comments and processing instructions. The root must be an element with child elements
/// (or none); an element holds either text or child elements, never both; anything after
/// the root element's end tag is ignored. Document type declarations and CDATA sections
/// are refused. No character or entity reference is decoded: callers that need decoded text
/// pass it through convertSpecialCharacters. Elements may nest at most MAX_ELEMENT_DEPTH
/// levels, counted through included files, and includes at most MAX_INCLUDE_DEPTH files, so
/// that reading fits the stack of a pool worker (ThreadPool::WORKER_STACK_SIZE).
///
/// Budgets bound what one parse of the host's may take in, its includes counted with it: at
/// most getIncludeBudget() included files (DEFAULT_INCLUDE_BUDGET) and getTextBudget() bytes
/// of document text in all (DEFAULT_TEXT_BUDGET); a document larger than what is left is
/// refused before its buffer is allocated. Exceeding one fails the parse with an
/// XMLParserException that names it.
///
/// The document is taken into one buffer, and names, values and texts are cut out of it in
/// place by writing zero bytes behind them; the returned tree points into that buffer
/// unless copyStrings asks for copies. A tree belongs to the parser and stays valid until
/// the next parse call or the parser's destruction, which may come after the library's last
/// close (the parser holds veskcommon: CommonLibraryHold).
///
/// Every syntax error is thrown as an XMLParserException (a pointer, to be deleted by the
/// handler) with the line and column of the error: lines count from 1 by every line feed
/// before the error, wherever it stands (between tags, in texts, comments, attribute values
/// and processing instructions, before the first tag); on the first line the column is the
/// byte offset from the start of the document, on later lines the byte after the line feed
/// is column 1.
///
/// One thread at a time; separate parsers may run in parallel.
class VESKCOMMON_API XMLParser : public Memory::MemoryManaged {
public:
    /// Deepest element nesting accepted, so that a hostile document cannot exhaust the
    /// reading thread's stack.
    static constexpr unsigned int MAX_ELEMENT_DEPTH = 1000;
    /// Deepest nesting of included files (a file that includes one that includes ...): one
    /// include level takes about ten element levels of stack.
    static constexpr unsigned int MAX_INCLUDE_DEPTH = 16;
    /// Files one parse may include, all levels together; far beyond any real configuration,
    /// it stops a few small files that include each other many times from multiplying.
    static constexpr unsigned int DEFAULT_INCLUDE_BUDGET = 1024;
    /// Bytes of text (the document and all its includes) one parse may read: 256 MiB.
    static constexpr uint64_t DEFAULT_TEXT_BUDGET = uint64_t(256) * 1024 * 1024;

    /// Made with `new (allocator)`: the buffer, the trees and the include parsers all come
    /// from that allocator (from the library's temporary allocator for a parser that was
    /// not made with `new`).
    XMLParser();
    ~XMLParser() override;

    XMLParser(XMLParser const&) = delete;
    XMLParser& operator=(XMLParser const&) = delete;

    /// Sets the budgets of the next parses (see the class comment): `includedFiles` files and
    /// `textBytes` bytes of text per parse. 0 refuses every include, or every stream.
    void setIncludeBudget(unsigned int includedFiles) { mIncludeBudget = includedFiles; }
    void setTextBudget(uint64_t textBytes) { mTextBudget = textBytes; }
    unsigned int getIncludeBudget() const { return mIncludeBudget; }
    uint64_t getTextBudget() const { return mTextBudget; }

    /// Reads `stream` from its current position to its end and parses it. Throws
    /// Exceptions::ArgumentNullException for a null stream or one of 4294967295 bytes or
    /// more, IO::IOException when the stream delivers fewer bytes than its length (as when
    /// its position is not at its start), XMLParserException for a syntax error or a stream
    /// longer than the text budget ("XMLParser: the document and its includes exceed the
    /// text budget of <n> bytes", line 1, column 0).
    XMLNodeElements* parseStream(IO::Stream* stream);

    /// Opens `fileName` read-only through `fSystem` (its exceptions, such as
    /// IO::FileNotFoundException, pass through) and parses it as parseStream does. Only here
    /// are includes resolved: an element <xi:include href="name"/> (with no parse attribute
    /// or parse="xml") is replaced by the root element of the file `name`, opened through
    /// `fSystem` as given (relative names against the working directory, not the including
    /// file). An include without href, with another parse value, of a file that is being
    /// read already (an include cycle), nested deeper than MAX_INCLUDE_DEPTH ("XMLParser:
    /// xi:include of '<href>' is nested deeper than 16 files") or beyond a budget throws
    /// XMLParserException at the include element. Files are read only when they are regular
    /// files (a FIFO is refused as not found). A null `fSystem` throws
    /// Exceptions::ArgumentNullException ("fSystem").
    XMLNodeElements* parseFile(BasicString<char> const& fileName, IO::FileSystem* fSystem);

    /// Parses `length` bytes of `buffer`, which is changed in place (zero bytes are written
    /// behind names, values and texts) and stays the caller's. With `copyStrings` the tree
    /// holds copies of all its strings and the buffer may go after the call; without it the
    /// tree points into the buffer. Returns the root element.
    XMLNodeElements* parseBuffer(char* buffer, unsigned int length, bool copyStrings);

    /// The line and column of the error the last parse threw (`line` and `column`, out); line 1
    /// and column 0 before any parse and after a parse that threw none. Returns an empty text.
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
    /// Sets mErrorLine and mErrorColumn from mErrorPos, counting the line feeds before it.
    void locateError();
    /// Writes the zero byte that ends a name at `nameEnd`, noting a line feed it replaces.
    inline void cutAt(char* nameEnd);
    // The errors of the scans below, out of their way so that the scans stay small.
    [[noreturn]] __attribute__((noinline, cold)) void failEndOfBuffer();
    [[noreturn]] __attribute__((noinline, cold)) void failEndOfBufferInName();
    [[noreturn]] __attribute__((noinline, cold)) void failFirstNameChar(char const* position);

    /// Inline in the parser's source: the scans run once per blank run and name.
    __attribute__((always_inline)) inline void skipBlanks(char*& pos);
    bool expectChar(char*& pos, char c);
    inline void readName(char*& pos);
    __attribute__((always_inline)) inline Item readItemKind(char* pos);
    /// Reads the start tag at `open` (its '<') without changing anything: true with mTag
    /// filled when it is well-formed, holds no '>' inside a value (so the look-ahead's first
    /// '>' is its own) and has at most ATTRIBUTE_BATCH attributes. Any other tag answers
    /// false; the look-ahead and readStartTag then read it step by step and report what is
    /// wrong.
    __attribute__((noinline)) bool scanStartTag(char* open);
    /// Takes the tag that scanStartTag read into the tree, as readStartTagStepwise would have.
    inline void commitStartTag(char*& pos);
    /// The start and end tags are read out of line, so that readElement's frame, which
    /// stands once per nesting level, does not take in theirs.
    /// The tag the look-ahead read is taken at once; any other is read step by step.
    inline char* readStartTag(char*& pos);
    __attribute__((noinline)) char* readStartTagStepwise(char*& pos);
    void readAttributes(char*& pos);
    /// Attributes of one tag collected before they go to the builder (more are handed on in
    /// further batches).
    static constexpr unsigned int ATTRIBUTE_BATCH = 16;
    inline void readEndTag(char*& pos, char const* name);
    __attribute__((noinline)) void readEndTagStepwise(char*& pos, char const* name);
    void readElement(char*& pos, unsigned int depth);
    /// Reads the items of an element's content up to the next child element (true, `pos` at
    /// its start) or the end tag (false). Kept out of readElement, whose frame stands on the
    /// stack once per nesting level.
    __attribute__((noinline)) bool readContentUpToElement(char*& pos, unsigned int depth);
    [[noreturn]] __attribute__((noinline, cold)) void failNestedTooDeep(char const* position);
    void readTextElement(char*& pos);
    void readInclude(char*& pos, unsigned int depth);
    /// Reads the include element and answers its href (pointing into the tree).
    __attribute__((noinline)) char const* readIncludeElement(char*& pos);
    /// Refuses an include of a file being read already, nested too deep or beyond the
    /// budget of included files; otherwise counts it.
    __attribute__((noinline)) void checkIncludeAllowed(BasicString<char> const& fileName);
    /// The parser whose parse the host called, at the top of the include chain.
    XMLParser* topLevelParser();
    /// Charges `length` bytes of text to the top-level parser's budget, or fails the parse.
    void spendText(uint64_t length);

    CommonLibraryHold mLibraryHold;  ///< first, so released last: the tree's texts need the library
    SharedPtr<Memory::Allocator> mParserAllocator;
    char* mBuffer;
    char* mEnd;  ///< mBuffer + mBufferLength
    unsigned int mBufferLength;
    bool mOwnsBuffer;
    XMLTreeBuilder* mTreeBuilder;
    /// Positions of the line feeds that a zero byte ending a name replaced, in rising order;
    /// every other line feed is still in the buffer when an error counts them.
    Container::Vector<uint32_t> mHiddenLineFeeds;
    /// The blanks that the look-ahead of a start tag skipped after its '>': from the byte
    /// after it to the first other byte. The item read next usually starts there and need
    /// not walk them again. Both null when there is nothing to reuse.
    char* mSkippedFrom;
    char* mSkippedTo;
    /// The start tag the look-ahead read in full, handed to the tree when the parse gets to it.
    struct ScannedTag {
        char* open;      ///< its '<'; null when no tag is waiting
        char* nameEnd;   ///< the byte after the element name
        char* close;     ///< its final '>'
        char* errorPos;  ///< where reading it step by step leaves the error position
        unsigned int attributeCount;
        XMLTreeBuilder::ParsedAttribute attributes[ATTRIBUTE_BATCH];
    };
    ScannedTag mTag;
    uint64_t mErrorPos;
    unsigned int mErrorLine;    ///< of the error the last parse threw
    unsigned int mErrorColumn;
    char mErrorText[128];
    IO::FileSystem* mFileSystem;  ///< set only while parseFile runs
    BasicString<char> mFilePath;   ///< full path of the file parseFile reads
    XMLParser* mIncludingParser;   ///< the parser whose include this one reads, while it does
    unsigned int mDepthBase;       ///< nesting depth of the include element this parser reads
    unsigned int mIncludeDepth;    ///< includes between the top-level document and this one
    unsigned int mIncludeBudget;   ///< of a top-level parser: files one parse may include
    uint64_t mTextBudget;          ///< of a top-level parser: bytes one parse may read
    unsigned int mIncludedFiles;   ///< of a top-level parser: files included so far in this parse
    uint64_t mTextBytes;           ///< of a top-level parser: bytes read so far in this parse
    /// The parsers of included files: the grafted nodes point into their buffers.
    Container::List<SharedPtr<XMLParser>> mIncludeParsers;
};

}  // namespace XML
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

#endif

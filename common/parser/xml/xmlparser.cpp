#include <vesk/common/parser/xml/xmlparser.h>

#include <vesk/common/exceptions/argumentexception.h>
#include <vesk/common/io/filesystem.h>
#include <vesk/common/io/ioexception.h>
#include <vesk/common/io/stream.h>
#include <vesk/common/memory/checkednew.h>
#include <vesk/common/parser/xml/xmltreebuilder.h>

#include "parser/xml/xmltext.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace VESK {
namespace Common {
namespace Parser {
namespace XML {

namespace {

typedef BasicString<char> String;

constexpr char FIRST_NAME_CHARS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_";
char const END_OF_BUFFER[] = "XMLParser: End of buffer reached.";
char const END_OF_BUFFER_IN_NAME[] = "XMLParser: Reached end of buffer during name read";

// VALUE: every byte but the two that end a quick read of an attribute value, its closing
// quote and a '>' that the look-ahead would have taken for the end of the tag.
enum CharClass : unsigned char { BLANK = 1, FIRST_NAME = 2, NAME = 4, VALUE = 8 };

// The zero byte is a blank and a name character: the parser writes zero bytes behind the
// names it cuts out and may read across them again.
struct CharClasses {
    unsigned char bits[256];
    constexpr CharClasses() : bits() {
        for (char const* c = " \t\n\r"; *c != 0; ++c) {
            bits[static_cast<unsigned char>(*c)] |= BLANK;
        }
        bits[0] |= BLANK | NAME;
        for (char const* c = FIRST_NAME_CHARS; *c != 0; ++c) {
            bits[static_cast<unsigned char>(*c)] |= FIRST_NAME | NAME;
        }
        for (char const* c = "0123456789.,-:"; *c != 0; ++c) {
            bits[static_cast<unsigned char>(*c)] |= NAME;
        }
        for (int c = 0; c < 256; ++c) {
            if (c != '"' && c != '>') {
                bits[c] |= VALUE;
            }
        }
    }
};
constexpr CharClasses CHAR_CLASSES;

inline bool isBlank(char c) {
    return (CHAR_CLASSES.bits[static_cast<unsigned char>(c)] & BLANK) != 0;
}
inline bool isFirstNameChar(char c) {
    return (CHAR_CLASSES.bits[static_cast<unsigned char>(c)] & FIRST_NAME) != 0;
}
inline bool isNameChar(char c) {
    return (CHAR_CLASSES.bits[static_cast<unsigned char>(c)] & NAME) != 0;
}
// The first byte at or after `p` that is not of class `bits`, or `end`. Four bytes per bound
// check: names and values are mostly a few bytes long.
inline char* skipClass(char* p, char const* end, unsigned char bits) {
    unsigned char const* classes = CHAR_CLASSES.bits;
    while (end - p >= 4) {
        if ((classes[static_cast<unsigned char>(p[0])] & bits) == 0) {
            return p;
        }
        if ((classes[static_cast<unsigned char>(p[1])] & bits) == 0) {
            return p + 1;
        }
        if ((classes[static_cast<unsigned char>(p[2])] & bits) == 0) {
            return p + 2;
        }
        if ((classes[static_cast<unsigned char>(p[3])] & bits) == 0) {
            return p + 3;
        }
        p += 4;
    }
    while (p < end && (classes[static_cast<unsigned char>(*p)] & bits) != 0) {
        ++p;
    }
    return p;
}

// A message quoting the offending byte.
String withByte(char const* before, char byte, char const* after) {
    return String(before) + String(byte) + String(after);
}

inline char* find(char* from, char* end, char c) {
    return from < end ? static_cast<char*>(std::memchr(from, c, static_cast<std::size_t>(end - from))) : nullptr;
}

// The position after the first occurrence of `pattern` at or after `from`; null when the
// end comes first.
char* findEndOf(char* from, char* end, char const* pattern, std::size_t length) {
    for (char* hit = find(from, end, pattern[0]); hit != nullptr; hit = find(hit + 1, end, pattern[0])) {
        if (static_cast<std::size_t>(end - hit) < length) {
            return nullptr;
        }
        if (std::memcmp(hit, pattern, length) == 0) {
            return hit + length;
        }
    }
    return nullptr;
}

enum EndNameMatch { END_NAME_EQUAL, END_NAME_DIFFERENT };

// Compares an end tag's name at `closing` with the open element's `open` (up to its first zero
// byte), eight bytes at a time while eight bytes of the buffer are left. EQUAL: the names are
// equal and a '>' follows, `closing` then points at it. The open name lies in the same buffer
// before the end tag, so whatever is loaded of it ends before the bytes loaded of the end tag.
inline EndNameMatch compareEndName(char const* open, char*& closing, char const* end) {
    constexpr uint64_t ONES = 0x0101010101010101u;
    constexpr uint64_t HIGHS = 0x8080808080808080u;
    for (std::size_t offset = 0; end - closing >= static_cast<std::ptrdiff_t>(offset + 8); offset += 8) {
        uint64_t openBytes;
        uint64_t closingBytes;
        std::memcpy(&openBytes, open + offset, sizeof(openBytes));
        std::memcpy(&closingBytes, closing + offset, sizeof(closingBytes));
        uint64_t zeros = (openBytes - ONES) & ~openBytes & HIGHS;
        if (zeros == 0) {
            if (openBytes != closingBytes) {
                return END_NAME_DIFFERENT;
            }
            continue;
        }
        // The lowest flagged byte is the first zero byte (x86-64 loads bytes in memory order).
        unsigned int length = static_cast<unsigned int>(__builtin_ctzll(zeros)) / 8;
        uint64_t mask = length == 0 ? 0 : ~uint64_t(0) >> (64 - 8 * length);
        if (((openBytes ^ closingBytes) & mask) != 0 || closing[offset + length] != '>') {
            return END_NAME_DIFFERENT;
        }
        closing += offset + length;
        return END_NAME_EQUAL;
    }
    // Near the end of the buffer: byte by byte.
    char const* a = open;
    char const* b = closing;
    while (*a != 0 && b < end && *a == *b) {
        ++a;
        ++b;
    }
    if (*a != 0 || b == end || *b != '>') {
        return END_NAME_DIFFERENT;
    }
    closing += b - closing;
    return END_NAME_EQUAL;
}

}  // namespace

XMLParser::XMLParser()
    : mParserAllocator(getAllocatorOrTemp()),
      mBuffer(nullptr),
      mEnd(nullptr),
      mBufferLength(0),
      mOwnsBuffer(false),
      mTreeBuilder(nullptr),
      mHiddenLineFeeds(mParserAllocator),
      mSkippedFrom(nullptr),
      mSkippedTo(nullptr),
      mTag(),
      mErrorPos(0),
      mErrorLine(1),
      mErrorColumn(0),
      mFileSystem(nullptr),
      mIncludingParser(nullptr),
      mDepthBase(0),
      mIncludeDepth(0),
      mIncludeBudget(DEFAULT_INCLUDE_BUDGET),
      mTextBudget(DEFAULT_TEXT_BUDGET),
      mIncludedFiles(0),
      mTextBytes(0),
      mIncludeParsers(mParserAllocator) {
    mErrorText[0] = 0;
    mTreeBuilder = Memory::checkedNew(new (mParserAllocator) XMLTreeBuilder());
}

XMLParser::~XMLParser() {
    delete mTreeBuilder;
    releaseBuffer();
}

void XMLParser::releaseBuffer() {
    if (mOwnsBuffer && mBuffer != nullptr) {
        mParserAllocator->free(mBuffer);
    }
    mBuffer = mEnd = nullptr;
    mBufferLength = 0;
    mOwnsBuffer = false;
}

// The previous document goes with the next parse: its tree, the parsers of its includes
// and the buffer they point into. A parse of the host's starts the budgets afresh; the
// parse of an include spends its top-level parser's.
void XMLParser::beginParse() {
    mTreeBuilder->deleteXMLTree();
    mIncludeParsers.clear();
    releaseBuffer();
    mHiddenLineFeeds.clear();
    mSkippedFrom = mSkippedTo = nullptr;  // a next buffer may lie at the same address
    mTag.open = nullptr;
    mErrorPos = 0;
    mErrorLine = 1;
    mErrorColumn = 0;
    if (mIncludingParser == nullptr) {
        mIncludedFiles = 0;
        mTextBytes = 0;
    }
}

XMLParser* XMLParser::topLevelParser() {
    XMLParser* top = this;
    while (top->mIncludingParser != nullptr) {
        top = top->mIncludingParser;
    }
    return top;
}

void XMLParser::spendText(uint64_t length) {
    XMLParser* top = topLevelParser();
    if (length > top->mTextBudget - top->mTextBytes) {
        // An include is refused at the include element, as its other errors are.
        XMLParser* reporter = mIncludingParser != nullptr ? mIncludingParser : this;
        reporter->fail("XMLParser: the document and its includes exceed the text budget of " +
                       String(top->mTextBudget) + " bytes");
    }
    top->mTextBytes += length;
}

XMLNodeElements* XMLParser::parseStream(IO::Stream* stream) {
    if (stream == nullptr) {
        throw new Exceptions::ArgumentNullException("stream", "XMLParser: Stream is a null pointer");
    }
    beginParse();
    uint64_t length = stream->getLength();
    if (length >= 0xFFFFFFFFu) {
        throw new Exceptions::ArgumentNullException("stream", "XMLParser: Stream too long");
    }
    spendText(length);  // before the buffer is allocated
    unsigned int size = static_cast<unsigned int>(length) + 1;
    char* buffer = static_cast<char*>(Memory::checkedAlloc(mParserAllocator, size));
    mBuffer = buffer;
    mBufferLength = size;
    mOwnsBuffer = true;
    if (stream->read(buffer, length) != length) {
        throw new IO::IOException("XMLParser: Cannot read complete file from stream");
    }
    buffer[length] = 0;
    return parseDocument(buffer, size, false);
}

XMLNodeElements* XMLParser::parseFile(String const& fileName, IO::FileSystem* fSystem) {
    if (fSystem == nullptr) {
        throw new Exceptions::ArgumentNullException("fSystem",
                                                    "XMLParser: FileSystem cannot be a NULL pointer in parseFile");
    }
    IO::FileSystem::FileStreamPtr stream =
        fSystem->createFileStream(fileName, IO::FileStream::FACCESS_READ, IO::FileStream::FMODE_OPEN);
    mFileSystem = fSystem;
    try {
        mFilePath = fSystem->getFullPath(fileName);
        XMLNodeElements* root = parseStream(stream.get());
        mFileSystem = nullptr;
        mFilePath = String();
        return root;
    } catch (...) {
        mFileSystem = nullptr;
        mFilePath = String();
        throw;
    }
}

XMLNodeElements* XMLParser::parseBuffer(char* buffer, unsigned int length, bool copyStrings) {
    beginParse();
    return parseDocument(buffer, buffer != nullptr ? length : 0, copyStrings);
}

XMLNodeElements* XMLParser::parseDocument(char* buffer, unsigned int length, bool copyStrings) {
    mBuffer = buffer;
    mBufferLength = length;
    mEnd = buffer + length;
    // Whatever precedes the first '<' (a byte-order mark, any text) is not looked at.
    char* pos = find(buffer, mEnd, '<');
    if (pos == nullptr) {
        pos = mEnd;
    }
    for (;;) {
        Item item = readItemKind(pos);
        switch (item.kind) {
            case ITEM_COMMENT:
            case ITEM_PROCESSING:
                pos = item.end;
                break;
            case ITEM_ELEMENTS:
                mTreeBuilder->startXMLTree(copyStrings);
                pos = item.start;
                if (copyStrings) {
                    mTreeBuilder->shareDocument(pos, mEnd);
                }
                readElement(pos, mDepthBase + 1);
                return mTreeBuilder->getRoot();  // anything after the root is not read
            case ITEM_EMPTY:
            case ITEM_TEXT:
            case ITEM_INCLUDE:
                fail("XMLParser: First tag must be a root node");
            default:
                fail("XMLParser: Invalid XML format. Found nodetype : " + String(item.kind));
        }
    }
}

char* XMLParser::getError(unsigned int& line, unsigned int& column) {
    line = mErrorLine;
    column = mErrorColumn;
    return mErrorText;
}

// Line feeds are counted only here, when an error needs them, so that reading never pays
// for them: every one up to the error position, in texts, comments and values as well as
// between tags. The buffer still holds them all but those a zero byte behind a name
// replaced, which were noted when the zero byte was written.
void XMLParser::locateError() {
    uint64_t const through = std::min<uint64_t>(mErrorPos + 1, mBufferLength);  // a line feed at the position counts
    char const* const buffer = mBuffer;
    uint64_t lineFeeds = 0;
    uint64_t lastLineFeed = 0;  // the column's origin on the first line as well
    if (buffer != nullptr) {
        lineFeeds = static_cast<uint64_t>(std::count(buffer, buffer + through, '\n'));
        if (lineFeeds > 0) {
            char const* last = static_cast<char const*>(::memrchr(buffer, '\n', static_cast<std::size_t>(through)));
            lastLineFeed = static_cast<uint64_t>(last - buffer);
        }
    }
    for (uint32_t hidden : mHiddenLineFeeds) {
        if (hidden <= mErrorPos) {
            ++lineFeeds;
            lastLineFeed = std::max<uint64_t>(lastLineFeed, hidden);
        }
    }
    mErrorLine = static_cast<unsigned int>(std::min<uint64_t>(1 + lineFeeds, 0xFFFFFFFFu));
    mErrorColumn = static_cast<unsigned int>(mErrorPos - lastLineFeed);
}

void XMLParser::fail(String const& message) {
    locateError();
    throw new XMLParserException(message, mErrorLine, mErrorColumn);
}

void XMLParser::failAt(char const* position, String const& message) {
    setErrorPos(position);
    fail(message);
}

void XMLParser::failEndOfBuffer() {
    fail(END_OF_BUFFER);
}

void XMLParser::failEndOfBufferInName() {
    fail(END_OF_BUFFER_IN_NAME);
}

void XMLParser::failFirstNameChar(char const* position) {
    failAt(position, withByte("name has invalid first char '", *position, "' , must be in '") + FIRST_NAME_CHARS + "'");
}

inline void XMLParser::cutAt(char* nameEnd) {
    if (*nameEnd == '\n') {
        mHiddenLineFeeds.push_back(static_cast<uint32_t>(nameEnd - mBuffer));
    }
    *nameEnd = 0;
}

inline void XMLParser::skipBlanks(char*& pos) {
    char* p = pos;
    char* const end = mEnd;
    while (p < end && isBlank(*p)) {
        ++p;
    }
    pos = p;
    if (p == end) {
        failEndOfBuffer();
    }
}

bool XMLParser::expectChar(char*& pos, char c) {
    if (pos == mEnd) {
        failEndOfBuffer();
    }
    if (*pos != c) {
        return false;
    }
    ++pos;
    return true;
}

inline void XMLParser::readName(char*& pos) {
    if (pos == mEnd) {
        failEndOfBufferInName();
    }
    if (!isFirstNameChar(*pos)) {
        failFirstNameChar(pos);
    }
    char* p = pos + 1;
    while (p < mEnd && isNameChar(*p)) {
        ++p;
    }
    pos = p;
    if (p == mEnd) {
        failEndOfBufferInName();
    }
}

// Looks ahead at the item at `pos` without changing the tree: what it is, where it starts
// and, for comments and processing instructions, where it ends.
inline XMLParser::Item XMLParser::readItemKind(char* pos) {
    if (pos == mSkippedFrom) {
        pos = mSkippedTo;  // walked by the previous look-ahead
    }
    skipBlanks(pos);
    setErrorPos(pos);
    Item item = {ITEM_INVALID, pos, nullptr};
    if (*pos != '<') {
        return item;
    }
    char* p = pos + 1;
    if (p == mEnd) {
        setErrorPos(mEnd);
        return item;
    }
    if (*p == '?') {
        item.end = findEndOf(p + 1, mEnd, "?>", 2);
        if (item.end == nullptr) {
            setErrorPos(mEnd);
            return item;
        }
        item.kind = ITEM_PROCESSING;
        return item;
    }
    if (*p == '!') {
        for (int dash = 0; dash < 2; ++dash) {
            ++p;
            if (p == mEnd || *p != '-') {
                setErrorPos(p);
                return item;
            }
        }
        item.end = findEndOf(p + 1, mEnd, "-->", 3);
        if (item.end == nullptr) {
            setErrorPos(mEnd);
            return item;
        }
        item.kind = ITEM_COMMENT;
        return item;
    }
    if (*p == '/') {
        item.kind = ITEM_ENDTAG;
        return item;
    }
    if (mEnd - p >= 11 && std::memcmp(p, "xi:include ", 11) == 0) {
        item.kind = ITEM_INCLUDE;
        return item;
    }
    // Quotes are not honoured: a '>' inside an attribute value ends the tag here. A
    // well-formed tag is read in full right now, so that readStartTag need not read it again;
    // it then ends at the first '>' as well.
    char* close;
    if (scanStartTag(pos)) {
        close = mTag.close;
    } else {
        close = find(p, mEnd, '>');
        if (close == nullptr) {
            setErrorPos(mEnd);
            return item;
        }
    }
    if (close[-1] == '/') {
        item.kind = ITEM_EMPTY;
        item.end = close + 1;
        return item;
    }
    char* content = close + 1;
    skipBlanks(content);
    mSkippedFrom = close + 1;
    mSkippedTo = content;
    item.kind = *content == '<' ? ITEM_ELEMENTS : ITEM_TEXT;
    return item;
}

// The same grammar as readStartTag and readAttributes, but nothing is written and nothing
// fails: whatever they would stop at, and a '>' inside a value (where the look-ahead's first
// '>' would not be the tag's own), answers false, and the tag is read step by step instead.
bool XMLParser::scanStartTag(char* open) {
    char* const end = mEnd;
    char* p = open + 1;
    mTag.open = nullptr;
    if (p == end || !isFirstNameChar(*p)) {
        return false;
    }
    p = skipClass(p + 1, end, NAME);
    if (p == end) {
        return false;
    }
    mTag.nameEnd = p;
    mTag.attributeCount = 0;
    mTag.errorPos = open;
    char c = *p;
    if (c == '/') {
        ++p;
        if (p == end || *p != '>') {
            return false;
        }
    } else if (c != '>') {
        if (!isBlank(c)) {
            return false;
        }
        for (;;) {
            p = skipClass(p, end, BLANK);
            if (p == end) {
                break;
            }
            if (*p == '>' || *p == '/') {
                mTag.errorPos = p;
                if (*p == '/') {
                    ++p;
                    if (p == end || *p != '>') {
                        break;
                    }
                }
                mTag.close = p;
                mTag.open = open;
                return true;
            }
            if (mTag.attributeCount == ATTRIBUTE_BATCH || !isFirstNameChar(*p)) {
                break;
            }
            char* name = p;
            p = skipClass(p + 1, end, NAME);
            char* nameEnd = p;
            p = skipClass(p, end, BLANK);
            if (p == end || *p != '=') {
                break;
            }
            ++p;
            p = skipClass(p, end, BLANK);
            if (p == end || *p != '"') {
                break;
            }
            char* value = ++p;
            p = skipClass(p, end, VALUE);
            if (p == end || *p != '"') {
                break;
            }
            mTag.attributes[mTag.attributeCount++] = XMLTreeBuilder::ParsedAttribute{
                name, static_cast<std::size_t>(nameEnd - name), value, static_cast<std::size_t>(p - value)};
            ++p;
        }
        return false;
    }
    mTag.close = p;
    mTag.open = open;
    return true;
}

inline void XMLParser::commitStartTag(char*& pos) {
    char* name = mTag.open + 1;
    cutAt(mTag.nameEnd);
    mTreeBuilder->setNodeName(name, static_cast<std::size_t>(mTag.nameEnd - name));
    if (mTag.errorPos != mTag.open) {
        // The names and values point into this parser's buffer, which it may write.
        for (unsigned int i = 0; i < mTag.attributeCount; ++i) {
            XMLTreeBuilder::ParsedAttribute const& attribute = mTag.attributes[i];
            cutAt(const_cast<char*>(attribute.name) + attribute.nameLength);
            const_cast<char*>(attribute.value)[attribute.valueLength] = 0;
        }
        mTreeBuilder->addParsedAttributes(mTag.attributes, mTag.attributeCount);
    }
    setErrorPos(mTag.errorPos);
    pos = mTag.close + 1;
    mTag.open = nullptr;
}

inline char* XMLParser::readStartTag(char*& position) {
    if (position == mTag.open) {
        char* name = position + 1;
        commitStartTag(position);
        return name;
    }
    return readStartTagStepwise(position);
}

// The tag readers move a local copy of the position, which stays in a register, and hand
// it back at the end (on an error the position no longer matters).
char* XMLParser::readStartTagStepwise(char*& position) {
    char* pos = position;
    skipBlanks(pos);
    setErrorPos(pos);
    if (!expectChar(pos, '<')) {
        fail(withByte("XMLParser: expected '<' and found '", *pos, ""));
    }
    char* name = pos;
    readName(pos);
    char* nameEnd = pos;
    char c = *pos;
    if (c == '>' || c == '/') {
        ++pos;
        if (c == '/' && !expectChar(pos, '>')) {
            failAt(pos, withByte("XMLParser: Invalid character '", *pos, "' in name."));
        }
        cutAt(nameEnd);
        mTreeBuilder->setNodeName(name, static_cast<std::size_t>(nameEnd - name));
        position = pos;
        return name;
    }
    if (!isBlank(c)) {
        failAt(pos, withByte("XMLParser: Invalid character '", c, "' in name."));
    }
    cutAt(nameEnd);
    mTreeBuilder->setNodeName(name, static_cast<std::size_t>(nameEnd - name));
    readAttributes(pos);
    bool closed = expectChar(pos, '/') ? expectChar(pos, '>') : expectChar(pos, '>');
    if (!closed) {
        failAt(pos, withByte("XMLParser: Invalid character '", *pos, "' in starttag."));
    }
    position = pos;
    return name;
}

void XMLParser::readAttributes(char*& position) {
    char* pos = position;
    // The attributes of a tag are handed to the builder together, so that the node's map is
    // sized once for them instead of growing as they come.
    XMLTreeBuilder::ParsedAttribute batch[ATTRIBUTE_BATCH];
    unsigned int pending = 0;
    setErrorPos(pos);
    skipBlanks(pos);
    setErrorPos(pos);
    while (*pos != '>' && *pos != '/') {
        char* name = pos;
        readName(pos);
        char* nameEnd = pos;
        skipBlanks(pos);
        if (*pos != '=') {
            failAt(pos, withByte("XMLParser: Expected assign operator '=' but found '", *pos, "'"));
        }
        ++pos;
        cutAt(nameEnd);
        skipBlanks(pos);
        if (!expectChar(pos, '"')) {
            failAt(pos, withByte("XMLParser: Expected envelop char '\"' , found '", *pos, "'"));
        }
        char* value = pos;
        char* quote = find(pos, mEnd, '"');
        if (quote == nullptr) {
            failEndOfBuffer();
        }
        *quote = 0;
        if (pending == ATTRIBUTE_BATCH) {
            mTreeBuilder->addParsedAttributes(batch, pending);
            pending = 0;
        }
        batch[pending++] = XMLTreeBuilder::ParsedAttribute{name, static_cast<std::size_t>(nameEnd - name), value,
                                                           static_cast<std::size_t>(quote - value)};
        pos = quote + 1;
        setErrorPos(pos);
        skipBlanks(pos);
        setErrorPos(pos);
    }
    mTreeBuilder->addParsedAttributes(batch, pending);
    position = pos;
}

// The end tag that repeats the open name at once is taken here, inline; the step-by-step
// reader handles every other form and reports what is wrong.
inline void XMLParser::readEndTag(char*& position, char const* name) {
    char* pos = position;
    if (mEnd - pos > 2 && pos[0] == '<' && pos[1] == '/') {
        char* closing = pos + 2;
        if (compareEndName(name, closing, mEnd) == END_NAME_EQUAL) {
            setErrorPos(pos);
            position = closing + 1;
            *closing = 0;
            return;
        }
    }
    readEndTagStepwise(position, name);
}

void XMLParser::readEndTagStepwise(char*& position, char const* name) {
    char* pos = position;
    skipBlanks(pos);
    setErrorPos(pos);
    char* open = pos;
    if (!expectChar(pos, '<')) {
        fail(withByte("XMLParser: Expected '<' but found '", *pos, "'"));
    }
    if (!expectChar(pos, '/')) {
        failAt(pos, withByte("XMLParser: Expected '/' but found '", *pos, "'"));
    }
    char* endName = pos;
    // The usual end tag repeats the open element's name and closes at once: one pass over
    // it. Anything else (blanks, another name, the end of the buffer) takes the full read
    // below, which reports what is wrong.
    char* closing = endName;
    if (compareEndName(name, closing, mEnd) == END_NAME_EQUAL) {
        position = closing + 1;
        *closing = 0;
        return;
    }
    readName(pos);
    char* nameEnd = pos;
    if (isBlank(*pos)) {
        skipBlanks(pos);
    }
    if (*pos != '>') {
        failAt(pos, withByte("XMLParser: Invalid character '", *pos, "' in starttag."));
    }
    ++pos;
    cutAt(nameEnd);
    // The names are short and the end name's length is known: compared here rather than
    // through a library call (names hold no zero byte, so this is strcmp's equality).
    char const* a = name;
    char const* b = endName;
    while (*a != 0 && b < nameEnd && *a == *b) {
        ++a;
        ++b;
    }
    if (*a != 0 || b != nameEnd) {
        failAt(open, "XMLParser: Name in starttag and endtag are not equal");
    }
    position = pos;
}

// One frame of this function stands on the stack per level of nesting (counted across
// includes), so it holds only what the level needs afterwards; every other item of the
// content, and every error, is read in frames that are gone before the next level starts.
void XMLParser::readElement(char*& pos, unsigned int depth) {
    if (depth > MAX_ELEMENT_DEPTH) {
        failNestedTooDeep(pos);
    }
    mTreeBuilder->addNode(XMLNode::NODETYPE_ELEMENTS);
    char const* name = readStartTag(pos);
    while (readContentUpToElement(pos, depth)) {
        readElement(pos, depth + 1);
    }
    mTreeBuilder->exitSubTree(nullptr);  // cursor to the first child; the root stays open
    readEndTag(pos, name);
}

bool XMLParser::readContentUpToElement(char*& pos, unsigned int depth) {
    for (;;) {
        Item item = readItemKind(pos);
        pos = item.start;
        switch (item.kind) {
            case ITEM_EMPTY:
                mTreeBuilder->addNode(XMLNode::NODETYPE_EMPTY);
                readStartTag(pos);
                break;
            case ITEM_TEXT:
                readTextElement(pos);
                break;
            case ITEM_ELEMENTS:
                return true;
            case ITEM_INCLUDE:
                readInclude(pos, depth);
                break;
            case ITEM_COMMENT:
            case ITEM_PROCESSING:
                pos = item.end;
                break;
            case ITEM_ENDTAG:
                return false;
            default:
                fail("XMLParser: Invalid tag found.");  // text between child elements ends here
        }
    }
}

void XMLParser::failNestedTooDeep(char const* position) {
    failAt(position, "XMLParser: Elements are nested deeper than " + String(MAX_ELEMENT_DEPTH) + " levels.");
}

void XMLParser::readTextElement(char*& pos) {
    mTreeBuilder->addNode(XMLNode::NODETYPE_TEXT);
    char const* name = readStartTag(pos);
    setErrorPos(pos);
    char* text = pos;
    char* textEnd = find(pos, mEnd, '<');
    if (textEnd == nullptr) {
        failEndOfBuffer();
    }
    pos = textEnd;
    readEndTag(pos, name);
    *textEnd = 0;
    mTreeBuilder->setNodeText(text, static_cast<std::size_t>(textEnd - text));
}

// Part of the include chain on the stack (up to MAX_INCLUDE_DEPTH times): the checks and
// their messages run in frames of their own.
void XMLParser::readInclude(char*& pos, unsigned int depth) {
    String fileName(readIncludeElement(pos));
    checkIncludeAllowed(fileName);
    mTreeBuilder->removeLastNode();
    XMLParser* included = Memory::checkedNew(new (mParserAllocator) XMLParser());
    mIncludeParsers.push_back(SharedPtr<XMLParser>(included));
    included->mIncludingParser = this;
    included->mDepthBase = depth;
    included->mIncludeDepth = mIncludeDepth + 1;
    included->parseFile(fileName, mFileSystem);
    included->mIncludingParser = nullptr;
    mTreeBuilder->addTree(included->mTreeBuilder);
}

char const* XMLParser::readIncludeElement(char*& pos) {
    mTreeBuilder->addNode(XMLNode::NODETYPE_EMPTY);
    readStartTag(pos);
    if (mFileSystem == nullptr) {
        fail("XMLParser: We have no FileSystem defined, but there is an xi:include tag in the current xml definition");
    }
    XMLNode const* include = mTreeBuilder->getCurrentNode();
    char const* parse = include->getAttributeString("parse");
    if (parse != nullptr && std::strcmp(parse, "xml") != 0) {
        fail("XMLParser: We support currently only xi:include tags with attribute parse=\"xml\" or no parse "
             "attribute.");
    }
    char const* href = include->getAttributeString("href");
    if (href == nullptr) {
        fail("XMLParser: xi:include tag without href attribute found");
    }
    return href;
}

void XMLParser::checkIncludeAllowed(String const& fileName) {
    if (!fileName.isEmpty()) {
        String fullPath = mFileSystem->getFullPath(fileName);
        for (XMLParser const* reader = this; reader != nullptr; reader = reader->mIncludingParser) {
            if (reader->mFilePath == fullPath) {
                fail("XMLParser: xi:include of '" + fileName + "' includes a file that is being read already");
            }
        }
    }
    if (mIncludeDepth >= MAX_INCLUDE_DEPTH) {
        fail("XMLParser: xi:include of '" + fileName + "' is nested deeper than " + String(MAX_INCLUDE_DEPTH) +
             " files");
    }
    XMLParser* top = topLevelParser();
    if (top->mIncludedFiles >= top->mIncludeBudget) {
        fail("XMLParser: xi:include of '" + fileName + "' exceeds the budget of " + String(top->mIncludeBudget) +
             " included files");
    }
    ++top->mIncludedFiles;
}

namespace {

// `text` with every occurrence of `search` (found left to right, not overlapping) replaced.
String replaceAll(String const& text, char const* search, char const* replacement) {
    std::size_t searchLength = std::strlen(search);
    if (searchLength == 0) {
        return text;
    }
    char const* chars = text.getCString();
    unsigned int length = text.getLength();
    String result;
    unsigned int pieceStart = 0;
    for (unsigned int i = 0; i + searchLength <= length;) {
        if (std::memcmp(chars + i, search, searchLength) == 0) {
            result += String(chars + pieceStart, i - pieceStart);
            result += replacement;
            i += static_cast<unsigned int>(searchLength);
            pieceStart = i;
        } else {
            ++i;
        }
    }
    result += String(chars + pieceStart, length - pieceStart);
    return result;
}

// Replaces each "&#NN;" by one byte of the number's low eight bits.
String replaceDecimalReferences(String const& text) {
    char const* chars = text.getCString();
    unsigned int length = text.getLength();
    String result;
    unsigned int pieceStart = 0;
    for (;;) {
        unsigned int amp = pieceStart;
        while (amp + 1 < length && !(chars[amp] == '&' && chars[amp + 1] == '#')) {
            ++amp;
        }
        if (amp + 1 >= length) {
            break;
        }
        unsigned int semicolon = amp + 2;
        while (semicolon < length && chars[semicolon] != ';') {
            ++semicolon;
        }
        if (semicolon >= length) {
            break;
        }
        result += String(chars + pieceStart, amp - pieceStart);
        result += String(static_cast<char>(Text::toInt32(chars + amp + 2) & 0xFF));
        pieceStart = semicolon + 1;
    }
    result += String(chars + pieceStart, length - pieceStart);
    return result;
}

}  // namespace

void XMLParser::convertSpecialCharacters(String& text) {
    String decoded = replaceAll(text, "&amp;", "&");
    decoded = replaceAll(decoded, "&lt;", "<");
    decoded = replaceAll(decoded, "&gt;", ">");
    decoded = replaceAll(decoded, "&quot;", "\"");
    decoded = replaceAll(decoded, "&apos;", "'");
    text = replaceDecimalReferences(decoded);
}

}  // namespace XML
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

/*
 * Tests the XML parser through parseBuffer, parseStream and parseFile: the trees it builds, the
 * errors it reports and the limits it keeps. A tree is turned into one string by shape, which also
 * checks the parent links on its way down. Errors are thrown as pointers, and the helpers hand
 * them to the tests, which compare message, line and column. A tree may point into the buffer it
 * was parsed from, so the buffer fixture keeps its buffers. The include tests write real files to
 * a temporary directory and push nesting, file count and text size to their limits and one step
 * beyond.
 */
#include "support/caughtexception.h"
#include "support/countingallocator.h"
#include "support/kitexception.h"
#include "support/tempdirectory.h"
#include "support/testsupport.h"
#include "support/workerstack.h"

#include <vesk/common/exceptions/argumentexception.h>
#include <vesk/common/io/filesystem.h>
#include <vesk/common/io/ioexception.h>
#include <vesk/common/library.h>
#include <vesk/common/memory/memorystream.h>
#include <vesk/common/parser/xml/xmlnodeelements.h>
#include <vesk/common/parser/xml/xmlnodetext.h>
#include <vesk/common/parser/xml/xmlparser.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace VESK::Common;
using namespace VESK::Common::Parser::XML;
using VeskTest::caughtException;
using VeskTest::thrownMessage;

namespace {

struct ParserDeleter {
    void operator()(XMLParser* parser) const { delete parser; }
};
typedef std::unique_ptr<XMLParser, ParserDeleter> ParserPtr;

ParserPtr makeParser() {
    return ParserPtr(new (Library::getTempAlloc()) XMLParser());
}

// Parses a copy of `text` (without a terminating zero) that lives as long as the fixture.
class XMLParserTest : public ::testing::Test {
protected:
    // Without copyStrings the tree's strings point into the buffer, so the buffer must outlive
    // this call. When mBuffers grows, its vectors are moved but their storage stays in place, so
    // pointers into earlier buffers remain valid.
    XMLNodeElements* parse(std::string const& text, bool copyStrings = false) {
        mBuffers.emplace_back(text.begin(), text.end());
        std::vector<char>& buffer = mBuffers.back();
        return mParser->parseBuffer(buffer.data(), static_cast<unsigned int>(buffer.size()), copyStrings);
    }

    // The tree of a successful parse is dropped here, so callers check the returned pointer
    // against null before they read the error.
    std::unique_ptr<XMLParserException> parseError(std::string const& text) {
        return caughtException<XMLParserException>([&] { parse(text); });
    }

    ParserPtr mParser = makeParser();
    std::vector<std::vector<char>> mBuffers;
};

// The entries are written in the order in which the node holds them, so comparing this string
// tests the sorting as well as the values.
std::string attributesOf(XMLNode const* node) {
    std::string text;
    for (auto const& attribute : node->attributes) {
        text += std::string(attribute.first) + "=" + attribute.second + ";";
    }
    return text;
}

// The tree in a compact form: name[attributes](children) or name="text" or name/.
std::string shape(XMLNode const* node) {
    // An element with nothing but blanks between its tags prints as name(), while a self-closing
    // one prints as name/, so a test can tell the two apart.
    std::string text = node->name;
    if (!node->attributes.empty()) {
        text += "[" + attributesOf(node) + "]";
    }
    if (node->type == XMLNode::NODETYPE_EMPTY) {
        return text + "/";
    }
    if (node->type == XMLNode::NODETYPE_TEXT) {
        return text + "=\"" + node->text + "\"";
    }
    text += "(";
    // The two returns above leave only the kind of node that has a child list, which makes the
    // cast valid. A blank follows each child, the last one too, hence results such as z(y/ ).
    for (XMLNode const* child : static_cast<XMLNodeElements const*>(node)->elements) {
        // Through the recursion this checks the parent link of each node below the one that shape
        // was first called with.
        EXPECT_EQ(node, child->parent);
        text += shape(child) + " ";
    }
    return text + ")";
}

// The document starts with a byte order mark and goes on after the root's end tag; what follows
// that tag is ignored. Attributes need no blank between them, and a repeated one keeps its last
// value. Blanks inside a text are kept, but hollow, which holds only blanks, gets no text child
// and no text.
TEST_F(XMLParserTest, ReadsElementsAttributesTextsAndSkipsWhatIsNotContent) {
    XMLNodeElements* root = parse(
        "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n"
        "<!-- a comment -->\n"
        "<config version=\"2\" name = \"a b\"a=\"first\"a=\"later\">\n"
        "\t<speed unit=\"m/s\">  2.5\n</speed>\n"
        "\t<!-- inside -->\n"
        "\t<flag/>\n"
        "\t<?pi inside?>\n"
        "\t<group>\n"
        "\t\t<x>1</x><xi:include\tv=\"1\"/>\n"
        "\t</group>\n"
        "\t<hollow>   </hollow>\n"
        "\t<blank></blank>\n"
        "</config>trailing <garbage & not xml");
    ASSERT_NE(nullptr, root);
    EXPECT_EQ(nullptr, root->parent);
    EXPECT_EQ(
        "config[a=later;name=a b;version=2;](speed[unit=m/s;]=\"  2.5\n\" flag/ group(x=\"1\" xi:include[v=1;]/ ) "
        "hollow() blank() )",
        shape(root));
    // Cursors of finished elements stand at their first child.
    EXPECT_STREQ("speed", root->getNextNode()->name);
}

TEST_F(XMLParserTest, CopyStringsDetachesTheTreeFromTheBuffer) {
    // Names ended by '>', '/', a blank and a line feed, a repeated attribute, an empty value
    // and texts with blanks: each copy must hold exactly its string.
    std::string text = "<r k=\"v\" long_name = \"a b\"k=\"later\">\n<t>  x y\n</t><e/><f\ta=\"\"/><h\n></h></r>";
    std::vector<char> buffer(text.begin(), text.end());
    XMLNodeElements* root = mParser->parseBuffer(buffer.data(), static_cast<unsigned int>(buffer.size()), true);
    // A string that still pointed into the buffer would now read as '#' characters.
    std::fill(buffer.begin(), buffer.end(), '#');
    EXPECT_EQ("r[k=later;long_name=a b;](t=\"  x y\n\" e/ f[a=;]/ h() )", shape(root));
}

TEST_F(XMLParserTest, ManyAttributesKeepOneSortedEntryPerName) {
    // Names in falling, rising and mixed order, more than a tag's worth, with repeats far
    // apart: one entry per name in name order, the last value winning.
    std::string tag = "<r";
    // The map is filled by the same calls that write the tag. It keeps names sorted and overwrites
    // a repeated one, which is the behaviour expected of the parser.
    std::map<std::string, std::string> expected;
    auto add = [&](std::string const& name, std::string const& value) {
        tag += " " + name + "=\"" + value + "\"";
        expected[name] = value;
    };
    // This gives 16 falling names, n25 to n10, and the next loop 14 rising ones, n26 to n39. With
    // a and the two repeats, the tag has 33 attributes that must end as 31 entries. Two-digit
    // numbers make the order of the strings equal to the order of the numbers.
    for (int i = 25; i >= 10; --i) {
        add("n" + std::to_string(i), std::to_string(i));
    }
    for (int i = 26; i < 40; ++i) {
        add("n" + std::to_string(i), std::to_string(i));
    }
    add("n25", "again");
    add("a", "first");
    add("n10", "last");
    // The root needs an element inside it, or the parse would fail before the attributes could be
    // compared.
    tag += "><e/></r>";
    std::string attributes;
    for (auto const& entry : expected) {
        attributes += entry.first + "=" + entry.second + ";";
    }
    for (bool copyStrings : {false, true}) {
        XMLNodeElements* root = parse(tag, copyStrings);
        ASSERT_NE(nullptr, root);
        EXPECT_EQ(attributes, attributesOf(root)) << copyStrings;
        EXPECT_STREQ("again", root->getAttributeString("n25")) << copyStrings;
    }
}

// The names are 18, 17, 8 and 1 characters long, and the shortest is ended by a line feed. Start
// and end names must match at each length, whether the strings are copied or left in the buffer.
TEST_F(XMLParserTest, LongNamesAndTagsAcrossLinesCloseAsWritten) {
    std::string const text =
        "<configuration_root><abcdefghijklmnopq x=\"1\">t</abcdefghijklmnopq><eightchr>u</eightchr>\n<b\n/>"
        "</configuration_root>";
    for (bool copyStrings : {false, true}) {
        XMLNodeElements* root = parse(text, copyStrings);
        ASSERT_NE(nullptr, root);
        EXPECT_EQ("configuration_root(abcdefghijklmnopq[x=1;]=\"t\" eightchr=\"u\" b/ )", shape(root)) << copyStrings;
    }
}

TEST_F(XMLParserTest, TreeStringsPointIntoTheBufferWithoutCopyStrings) {
    XMLNodeElements* root = parse("<r k=\"v\"><t>x</t></r>");
    std::vector<char> const& buffer = mBuffers.back();
    // The root's name starts at byte 1 and the value v at byte 6. Byte 2 was the blank after the
    // name and is now the zero that ends it, so the parser writes into the buffer it is given.
    EXPECT_EQ(buffer.data() + 1, root->name);
    EXPECT_EQ(buffer.data() + 6, root->getAttributeString("k"));
    EXPECT_EQ(0, buffer[2]);
}

// Lines count from 1. On the first line the column is the offset of the byte, starting at 0; on
// later lines it is the distance from the last line feed, so the first byte there has column 1.
struct ErrorCase {
    char const* document;
    char const* message;
    unsigned int line;
    unsigned int column;
};

TEST_F(XMLParserTest, SyntaxErrorsCarryTheirMessageLineAndColumn) {
    // The first tag must be an element that contains others: an empty element or one with just a
    // text is refused as root. Cases about inner tags therefore wrap them in an outer a or r.
    static ErrorCase const cases[] = {
        {"", "XMLParser: End of buffer reached.", 1, 0},
        {"no markup at all", "XMLParser: End of buffer reached.", 1, 0},
        {"<?xml?><!-- only -->", "XMLParser: End of buffer reached.", 1, 7},
        {"<a/>", "XMLParser: First tag must be a root node", 1, 0},
        {"<a>text</a>", "XMLParser: First tag must be a root node", 1, 0},
        {"</a>", "XMLParser: Invalid XML format. Found nodetype : -3", 1, 0},
        {"<c", "XMLParser: Invalid XML format. Found nodetype : -4", 1, 2},
        {"<!DOCTYPE a><a><b/></a>", "XMLParser: Invalid XML format. Found nodetype : -4", 1, 2},
        {"<a><![CDATA[x]]></a>", "XMLParser: Invalid tag found.", 1, 5},
        {"<a><b>x</b><c", "XMLParser: Invalid tag found.", 1, 13},
        {"<a>\n<b>x</b>\ntext\n<c/>\n</a>", "XMLParser: Invalid tag found.", 3, 1},
        {"<a><b>text<c/></b></a>", "XMLParser: Expected '/' but found 'c'", 1, 11},
        {"<r><a x=\"1>2\"><b/></a></r>", "XMLParser: Expected '/' but found 'b'", 1, 15},
        {"<a x='1'><b/></a>", "XMLParser: Expected envelop char '\"' , found '''", 1, 5},
        {"<a x><b/></a>", "XMLParser: Expected assign operator '=' but found '>'", 1, 4},
        {"<a x=\"1><b/></a>", "XMLParser: End of buffer reached.", 1, 3},
        {"<a\"><b/></a>", "XMLParser: Invalid character '\"' in name.", 1, 2},
        {"<a x=\"1\"/ ><b/></a>", "XMLParser: Invalid character ' ' in starttag.", 1, 9},
        {"<a><b/></a x>", "XMLParser: Invalid character 'x' in starttag.", 1, 11},
        {"<a><b/></a", "XMLParser: Reached end of buffer during name read", 1, 7},
        {"<a><1/></a>",
         "name has invalid first char '1' , must be in 'abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_'", 1, 4},
        {"<a>\n\t<B></b>\n</a>", "XMLParser: Name in starttag and endtag are not equal", 2, 5},
        {"<a><bc></b></a>", "XMLParser: Name in starttag and endtag are not equal", 1, 7},
        {"<a><b></bc></a>", "XMLParser: Name in starttag and endtag are not equal", 1, 6},
        {"<a><b>x</b", "XMLParser: Reached end of buffer during name read", 1, 7},
        {"<a><xi:include href=\"x.xml\"/></a>",
         "XMLParser: We have no FileSystem defined, but there is an xi:include tag in the current xml definition", 1,
         27},
        // The byte after a line feed is column 1.
        {"<!--\n\n-->\n<a/>", "XMLParser: First tag must be a root node", 4, 1},
        // A line feed right after a start tag's name counts.
        {"<a\n><1/></a>",
         "name has invalid first char '1' , must be in 'abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_'", 2, 3},
        // An error that names no place of its own is reported at the end of the buffer, after
        // the line feeds of a tag that never closes.
        {"<a>\n<b\nc=\"1\"", "XMLParser: Invalid tag found.", 3, 6},
        {"<a>\n<b\nc=\"1\"\n/>  ", "XMLParser: End of buffer reached.", 4, 1},
        {"<a\n x=\"1\"\n>\n<b\n/>\n<1/></a>",
         "name has invalid first char '1' , must be in 'abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_'", 6, 2},
        // End names that differ late in a long name, or in length, and one cut by the end.
        {"<a><abcdefghij></abcdefghik></a>", "XMLParser: Name in starttag and endtag are not equal", 1, 15},
        {"<a><abcdefghijklmnopq></abcdefghijklmnopqr></a>", "XMLParser: Name in starttag and endtag are not equal",
         1, 22},
        {"<a><bb>t</b>", "XMLParser: Name in starttag and endtag are not equal", 1, 8},
        {"<a><bb>t</bbb>", "XMLParser: Name in starttag and endtag are not equal", 1, 8},
        {"<a><abcdefgh>t</abcdefgh>\n<b x=\"1\"\n y=\"2\"/><c/></a", "XMLParser: Reached end of buffer during name read",
         3, 13},
        // Every line feed before the error counts: in a comment, a text, an attribute value, a
        // processing instruction, before the first tag, and one that a name's zero byte hides.
        {"<a>\n<!-- a\nthree-line\ncomment -->\n<b>\n</c>\n</a>", "XMLParser: Name in starttag and endtag are not equal",
         6, 1},
        {"<a>\n<t>one\ntwo\n</t>\n<b>\n</c>\n</a>", "XMLParser: Name in starttag and endtag are not equal", 6, 1},
        {"<a><t>x\ny</t><b></c></a>", "XMLParser: Name in starttag and endtag are not equal", 2, 9},
        {"<a>\n<t v=\"one\ntwo\"/>\n<b>\n</c>\n</a>", "XMLParser: Name in starttag and endtag are not equal", 5, 1},
        {"\n\n<?xml\nversion=\"1.0\"?>\n<a>\n<b>\n</c>\n</a>", "XMLParser: Name in starttag and endtag are not equal",
         7, 1},
        {"<a>\n<t v\n=\"1\"/>\n<b\n></b\n>\n</c>\n</a>", "XMLParser: Name in starttag and endtag are not equal", 7,
         1},
    };
    // One parser runs through the whole table, so a failed parse must leave nothing behind that
    // changes the result of the next.
    for (ErrorCase const& c : cases) {
        std::unique_ptr<XMLParserException> e = parseError(c.document);
        ASSERT_NE(nullptr, e) << c.document;
        EXPECT_STREQ(c.message, e->mMessage.getCString()) << c.document;
        EXPECT_EQ(c.line, e->mLine) << c.document;
        // The exception keeps the column in its member mRow.
        EXPECT_EQ(c.column, e->mRow) << c.document;
    }
}

TEST_F(XMLParserTest, ParserIsReusableAndCountsLinesPerDocument) {
    parse("<a>\n\n\n<b/></a>");
    std::unique_ptr<XMLParserException> e = parseError("<a><1/></a>");
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(1u, e->mLine);
    EXPECT_EQ(4u, e->mRow);
    // A successful parse after a failed one also clears the stored error, so getError returns an
    // empty string. The line and column it is passed are not checked.
    XMLNodeElements* root = parse("<z><y/></z>");
    EXPECT_EQ("z(y/ )", shape(root));
    unsigned int line;
    unsigned int column;
    EXPECT_STREQ("", mParser->getError(line, column));
}

TEST_F(XMLParserTest, NestingIsLimited) {
    // As many elements as the limit allows may enclose the leaf. The leaf is an empty element and
    // does not count as a level, so this first document passes.
    unsigned int const limit = XMLParser::MAX_ELEMENT_DEPTH;
    std::string open;
    std::string close;
    for (unsigned int i = 0; i < limit; ++i) {
        open += "<e>";
        close += "</e>";
    }
    XMLNodeElements* root = parse(open + "<leaf/>" + close);
    ASSERT_NE(nullptr, root);

    std::unique_ptr<XMLParserException> e = parseError(open + "<e><leaf/></e>" + close);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ("XMLParser: Elements are nested deeper than 1000 levels.", std::string(e->mMessage.getCString()));
    // Each start tag takes three bytes, so the first one beyond the limit begins at offset 3 *
    // 1000 = 3000, and the error is reported there.
    EXPECT_EQ(3 * limit, e->mRow);
}

TEST(XMLParserStream, ReadsTheStreamFromItsPositionToItsEnd) {
    ParserPtr parser = makeParser();
    Memory::MemoryStream stream("doc", 7);
    std::string text = "<a>\n  <b>x</b>\n</a>";
    // Writing leaves the position behind the last byte. A parse from there gets fewer bytes than
    // the stream's length and must throw an IOException instead of parsing a part.
    stream.write(text.data(), text.size());

    // Not at the start: fewer bytes than the length arrive.
    EXPECT_EQ("XMLParser: Cannot read complete file from stream",
              thrownMessage<IO::IOException>([&] { parser->parseStream(&stream); }));
    stream.seek(0, IO::Stream::SORIGIN_BEGIN);
    XMLNodeElements* root = parser->parseStream(&stream);
    EXPECT_EQ("a(b=\"x\" )", shape(root));

    // A stream without content is not a read error, since all of its zero bytes arrive. The parser
    // itself then reports the missing markup, just as it does for an empty buffer.
    Memory::MemoryStream empty("empty", 16);
    std::unique_ptr<XMLParserException> e =
        caughtException<XMLParserException>([&] { parser->parseStream(&empty); });
    ASSERT_NE(nullptr, e);
    EXPECT_STREQ("XMLParser: End of buffer reached.", e->mMessage.getCString());

    EXPECT_EQ("stream: XMLParser: Stream is a null pointer",
              thrownMessage<Exceptions::ArgumentNullException>([&] { parser->parseStream(nullptr); }));
    // The missing file system is refused before x.xml is looked for. Both null errors put the name
    // of the argument in front of the message.
    EXPECT_EQ("fSystem: XMLParser: FileSystem cannot be a NULL pointer in parseFile",
              thrownMessage<Exceptions::ArgumentNullException>([&] { parser->parseFile("x.xml", nullptr); }));
}

// Included files are opened through the file system given to parseFile. Most hrefs here are full
// paths made by path, because a relative one would be looked up from the working directory.
class XMLParserIncludeTest : public ::testing::Test {
protected:
    void write(std::string const& name, std::string const& text) { VeskTest::writeTextFile(mDir / name, text); }
    std::string path(std::string const& name) const { return mDir / name; }
    XMLNodeElements* parseFile(std::string const& name) { return mParser->parseFile(path(name).c_str(), &mFileSystem); }

    VeskTest::TempDirectory mDir;
    IO::FileSystem mFileSystem;
    // Being declared after mFileSystem, the parser is destroyed before the file system it was
    // given.
    ParserPtr mParser = makeParser();
};

// The chain is two includes deep, and neither include element remains in the tree. The shape also
// shows that the siblings first and last keep their places around the included root. A parse
// attribute of xml is accepted, and so is its absence.
TEST_F(XMLParserIncludeTest, IncludedRootTakesThePlaceOfTheInclude) {
    write("main.xml", "<main>\n<first/>\n<xi:include href=\"" + path("part.xml") + "\" parse=\"xml\"/>\n<last/>\n</main>");
    write("part.xml", "<?xml version=\"1.0\"?>\n<part n=\"1\">\n<xi:include href=\"" + path("leaf.xml") +
                          "\"/>\n</part>");
    write("leaf.xml", "<leaf><v>7</v></leaf>");
    XMLNodeElements* root = parseFile("main.xml");
    EXPECT_EQ("main(first/ part[n=1;](leaf(v=\"7\" ) ) last/ )", shape(root));
}

TEST_F(XMLParserIncludeTest, IncludeErrors) {
    write("noparse.xml", "<r><xi:include href=\"x\" parse=\"text\"/></r>");
    write("nohref.xml", "<r><xi:include parse=\"xml\"/></r>");
    write("self.xml", "<r>\n<xi:include href=\"" + path("self.xml") + "\"/></r>");
    // These two files include each other, and pong.xml spells the path with an extra './'. The
    // cycle must be found all the same, so comparing the path texts would not be enough. The error
    // arises while pong.xml is being read, hence the position and the spelling in the expected
    // message.
    write("ping.xml", "<r><xi:include href=\"" + path("pong.xml") + "\"/></r>");
    write("pong.xml", "<r><xi:include href=\"" + path("./ping.xml") + "\"/></r>");
    write("bad.xml", "<r><xi:include href=\"" + path("broken.xml") + "\"/></r>");
    write("broken.xml", "<r>\n<b></c></r>");
    write("missing.xml", "<r><xi:include href=\"" + path("absent.xml") + "\"/></r>");

    // The include errors point at the '/' that closes the tag. In self.xml the tag starts its line
    // and takes 18 columns up to the quote that opens the path. The path begins at 19, its closing
    // quote is at 19 plus the path's length, and the '/' at 20 plus that length.
    struct Case {
        char const* file;
        std::string message;
        unsigned int line;
        unsigned int column;
    } const cases[] = {
        {"noparse.xml",
         "XMLParser: We support currently only xi:include tags with attribute parse=\"xml\" or no parse attribute.", 1,
         36},
        {"nohref.xml", "XMLParser: xi:include tag without href attribute found", 1, 26},
        {"self.xml", "XMLParser: xi:include of '" + path("self.xml") + "' includes a file that is being read already",
         2, static_cast<unsigned int>(20 + path("self.xml").size())},
        {"ping.xml",
         "XMLParser: xi:include of '" + path("./ping.xml") + "' includes a file that is being read already", 1,
         static_cast<unsigned int>(22 + path("./ping.xml").size())},
        // Errors of an included file come with that file's position.
        {"bad.xml", "XMLParser: Name in starttag and endtag are not equal", 2, 4},
    };
    for (Case const& c : cases) {
        std::unique_ptr<XMLParserException> e = caughtException<XMLParserException>([&] { parseFile(c.file); });
        ASSERT_NE(nullptr, e) << c.file;
        EXPECT_EQ(c.message, e->mMessage.getCString()) << c.file;
        EXPECT_EQ(c.line, e->mLine) << c.file;
        EXPECT_EQ(c.column, e->mRow) << c.file;
    }
    // A file that cannot be found is no syntax error. The exception of the file system comes
    // through, whether the name was in an include or passed to parseFile directly.
    EXPECT_NE(nullptr, caughtException<IO::FileNotFoundException>([&] { parseFile("missing.xml"); }));
    // A FIFO is not read: without a writer, opening it used to block for ever.
    ASSERT_EQ(0, ::mkfifo(path("fifo.xml").c_str(), 0600));
    write("fifo-include.xml", "<r><xi:include href=\"" + path("fifo.xml") + "\"/></r>");
    EXPECT_NE(nullptr, caughtException<IO::FileNotFoundException>([&] { parseFile("fifo-include.xml"); }));
    EXPECT_NE(nullptr, caughtException<IO::FileNotFoundException>([&] { parseFile("absent.xml"); }));
}

// `levels` elements <e>, each inside the one before, around `inner`.
std::string nested(unsigned int levels, std::string const& inner) {
    // With zero levels the result is just the inner text; nested(2, "x") puts x inside two e
    // elements.
    std::string open;
    std::string close;
    for (unsigned int i = 0; i < levels; ++i) {
        open += "<e>";
        close = "</e>" + close;
    }
    return open + inner + close;
}

TEST_F(XMLParserIncludeTest, IncludesNestAtMostSixteenFilesDeepAndFitAWorkersStackAtBothLimits) {
    // chain0.xml ... chain<count-1>.xml: each includes the next inside `levels` elements; the
    // last holds `lastLevels` elements around a leaf.
    auto writeChain = [&](unsigned int count, unsigned int levels, unsigned int lastLevels) {
        // The count must be at least 1, because the last file is numbered count - 1. Files left by
        // a longer or earlier chain are overwritten where the numbers coincide.
        for (unsigned int i = 0; i + 1 < count; ++i) {
            std::string next = path("chain" + std::to_string(i + 1) + ".xml");
            write("chain" + std::to_string(i) + ".xml", nested(levels, "<xi:include href=\"" + next + "\"/>"));
        }
        write("chain" + std::to_string(count - 1) + ".xml", nested(lastLevels, "<leaf/>"));
    };
    // One of the two strings is filled: shape after a successful parse, error after an exception.
    struct Outcome {
        std::string shape;
        std::string error;
    };
    auto parseOnWorkerStack = [&]() {
        Outcome outcome;
        VeskTest::runOnWorkerStack([&] {
            // The exception arrives as a pointer that the handler owns. Its message is copied out
            // and the object deleted here, before the callable ends.
            try {
                XMLNodeElements const* node = parseFile("chain0.xml");
                // Follows the first child downwards, counting the root as 1. The walk ends at the
                // leaf, which is an empty element and so is not counted.
                unsigned int depth = 1;
                while (!node->elements.empty() && node->elements.front()->type == XMLNode::NODETYPE_ELEMENTS) {
                    node = static_cast<XMLNodeElements const*>(node->elements.front());
                    ++depth;
                }
                outcome.shape = std::to_string(depth) + " levels, then " + node->elements.front()->name;
            } catch (Exceptions::Exception* e) {
                outcome.error = e->mMessage.getCString();
                delete e;
            }
        });
        return outcome;
    };

    // Both limits at once: 16 nested includes and 1000 element levels across the 17 files.
    writeChain(17, 60, 1000 - 16 * 60);
    EXPECT_EQ("1000 levels, then leaf", parseOnWorkerStack().shape);
    // One more element in the last file makes 1001 levels, while the number of files stays within
    // its limit.
    writeChain(17, 60, 1000 - 16 * 60 + 1);
    EXPECT_EQ("XMLParser: Elements are nested deeper than 1000 levels.", parseOnWorkerStack().error);
    // 250 files, each including the next, used to overflow a worker's stack.
    writeChain(250, 1, 1);
    EXPECT_EQ("XMLParser: xi:include of '" + path("chain17.xml") + "' is nested deeper than 16 files",
              parseOnWorkerStack().error);
}

TEST_F(XMLParserIncludeTest, IncludedFilesAreBoundedByABudgetPerParse) {
    // Seven small files, each including the next ten times, used to make a million leaves.
    for (int i = 0; i < 7; ++i) {
        std::string includes;
        for (int n = 0; n < 10; ++n) {
            includes += "<xi:include href=\"" + path("fan" + std::to_string(i + 1) + ".xml") + "\"/>";
        }
        // For the last file the includes built above are dropped: they would name fan7.xml, which
        // is not written. It gets a plain leaf instead.
        write("fan" + std::to_string(i) + ".xml", i < 6 ? "<f>" + includes + "</f>" : "<leaf><v/></leaf>");
    }
    std::unique_ptr<XMLParserException> e = caughtException<XMLParserException>([&] { parseFile("fan0.xml"); });
    ASSERT_NE(nullptr, e);
    // Includes are counted as they are met, going down before going on. A fan5.xml with its ten
    // leaves counts 11 and a fan4.xml with all below it 111. Three files lead down to the first
    // fan3.xml and nine full fan4.xml make 1002; then come one fan4.xml, a full fan5.xml, another
    // fan5.xml and nine leaves, which is 1024. The next include is again a fan6.xml.
    EXPECT_EQ("XMLParser: xi:include of '" + path("fan6.xml") + "' exceeds the budget of 1024 included files",
              std::string(e->mMessage.getCString()));
    EXPECT_EQ(XMLParser::DEFAULT_INCLUDE_BUDGET, mParser->getIncludeBudget());

    // The budget is settable and counts each parse afresh: 1 + 10 files fit 11.
    write("two.xml", "<two><xi:include href=\"" + path("fan5.xml") + "\"/></two>");
    mParser->setIncludeBudget(11);
    // If the first round's files were still counted in the second, the budget of 11 would be used
    // up and that parse would fail.
    for (int round = 0; round < 2; ++round) {
        XMLNode const* included = parseFile("two.xml")->elements.front();
        EXPECT_EQ(10u, static_cast<XMLNodeElements const*>(included)->elements.size()) << round;
    }
    // The document itself is not counted, so fan5.xml and nine leaves use up the ten, and the last
    // leaf is refused.
    mParser->setIncludeBudget(10);
    EXPECT_NE(nullptr, caughtException<XMLParserException>([&] { parseFile("two.xml"); }));
}

TEST_F(XMLParserIncludeTest, TextBeyondTheBudgetIsRefusedBeforeItsBufferIsAllocated) {
    // A sparse file of 2 GiB: its buffer used to be allocated before the parse failed.
    std::string huge = path("huge.xml");
    {
        // The temporary stream creates an empty file and closes it at once, so that truncate has a
        // file to extend.
        std::ofstream(huge.c_str());
    }
    // The shift is done in 64 bits, since 2 GiB does not fit a 32-bit int. The size is eight times
    // the text budget of 268435456 bytes.
    ASSERT_EQ(0, ::truncate(huge.c_str(), int64_t(2) << 30));
    write("main.xml", "<main>\n<xi:include href=\"" + huge + "\"/></main>");
    VeskTest::CountingAllocator* counting = new VeskTest::CountingAllocator();
    // The shared pointer takes the allocator over, and counting stays usable for the rest of the
    // test because this pointer lives as long.
    SharedPtr<Memory::Allocator> allocator(counting);
    ParserPtr parser(new (allocator) XMLParser());
    std::string const message = "XMLParser: the document and its includes exceed the text budget of 268435456 bytes";
    struct Case {
        char const* file;
        unsigned int line;
        unsigned int column;
    } const cases[] = {
        {"main.xml", 2, static_cast<unsigned int>(20 + huge.size())},  // at the include element
        {"huge.xml", 1, 0},
    };
    for (Case const& c : cases) {
        std::unique_ptr<XMLParserException> e =
            caughtException<XMLParserException>([&] { parser->parseFile(path(c.file).c_str(), &mFileSystem); });
        ASSERT_NE(nullptr, e) << c.file;
        EXPECT_EQ(message, e->mMessage.getCString()) << c.file;
        EXPECT_EQ(c.line, e->mLine) << c.file;
        EXPECT_EQ(c.column, e->mRow) << c.file;
    }
    std::lock_guard<std::mutex> guard(counting->mLock);
    // No single request reached 1 MiB, so no buffer of the file's size was ever asked for. The
    // lock is held while the recorded sizes are read.
    EXPECT_LT(*std::max_element(counting->mAllocSizes.begin(), counting->mAllocSizes.end()), 1u << 20);
}

TEST_F(XMLParserIncludeTest, TheTextBudgetCountsEveryIncludedFile) {
    write("part.xml", "<part><p/></part>");  // 17 bytes
    write("main.xml", "<m><xi:include href=\"" + path("part.xml") + "\"/><xi:include href=\"" + path("part.xml") +
                          "\"/></m>");
    // The size is read back from the file because it depends on the length of the temporary
    // directory's path.
    uint64_t const mainSize = VeskTest::readTextFile(path("main.xml")).size();
    // The same file included twice counts twice: 2 * 17 = 34 bytes on top of the document. A total
    // equal to the budget still passes, and one byte less fails.
    mParser->setTextBudget(mainSize + 34);
    EXPECT_EQ(2u, parseFile("main.xml")->elements.size());
    mParser->setTextBudget(mainSize + 33);
    std::unique_ptr<XMLParserException> e = caughtException<XMLParserException>([&] { parseFile("main.xml"); });
    ASSERT_NE(nullptr, e);
    EXPECT_EQ("XMLParser: the document and its includes exceed the text budget of " + std::to_string(mainSize + 33) +
                  " bytes",
              e->mMessage.getCString());
}

// Two files could answer to part.xml. The one in the working directory must be taken, and the one
// beside the including document must not.
TEST_F(XMLParserIncludeTest, RelativeIncludesResolveAgainstTheWorkingDirectory) {
    std::filesystem::create_directory(path("sub"));
    write("sub/main.xml", "<main><xi:include href=\"part.xml\"/></main>");
    write("sub/part.xml", "<wrong/>");
    write("part.xml", "<part><p/></part>");
    char saved[4096];
    ASSERT_NE(nullptr, ::getcwd(saved, sizeof(saved)));
    // The working directory belongs to the whole process, so it has to be set back before anything
    // can leave the test early.
    ASSERT_EQ(0, ::chdir(mDir.path().c_str()));
    XMLNodeElements* root = nullptr;
    // An exception that escaped here would skip the way back to the old directory. It is recorded
    // with ADD_FAILURE, which does not return, and the null root then ends the test after the
    // directory has been restored.
    try {
        root = mParser->parseFile("sub/main.xml", &mFileSystem);
    } catch (Exceptions::Exception* e) {
        ADD_FAILURE() << e->mMessage.getCString();
        delete e;
    }
    ASSERT_EQ(0, ::chdir(saved));
    ASSERT_NE(nullptr, root);
    EXPECT_EQ("main(part(p/ ) )", shape(root));
}

// The expected value is a std::string and not a plain pointer because one case contains a zero
// byte.
struct ConversionCase {
    char const* text;
    std::string expected;
};

TEST(XMLParserConvert, SpecialCharacters) {
    // The result of one replacement can take part in another: the text of the third case first
    // becomes an escaped '<' and then the '<' itself. A numeric code keeps its low eight bits, so
    // 321 gives 321 - 256 = 65, the letter A. A code without digits gives a zero byte, and one
    // without a semicolon is left as it stands.
    ConversionCase const cases[] = {
        {"a &lt; b &amp;&amp; c &gt; d", "a < b && c > d"},
        {"&quot;q&quot; &apos;s&apos;", "\"q\" 's'"},
        {"&amp;lt;", "<"},
        {"&#65;&#66;C", "ABC"},
        {"&#321;", "A"},  // the low eight bits
        {"x&#zz;y", std::string("x\0y", 3)},
        {"&#65 and no semicolon", "&#65 and no semicolon"},
        {"lone & and # stay", "lone & and # stay"},
        {"", ""},
    };
    for (ConversionCase const& c : cases) {
        BasicString<char> text(c.text);
        // The text is converted in place and can become shorter, so its length has to be asked for
        // again afterwards.
        XMLParser::convertSpecialCharacters(text);
        // Building the string from pointer and length keeps what follows a zero byte; from the
        // pointer alone, the case with zz would end after x.
        EXPECT_EQ(c.expected, std::string(text.getCString(), text.getLength())) << c.text;
    }
}

}  // namespace

/*
 * Drives XMLTreeBuilder through its public calls and checks the exact text that XMLWriter makes of
 * the resulting nodes. The usual path is startXMLTree, then elements, attributes and subtrees,
 * then getRoot, whose nodes the helper `written` turns into a string for comparison. Wrong use of
 * the builder is recorded as assertions, which takeAssertions hands over and clears, so tests that
 * provoke them collect them before provoking the next ones. Further tests cover moving a tree
 * between builders, the return of its memory to the allocator, and reading written text back
 * through XMLParser.
 */
#include "support/caughtexception.h"
#include "support/countingallocator.h"
#include "support/kitexception.h"
#include "support/testsupport.h"

#include <vesk/common/exceptions/argumentexception.h>
#include <vesk/common/library.h>
#include <vesk/common/memory/memorystream.h>
#include <vesk/common/parser/xml/xmlparser.h>
#include <vesk/common/parser/xml/xmltreebuilder.h>
#include <vesk/common/parser/xml/xmlwriter.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using namespace VESK::Common;
using namespace VESK::Common::Parser::XML;

namespace {

// Ends the life of objects made with `new (allocator) T`, the form used here for both the builder
// and the parser.
template <class T>
struct KitDeleter {
    void operator()(T* object) const { delete object; }
};
typedef std::unique_ptr<XMLTreeBuilder, KitDeleter<XMLTreeBuilder>> BuilderPtr;

// The allocator reaches the builder only through the new expression. Builders made with the
// default share one allocator, which addTree demands of the two trees it joins; tests that count
// blocks or want a refusal pass their own.
BuilderPtr makeBuilder(SharedPtr<Memory::Allocator> const& allocator = Library::getTempAlloc()) {
    return BuilderPtr(new (allocator) XMLTreeBuilder());
}

// Writes the tree into memory and returns the bytes as a string. The header has to be written
// first because the writer simply appends to the stream; it is left out by default, so most
// expectations start at the root element.
std::string written(XMLNode* node, bool header = false) {
    Memory::MemoryStream stream("xml", 64);
    XMLWriter writer;
    if (header) {
        writer.writeHeader(&stream);
    }
    writer.writeTree(&stream, node);
    std::string text(static_cast<std::size_t>(stream.getLength()), '\0');
    // Writing leaves the position behind the last byte, so without this seek the read would not
    // start at the beginning of the text.
    stream.seek(0, IO::Stream::SORIGIN_BEGIN);
    stream.read(&text[0], text.size());
    return text;
}

// Each level adds one tab, with the root at none. The attribute is added after `v` and therefore
// lands on `v`, not on the open element `child`.
TEST(XMLTreeBuilder, WritesNestedElementsWithTabsAndTheHeader) {
    BuilderPtr builder = makeBuilder();
    builder->startXMLTree("root", true);
    builder->enterSubTree("child");
    builder->addElemInt32("v", 5);
    builder->addAttribBool("on", true);
    EXPECT_TRUE(builder->exitSubTree("child"));
    EXPECT_EQ(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n"
        "<root>\n"
        "\t<child>\n"
        "\t\t<v on=\"1\">5</v>\n"
        "\t</child>\n"
        "</root>\n",
        written(builder->getRoot(), true));
}

// Pins the text form of each value type, which differs between elements and attributes: 0.1f is
// "0.1" as an element but "0.100000" as an attribute, and a boolean is "true" as an element but
// "1" or "0" as an attribute. Elements keep six significant digits, so 1.23456789 becomes 1.23457.
// Attributes come out sorted by name: added as z, a, m, u, b, they are written a, b, m, u, z.
TEST(XMLTreeBuilder, ValueForms) {
    BuilderPtr builder = makeBuilder();
    builder->startXMLTree("r", true);
    builder->addElemFloat32("f", 0.1f);
    builder->addAttribFloat32("z", 0.1f);
    builder->addAttribText("a", "x");
    builder->addAttribInt32("m", -3);
    builder->addAttribUInt32("u", 4294967295u);
    builder->addAttribBool("b", false);
    builder->addElemFloat64("d", 1.23456789);
    builder->addElemFloat64("big", 1e300);
    builder->addElemBool("t", true);
    builder->addElemBool("n", false);
    builder->addElemInt64("i", INT64_MIN);
    builder->addElemUInt64("u", UINT64_MAX);
    builder->addElemUInt32("w", 4294967295u);
    builder->addElemVec3f("v3f", Math::Vec3<float>(1.5f, -2, 0.1f));
    builder->addElemVec3i32("v3i", Math::Vec3<int>(-1, 0, 7));
    builder->addElemVec3u32("v3u", Math::Vec3<unsigned int>(4294967295u, 1, 2));
    builder->addElemVec2f("v2f", Math::Vec2<float>(1e-7f, 3));
    builder->addElemVec2i32("v2i", Math::Vec2<int>(INT_MIN, 5));
    builder->addElemVec2u32("v2u", Math::Vec2<unsigned int>(8, 9));
    // Empty text still gives a start and an end tag, `<s></s>`, whereas addElemEmpty gives the
    // short form `<e/>`.
    builder->addElemText("s", "");
    builder->addElemEmpty("e");
    builder->addAttribText("k", "v");
    // An element opened as a subtree is written with its start and end tags on separate lines even
    // when it has no children.
    builder->enterSubTree("sub");
    builder->exitSubTree(nullptr);
    EXPECT_EQ(
        "<r>\n"
        "\t<f a=\"x\" b=\"0\" m=\"-3\" u=\"4294967295\" z=\"0.100000\">0.1</f>\n"
        "\t<d>1.23457</d>\n"
        "\t<big>1e+300</big>\n"
        "\t<t>true</t>\n"
        "\t<n>false</n>\n"
        "\t<i>-9223372036854775808</i>\n"
        "\t<u>18446744073709551615</u>\n"
        "\t<w>4294967295</w>\n"
        "\t<v3f>1.5/-2/0.1</v3f>\n"
        "\t<v3i>-1/0/7</v3i>\n"
        "\t<v3u>4294967295/1/2</v3u>\n"
        "\t<v2f>1e-07/3</v2f>\n"
        "\t<v2i>-2147483648/5</v2i>\n"
        "\t<v2u>8/9</v2u>\n"
        "\t<s></s>\n"
        "\t<e k=\"v\"/>\n"
        "\t<sub>\n"
        "\t</sub>\n"
        "</r>\n",
        written(builder->getRoot()));
}

// Two positions are kept apart here: the open element, which receives new children, and the node
// made last, which receives attributes. exitSubTree changes the first only when the given name is
// that of the open element and this is not the root.
TEST(XMLTreeBuilder, ExitRulesAndTheCurrentNode) {
    BuilderPtr builder = makeBuilder();
    builder->startXMLTree("r", true);
    EXPECT_FALSE(builder->exitSubTree("r"));  // the root stays open
    builder->enterSubTree("a");
    builder->addElemText("t", "1");
    EXPECT_FALSE(builder->exitSubTree("r"));  // not the open element: nothing popped
    builder->addElemText("u", "2");
    EXPECT_TRUE(builder->exitSubTree("a"));
    builder->addAttribText("late", "1");  // goes to the node made last, not to a
    // Lands beside `a` under the root, which shows that the successful exit moved the open element
    // up one level.
    builder->addElemText("after", "3");
    EXPECT_EQ("<r>\n\t<a>\n\t\t<t>1</t>\n\t\t<u late=\"1\">2</u>\n\t</a>\n\t<after>3</after>\n</r>\n",
              written(builder->getRoot()));
    // The cursor of a left element stands at its first child.
    XMLNodeElements* a = builder->getRoot()->getNextElements("a");
    ASSERT_NE(nullptr, a);
    EXPECT_STREQ("t", a->getNextNode()->name);
}

// The loop opens 1100 elements below the root, so the leaf sits at depth 1101 and would need 1101
// tabs without the limit.
TEST(XMLTreeBuilder, IndentationStopsAt1024Tabs) {
    BuilderPtr builder = makeBuilder();
    builder->startXMLTree("e", false);
    for (int depth = 1; depth <= 1100; ++depth) {
        builder->enterSubTree("e");
    }
    builder->addElemEmpty("leaf");
    std::string text = written(builder->getRoot());
    std::string const leafLine = std::string(1024, '\t') + "<leaf/>\n";
    // The leading line break anchors the match at a line start, so exactly 1024 tabs are proven,
    // not merely the last 1024 of a longer run.
    EXPECT_NE(std::string::npos, text.find("\n" + leafLine));
    // Searches the whole text, so the start and end tags of the elements deeper than 1024 are held
    // to the limit as well.
    EXPECT_EQ(std::string::npos, text.find(std::string(1025, '\t')));
}

// Covers calls before startXMLTree, typed values without string copies, and a null tree given to
// the writer. The first two are recorded and execution goes on; the last one throws.
TEST(XMLTreeBuilder, MisuseRaisesAssertionsAndChangesNothing) {
    BuilderPtr builder = makeBuilder();
    builder->addElemText("x", "1");
    builder->addAttribText("x", "1");
    EXPECT_FALSE(builder->exitSubTree(nullptr));
    // One assertion for each of the three calls above. Taking them also empties the record, so the
    // count of two further down covers only the typed calls.
    EXPECT_EQ(3u, VeskTest::takeAssertions().size());
    EXPECT_EQ(nullptr, builder->getRoot());

    // Typed operations need copies: without them nothing is added.
    builder->startXMLTree("r", false);
    char const* name = "keep";
    builder->addElemText(name, "v");
    // Both sides are `char const*`, so EXPECT_EQ compares addresses, not characters. With
    // copyStrings off, the caller's strings must therefore outlive the tree.
    EXPECT_EQ(name, builder->getCurrentNode()->name);  // stored, not copied
    builder->addAttribInt32("n", 1);
    builder->addElemInt32("m", 2);
    std::vector<std::string> assertions = VeskTest::takeAssertions();
    ASSERT_EQ(2u, assertions.size());
    EXPECT_EQ("copyStrings\nError Message: Used without copyStrings enabled !", assertions[0]);
    EXPECT_EQ("<r>\n\t<keep>v</keep>\n</r>\n", written(builder->getRoot()));

    XMLWriter writer;
    Memory::MemoryStream stream("xml", 64);
    EXPECT_EQ("node: NULL pointer node in the tree",
              VeskTest::thrownMessage<Exceptions::ArgumentNullException>([&] { writer.writeTree(&stream, nullptr); }));
}

// addTree moves the nodes instead of duplicating them: the source builder ends up with neither a
// root nor a current node. The grafted root becomes the node made last, so the next attribute goes
// to `part`, while `open` remains the open element and `next` becomes a sibling of `part`.
TEST(XMLTreeBuilder, AddTreeGraftsAnotherBuildersTree) {
    BuilderPtr builder = makeBuilder();
    builder->startXMLTree("r", true);
    builder->enterSubTree("open");
    {
        // The source builder is destroyed at the end of this block, before the joined tree is
        // written, so the grafted nodes must no longer depend on it.
        BuilderPtr other = makeBuilder();
        other->startXMLTree("part", true);
        other->addElemInt32("v", 7);
        builder->addTree(other.get());
        EXPECT_EQ(nullptr, other->getRoot());
        EXPECT_EQ(nullptr, other->getCurrentNode());
        other->startXMLTree("again", true);  // the emptied builder starts over
    }
    EXPECT_STREQ("part", builder->getCurrentNode()->name);
    builder->addAttribText("grafted", "1");
    builder->addElemText("next", "x");
    EXPECT_EQ("<r>\n\t<open>\n\t\t<part grafted=\"1\">\n\t\t\t<v>7</v>\n\t\t</part>\n\t\t<next>x</next>\n\t</open>\n</r>\n",
              written(builder->getRoot()));

    // Each refused tree breaks one condition only: `plain` shares the allocator but not the copy
    // flag, `stranger` shares the flag but not the allocator. This way each call yields its own
    // message.
    BuilderPtr plain = makeBuilder();
    plain->startXMLTree("p", false);
    VeskTest::CountingAllocator* counting = new VeskTest::CountingAllocator();
    SharedPtr<Memory::Allocator> foreign(counting);
    BuilderPtr stranger = makeBuilder(foreign);
    stranger->startXMLTree("s", true);
    builder->addTree(nullptr);
    builder->addTree(plain.get());
    builder->addTree(stranger.get());
    std::vector<std::string> assertions = VeskTest::takeAssertions();
    ASSERT_EQ(3u, assertions.size());
    EXPECT_EQ("tree\nError Message: Tree cannot be a NULL pointer", assertions[0]);
    EXPECT_EQ("tree->copyStrings == copyStrings\nError Message: We cannot add a tree with a different copyStrings flag",
              assertions[1]);
    EXPECT_EQ("tree->mAllocator == mAllocator\nError Message: We cannot add a tree with a different allocator",
              assertions[2]);
    // A refused tree stays with its builder, in contrast to the accepted one above, whose builder
    // was emptied.
    EXPECT_NE(nullptr, plain->getRoot());
    EXPECT_NE(nullptr, stranger->getRoot());
}

// Fills and deletes the same large tree twice. The mark is taken after the first deletion, not
// before the first tree, so blocks the builder may keep for reuse are tolerated, but a second
// round must not leave more than the first.
TEST(XMLTreeBuilder, TreeMemoryGoesBackWithTheTree) {
    VeskTest::CountingAllocator* counting = new VeskTest::CountingAllocator();
    SharedPtr<Memory::Allocator> allocator(counting);
    BuilderPtr builder = makeBuilder(allocator);
    std::size_t afterFirstTree = 0;
    for (int round = 0; round < 2; ++round) {
        builder->startXMLTree("r", true);
        std::size_t const empty = counting->liveBlocks();
        for (int i = 0; i < 500; ++i) {
            builder->enterSubTree("group");
            builder->addAttribText("name", "first");
            // Sets `name` a second time on the same element, so the memory of the earlier value is
            // part of what has to be returned.
            builder->addAttribText("name", "replaced");
            builder->addElemFloat32("x", static_cast<float>(i));
            builder->exitSubTree("group");
        }
        EXPECT_GT(counting->liveBlocks(), empty);
        builder->deleteXMLTree();
        if (round == 0) {
            afterFirstTree = counting->liveBlocks();
        }
    }
    EXPECT_EQ(afterFirstTree, counting->liveBlocks());
    builder.reset();
    // `allocator` still holds the counting allocator here, so its count can be read after the
    // builder is gone.
    EXPECT_EQ(0u, counting->liveBlocks());
    EXPECT_TRUE(counting->mForeignFrees.empty());
}

// Builds, writes, parses and reads back, then writes the parsed tree again. The floats 0.25 and
// 2.5 have exact binary forms and few digits, so they survive the shortened decimal text and can
// be compared with plain equality.
TEST(XMLTreeBuilder, WrittenTreesParseBackToTheSameValues) {
    BuilderPtr builder = makeBuilder();
    builder->startXMLTree("config", true);
    builder->addAttribUInt32("version", 3);
    builder->enterSubTree("entity");
    builder->addAttribText("name", "scout");
    builder->addAttribFloat32("radius", 0.25f);
    builder->addAttribBool("active", true);
    builder->addElemFloat32("speed", 2.5f);
    builder->addElemInt64("id", -1234567890123LL);
    builder->addElemBool("visible", false);
    builder->addElemEmpty("marker");
    builder->exitSubTree("entity");
    builder->addElemText("note", "two words");
    std::string text = written(builder->getRoot(), true);

    std::unique_ptr<XMLParser, KitDeleter<XMLParser>> parser(new (Library::getTempAlloc()) XMLParser());
    // parseBuffer is given a writable pointer, so it works on a copy and `text` stays intact for
    // the final comparison.
    std::vector<char> buffer(text.begin(), text.end());
    XMLNodeElements* root = parser->parseBuffer(buffer.data(), static_cast<unsigned int>(buffer.size()), false);
    unsigned int version = 0;
    EXPECT_TRUE(root->getAttributeUInt32(version, "version"));
    EXPECT_EQ(3u, version);
    XMLNodeElements* entity = root->getNextElements("entity");
    ASSERT_NE(nullptr, entity);
    EXPECT_STREQ("scout", entity->getAttributeString("name"));
    float radius = 0;
    bool active = false;
    EXPECT_TRUE(entity->getAttributeFloat32(radius, "radius"));
    EXPECT_TRUE(entity->getAttributeBool(active, "active"));
    EXPECT_EQ(0.25f, radius);
    EXPECT_TRUE(active);
    float speed = 0;
    int64_t id = 0;
    // Starts as the opposite of the stored value, so a read that leaves the variable alone is
    // noticed.
    bool visible = true;
    // Children are read in the order they were added, since each getNext call continues from the
    // element's cursor. Attributes are looked up by name, so their order above is free.
    EXPECT_TRUE(entity->getNextFloat32(speed, "speed"));
    EXPECT_TRUE(entity->getNextInt64(id, "id"));
    EXPECT_TRUE(entity->getNextBool(visible, "visible"));
    EXPECT_TRUE(entity->checkNextEmpty("marker"));
    EXPECT_EQ(2.5f, speed);
    EXPECT_EQ(-1234567890123LL, id);
    EXPECT_FALSE(visible);
    char const* note = nullptr;
    EXPECT_TRUE(root->getNextText(note, "note"));
    EXPECT_STREQ("two words", note);
    EXPECT_TRUE(root->atLastNode());
    // The reads above have moved the cursors of root and entity, yet the whole tree is written
    // again, byte for byte the same.
    EXPECT_EQ(text, written(root, true));
}

}  // namespace

/*
 * Tests the nodes of a parsed XML tree: the cursor by which a parent hands out its children, the
 * typed reading of texts and attributes, and the order of attributes. The fixture parses a short
 * document, and the tests read from the root it returns. A getNext reader looks at the child that
 * follows the cursor, so reading the same child again needs a rewind with initSearch.
 * Out-parameters are often preset to a marker value, which shows whether a failed reader left them
 * alone.
 */
#include "support/testsupport.h"

#include <vesk/common/library.h>
#include <vesk/common/parser/xml/xmlnodeelements.h>
#include <vesk/common/parser/xml/xmlnodetext.h>
#include <vesk/common/parser/xml/xmlparser.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using namespace VESK::Common;
using namespace VESK::Common::Parser::XML;

namespace {

// Parses a document whose root's children the tests read.
class XMLNodeTest : public ::testing::Test {
protected:
    // The buffer dies when this method returns. The last argument therefore asks parseBuffer to
    // copy the strings; without it the names and texts of the returned tree would point into freed
    // memory.
    XMLNodeElements* parse(std::string const& text) {
        std::vector<char> buffer(text.begin(), text.end());
        return mParser->parseBuffer(buffer.data(), static_cast<unsigned int>(buffer.size()), true);
    }

    struct Deleter {
        void operator()(XMLParser* parser) const { delete parser; }
    };
    // One parser serves a whole test, also when the test parses in a loop. Each root is read only
    // until the next parse on the same parser.
    std::unique_ptr<XMLParser, Deleter> mParser{new (Library::getTempAlloc()) XMLParser()};
};

// The cursor starts before the first child. Asking for b while a is next fails without writing x
// and without moving the cursor, which is why a can still be fetched afterwards.
TEST_F(XMLNodeTest, CursorNeverSearchesPastTheChildAtIt) {
    XMLNodeElements* root = parse("<r><a/><b>1</b></r>");
    int x = -5;
    EXPECT_EQ(nullptr, root->getCurrentNode());
    EXPECT_FALSE(root->getNextInt32(x, "b"));
    EXPECT_EQ(-5, x);
    XMLNode* a = root->getNextNode("a");
    ASSERT_NE(nullptr, a);
    EXPECT_TRUE(a->isEmpty());
    EXPECT_FALSE(root->atLastNode());
    EXPECT_TRUE(root->getNextInt32(x, "b"));
    EXPECT_EQ(1, x);
    EXPECT_TRUE(root->atLastNode());
    EXPECT_STREQ("b", root->getCurrentNode()->name);
    // The cursor stands at the last child. A search for b gives null although the current child
    // has that name, because the search looks at what follows the cursor.
    EXPECT_EQ(nullptr, root->getNextNode("b"));
    EXPECT_EQ(nullptr, root->getNextNode());

    // The rewind puts the cursor before the first child again, and the same node object is handed
    // out a second time.
    root->initSearch();
    EXPECT_EQ(a, root->getNextNode());
    EXPECT_EQ(a, root->getCurrentNode());
}

// A reader moves the cursor once the name matches, even if the kind of child does not fit. That is
// why c and t occur twice: the failed call uses up the first one, and the next call reads the
// second.
TEST_F(XMLNodeTest, ReadersByKindOfChild) {
    XMLNodeElements* root = parse("<r><e/><c></c><c></c><t>x</t><t>y</t><k><z/></k><m/><m/></r>");
    int x = -5;
    char const* text = nullptr;
    // An empty element converts the empty string.
    EXPECT_TRUE(root->getNextInt32(x, "e"));
    EXPECT_EQ(0, x);
    // An element without children is no value, but its text is the empty string.
    x = -5;
    EXPECT_FALSE(root->getNextInt32(x, "c"));
    EXPECT_EQ(-5, x);
    EXPECT_TRUE(root->getNextText(text, "c"));
    EXPECT_STREQ("", text);
    // A text child of the asked name is taken by getNextElements all the same.
    EXPECT_EQ(nullptr, root->getNextElements("t"));
    EXPECT_STREQ("x", root->getCurrentNode()->text);
    EXPECT_TRUE(root->getNextText(text, "t"));
    EXPECT_STREQ("y", text);
    // An element with children has no text.
    EXPECT_FALSE(root->getNextText(text, "k"));
    EXPECT_STREQ("k", root->getCurrentNode()->name);
    // checkNextEmpty peeks. If it moved the cursor, these two calls would use up both m elements
    // and getNextElements would find none.
    EXPECT_TRUE(root->checkNextEmpty("m"));
    EXPECT_TRUE(root->checkNextEmpty("m"));
    XMLNodeElements* empty = root->getNextElements("m");
    ASSERT_NE(nullptr, empty);
    // An empty element is handed out through the XMLNodeElements type, so the pointer alone does
    // not tell it from an element with children; its type field does.
    EXPECT_EQ(XMLNode::NODETYPE_EMPTY, empty->type);
    EXPECT_FALSE(root->checkNextEmpty("x"));
}

// Both calls on an empty list raise an assertion and then still return null. The message is
// fetched after each call, so that each fetch finds a single assertion.
TEST_F(XMLNodeTest, LastElementOfAnEmptyListIsAnAssertion) {
    XMLNodeElements* root = parse("<r><k></k></r>");
    XMLNodeElements* k = root->getNextElements("k");
    ASSERT_NE(nullptr, k);
    EXPECT_EQ(nullptr, k->removeLastElement());
    EXPECT_EQ("!elements.empty()\nError Message: Cannot remove last element from an empty node list",
              VeskTest::takeSingleAssertion());
    EXPECT_EQ(nullptr, k->getLastElement());
    EXPECT_EQ("!elements.empty()\nError Message: Cannot get last element from an empty elements node",
              VeskTest::takeSingleAssertion());
    // getLastElement leaves k in the list, while removeLastElement takes it out. With the list
    // empty, atLastNode is true although the cursor had already moved to k.
    EXPECT_EQ(k, root->getLastElement());
    EXPECT_EQ(k, root->removeLastElement());
    EXPECT_TRUE(root->elements.empty());
    EXPECT_TRUE(root->atLastNode());
}

// One text and what each typed getter must return for it. There is no float member, because the
// expected float is float64 narrowed.
struct TextCase {
    char const* text;
    int int32;
    unsigned int uint32;
    int64_t int64;
    uint64_t uint64;
    double float64;
    bool boolean;
};

// Blanks and a sign may come first, and conversion stops at the first character that does not fit:
// 12abc gives 12, and 1.5e3 gives 1 as an integer but 1500 as a double. A text without a leading
// number gives 0.
TEST_F(XMLNodeTest, TypedTextConversions) {
    // Values out of range follow the target type: 4294967295 becomes INT_MAX as an int, and -1
    // wraps to the largest unsigned value. The very long negative number gives INT64_MIN, and its
    // expected uint32 of 0 equals the low 32 bits of that. A bool is true for 1 and for a text
    // that begins with true in small or capital letters, so trueish is true, while tr and 12abc
    // are false.
    TextCase const cases[] = {
        {"12abc", 12, 12u, 12, 12u, 12.0, false},
        {"-1", -1, 4294967295u, -1, UINT64_MAX, -1.0, false},
        {"  +7", 7, 7u, 7, 7u, 7.0, false},
        {"4294967295", INT_MAX, 4294967295u, 4294967295, 4294967295u, 4294967295.0, false},
        {"-99999999999999999999", INT_MIN, 0u, INT64_MIN, UINT64_MAX, -1e20, false},
        {"1.5e3", 1, 1u, 1, 1u, 1500.0, false},
        {"1", 1, 1u, 1, 1u, 1.0, true},
        {"0", 0, 0u, 0, 0u, 0.0, false},
        {"TRUE", 0, 0u, 0, 0u, 0.0, true},
        {"trueish", 0, 0u, 0, 0u, 0.0, true},
        {"tr", 0, 0u, 0, 0u, 0.0, false},
        {"yes", 0, 0u, 0, 0u, 0.0, false},
    };
    for (TextCase const& c : cases) {
        std::string doc = std::string("<r><v>") + c.text + "</v></r>";
        XMLNodeElements* root = parse(doc);
        // The cast needs v to be a text node. This holds because no text in the table is empty; an
        // element with nothing between its tags would come back without children and without text.
        XMLNodeText* v = static_cast<XMLNodeText*>(root->getNextNode("v"));
        ASSERT_NE(nullptr, v) << c.text;
        EXPECT_EQ(c.int32, v->getInt32()) << c.text;
        EXPECT_EQ(c.uint32, v->getUInt32()) << c.text;
        EXPECT_EQ(c.int64, v->getInt64()) << c.text;
        EXPECT_EQ(c.uint64, v->getUInt64()) << c.text;
        EXPECT_EQ(c.float64, v->getFloat64()) << c.text;
        EXPECT_EQ(static_cast<float>(c.float64), v->getFloat32()) << c.text;
        EXPECT_EQ(c.boolean, v->getBool()) << c.text;

        // The cursor readers convert exactly alike.
        int int32 = -9;
        unsigned int uint32 = 9;
        int64_t int64 = -9;
        uint64_t uint64 = 9;
        float float32 = -9;
        double float64 = -9;
        // Starting from the opposite of the expected value exposes a reader that returns true
        // without writing. The numbers above start at values that the table does not contain.
        bool boolean = !c.boolean;
        // A successful read moves the cursor past v, the root's sole child, so each reader needs a
        // rewind of its own.
        root->initSearch();
        EXPECT_TRUE(root->getNextInt32(int32, "v"));
        root->initSearch();
        EXPECT_TRUE(root->getNextUInt32(uint32, "v"));
        root->initSearch();
        EXPECT_TRUE(root->getNextInt64(int64, "v"));
        root->initSearch();
        EXPECT_TRUE(root->getNextUInt64(uint64, "v"));
        root->initSearch();
        EXPECT_TRUE(root->getNextFloat32(float32, "v"));
        root->initSearch();
        EXPECT_TRUE(root->getNextFloat64(float64, "v"));
        root->initSearch();
        EXPECT_TRUE(root->getNextBool(boolean, "v"));
        EXPECT_EQ(c.int32, int32) << c.text;
        EXPECT_EQ(c.uint32, uint32) << c.text;
        EXPECT_EQ(c.int64, int64) << c.text;
        EXPECT_EQ(c.uint64, uint64) << c.text;
        EXPECT_EQ(static_cast<float>(c.float64), float32) << c.text;
        EXPECT_EQ(c.float64, float64) << c.text;
        EXPECT_EQ(c.boolean, boolean) << c.text;
    }
}

// The next component is read only if '/' directly follows the last one; where the scan stops, the
// remaining components are 0. So 1.5/2/3 gives (1.5, 2, 3) as floats but (1, 0, 0) as integers,
// because an integer ends at the point.
TEST_F(XMLNodeTest, VectorTexts) {
    // In the integer vectors 4294967296 is clamped to the largest value of the type, whereas -1
    // still wraps as unsigned. Blanks before a number are skipped, and an x in place of a number
    // gives 0.
    struct Case {
        char const* text;
        Math::Vec3<float> f;
        Math::Vec3<int> i;
        Math::Vec3<unsigned int> u;
    } const cases[] = {
        {"1.5/2/3", {1.5f, 2, 3}, {1, 0, 0}, {1, 0, 0}},
        {"1.5 /2 /3", {1.5f, 0, 0}, {1, 0, 0}, {1, 0, 0}},  // a blank before '/' ends the scan
        {" -1/ +2/x", {-1, 2, 0}, {-1, 2, 0}, {4294967295u, 2, 0}},
        {"-1/4294967296/7", {-1, 4294967296.0f, 7}, {-1, INT_MAX, 7}, {4294967295u, 4294967295u, 7}},
        {"0.5/-2/9", {0.5f, -2, 9}, {0, 0, 0}, {0, 0, 0}},
    };
    for (Case const& c : cases) {
        XMLNodeElements* root = parse(std::string("<r><v>") + c.text + "</v></r>");
        XMLNodeText* node = static_cast<XMLNodeText*>(root->getNextNode("v"));
        ASSERT_NE(nullptr, node) << c.text;
        EXPECT_EQ(c.f, node->getVec3f()) << c.text;
        // The table lists three components, so the fourth one, mW, is checked separately and must
        // be zero.
        EXPECT_EQ(0.0f, node->getVec3f().mW) << c.text;
        EXPECT_EQ(c.i, node->getVec3i32()) << c.text;
        EXPECT_EQ(c.u, node->getVec3u32()) << c.text;
        Math::Vec2<float> const f2(c.f.mX, c.f.mY);
        Math::Vec2<int> const i2(c.i.mX, c.i.mY);
        Math::Vec2<unsigned int> const u2(c.u.mX, c.u.mY);
        EXPECT_EQ(f2, node->getVec2f()) << c.text;
        EXPECT_EQ(i2, node->getVec2i32()) << c.text;
        EXPECT_EQ(u2, node->getVec2u32()) << c.text;

        Math::Vec3<float> f(9, 9, 9);
        Math::Vec3<int> i(9, 9, 9);
        Math::Vec3<unsigned int> u(9, 9, 9);
        Math::Vec2<float> rf2(9, 9);
        Math::Vec2<int> ri2(9, 9);
        Math::Vec2<unsigned int> ru2(9, 9);
        root->initSearch();
        EXPECT_TRUE(root->getNextVec3f(f, "v"));
        root->initSearch();
        EXPECT_TRUE(root->getNextVec3i32(i, "v"));
        root->initSearch();
        EXPECT_TRUE(root->getNextVec3u32(u, "v"));
        root->initSearch();
        EXPECT_TRUE(root->getNextVec2f(rf2, "v"));
        root->initSearch();
        EXPECT_TRUE(root->getNextVec2i32(ri2, "v"));
        root->initSearch();
        EXPECT_TRUE(root->getNextVec2u32(ru2, "v"));
        EXPECT_EQ(c.f, f) << c.text;
        EXPECT_EQ(c.i, i) << c.text;
        EXPECT_EQ(c.u, u) << c.text;
        EXPECT_EQ(f2, rf2) << c.text;
        EXPECT_EQ(i2, ri2) << c.text;
        EXPECT_EQ(u2, ru2) << c.text;
    }
}

TEST_F(XMLNodeTest, AttributeReaders) {
    // The child x is there because an empty element is not accepted as the root of a document.
    XMLNode* root = parse(
        "<r max=\"4294967295\" minus=\"-1\" lead=\"12abc\" f=\" 0.5\" T=\"TRUE\" F=\"False\" Fy=\"falsey\" "
        "Tx=\"truex\" one=\"1\" zero=\"0\" none=\"\" tru=\"tru\"><x/></r>");
    unsigned int u = 0;
    EXPECT_TRUE(root->getAttributeUInt32(u, "max"));
    EXPECT_EQ(4294967295u, u);
    u = 0;
    EXPECT_TRUE(root->getAttributeUInt32(u, "minus"));
    EXPECT_EQ(4294967295u, u);
    int i = 0;
    EXPECT_TRUE(root->getAttributeInt32(i, "lead"));
    EXPECT_EQ(12, i);
    float f = 0;
    EXPECT_TRUE(root->getAttributeFloat32(f, "f"));
    EXPECT_EQ(0.5f, f);
    // A missing attribute leaves i as it was and is reported by the return value;
    // getAttributeString reports it with null.
    i = 3;
    EXPECT_FALSE(root->getAttributeInt32(i, "absent"));
    EXPECT_EQ(3, i);
    EXPECT_EQ(nullptr, root->getAttributeString("absent"));
    EXPECT_STREQ("12abc", root->getAttributeString("lead"));

    // Unlike getBool on a text, this reader can refuse a value. It takes TRUE and 1 as true, and
    // False, falsey and 0 as false, but refuses truex, tru and the empty value.
    struct BoolCase {
        char const* name;
        bool found;
        bool value;
    } const bools[] = {{"T", true, true},     {"F", true, false},     {"Fy", true, false},    {"one", true, true},
                       {"zero", true, false}, {"Tx", false, false},  {"none", false, false}, {"tru", false, false},
                       {"absent", false, false}};
    for (BoolCase const& c : bools) {
        // Both start values are tried, so a refused value is seen to leave out unchanged and not
        // merely set to false.
        for (bool before : {false, true}) {
            bool out = before;
            EXPECT_EQ(c.found, root->getAttributeBool(out, c.name)) << c.name;
            EXPECT_EQ(c.found ? c.value : before, out) << c.name;
        }
    }
}

// As a signed char, the byte 0xE9 would be negative and sort before a. The second value for z
// replaces the first, so four calls leave three entries.
TEST(XMLNode, AttributesAreSortedByUnsignedBytesAndReplacedByName) {
    SharedPtr<Memory::Allocator> allocator = Library::getTempAlloc();
    XMLNodeText node(nullptr, "n", "", allocator);
    node.addAttribute("z", "1");
    node.addAttribute("\xE9", "2");  // sorts after every ASCII name
    node.addAttribute("a", "3");
    node.addAttribute("z", "4");
    std::string order;
    for (auto const& attribute : node.attributes) {
        order += std::string(attribute.first) + "=" + attribute.second + ";";
    }
    EXPECT_EQ("a=3;z=4;\xE9=2;", order);
}

}  // namespace

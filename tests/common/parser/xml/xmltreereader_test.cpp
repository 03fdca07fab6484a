/*
 * Exercises the XMLTreeReader helpers on one small document, parsed afresh for each test. Helpers
 * for required items return false and record an assertion that spells out the path of tag names
 * from the root, while the optional one fails silently. They all depend on the parent's cursor,
 * which decides the child looked at next, so the order of calls within a test matters.
 */
#include "support/testsupport.h"

#include <vesk/common/library.h>
#include <vesk/common/parser/xml/xmlparser.h>
#include <vesk/common/parser/xml/xmltreereader.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace VESK::Common;
using namespace VESK::Common::Parser::XML;
using namespace VESK::Common::Parser::XML::XMLTreeReader;

namespace {

// The parser gets a raw pointer into mBuffer, so the text is a member and stays alive for the
// whole test along with the nodes.
class XMLTreeReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string text = "<a><b><t>1</t><c><d/></c></b></a>";
        mBuffer.assign(text.begin(), text.end());
        mRoot = mParser->parseBuffer(mBuffer.data(), static_cast<unsigned int>(mBuffer.size()), false);
        mB = mRoot->getNextElements("b");
        ASSERT_NE(nullptr, mB);
    }

    struct Deleter {
        void operator()(XMLParser* parser) const { delete parser; }
    };
    std::unique_ptr<XMLParser, Deleter> mParser{new (Library::getTempAlloc()) XMLParser()};
    std::vector<char> mBuffer;
    XMLNodeElements* mRoot = nullptr;
    XMLNodeElements* mB = nullptr;
};

TEST_F(XMLTreeReaderTest, RequiredChildMissingIsReportedWithItsPlace) {
    // Starts non-null to show that a failed lookup resets it to null.
    XMLNodeElements* out = mB;
    EXPECT_FALSE(ReadNodeElementsReq(out, mB, "x"));
    EXPECT_EQ(nullptr, out);
    std::vector<VeskTest::RecordedAssertion> records = VeskTest::takeAssertionRecords();
    ASSERT_EQ(1u, records.size());
    // The message begins with a line break because the condition text that usually comes before it
    // is empty.
    EXPECT_EQ("\nError Message: In 'a'->'b' the tag 'x' is required !", records[0].message);
    EXPECT_NE(std::string::npos, records[0].file.find("xmltreereader"));

    // A text child of the asked name is taken, and still reported.
    EXPECT_FALSE(ReadNodeElementsReq(out, mB, "t"));
    EXPECT_EQ("\nError Message: In 'a'->'b' the tag 't' is required !", VeskTest::takeSingleAssertion());
    // Succeeds because the call before it moved the cursor past `t`, which makes `c` the next
    // child.
    EXPECT_TRUE(ReadNodeElementsReq(out, mB, "c"));
    EXPECT_STREQ("c", out->name);

    PrintAttribNameError(out->getNextNode("d"), "id");
    EXPECT_EQ("\nError Message: In 'a'->'b'->'c'->'d' the attribute 'id' is required !",
              VeskTest::takeSingleAssertion());
}

TEST_F(XMLTreeReaderTest, RequiredValueIsTakenOrReportedAndLeftUnchanged) {
    unsigned int number = 7;
    EXPECT_FALSE(readRequired(mB, "c", number));  // the child at the cursor is 't'
    EXPECT_EQ(7u, number);
    EXPECT_EQ("\nError Message: In 'a'->'b' the tag 'c' is required !", VeskTest::takeSingleAssertion());
    // The failed read above left the cursor in place, so `t` is still the next child.
    EXPECT_TRUE(readRequired(mB, "t", number));
    EXPECT_EQ(1u, number);
    // An element child does not hold a value.
    char const* text = "unchanged";
    EXPECT_FALSE(readRequired(mB, "c", text));
    EXPECT_STREQ("unchanged", text);
    EXPECT_EQ("\nError Message: In 'a'->'b' the tag 'c' is required !", VeskTest::takeSingleAssertion());
}

TEST_F(XMLTreeReaderTest, OptionalChildMissingIsSilent) {
    XMLNodeElements* out = mB;
    // `c` exists, but only behind `t`; the lookup checks the next child and does not search
    // further.
    EXPECT_FALSE(ReadNodeElementsOpt(out, mB, "c"));
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(nullptr, mB->getCurrentNode());  // the cursor did not move
}

// Each call replaces the stream's content, so neither the old text nor the first path remains; a
// null node leaves it empty.
TEST_F(XMLTreeReaderTest, Hierarchy) {
    std::stringstream stream;
    stream << "old text";
    CreateNamedNodeHierarchy(stream, mRoot);
    EXPECT_EQ("'a'", stream.str());
    CreateNamedNodeHierarchy(stream, nullptr);
    EXPECT_EQ("", stream.str());
}

}  // namespace

/*
 * Tests how the fields of a VRML2 node are read from text into C++ members. A probe node lists its
 * members by name, address and field kind, and the reader stores the parsed values there. The
 * fixture registers a prototype of the probe, parses one probe body at a time and hands back the
 * node, whose members the tests then inspect; the error tests look at the exception instead. The
 * last tests check the length limits of tokens and reading across the end of a buffer fill.
 */
#include "common/parser/vrml2/vrml2fixture.h"

#include <vesk/common/parser/vrml2/boxnode.h>
#include <vesk/common/parser/vrml2/coordinateprop.h>
#include <vesk/common/parser/vrml2/memberdescription.h>
#include <vesk/common/parser/vrml2/parseinterface.h>
#include <vesk/common/parser/vrml2/shapenode.h>

#include <climits>
#include <cstring>
#include <vector>

using namespace VESK::Common;
using namespace VESK::Common::Parser::VRML2;

namespace {

// A host scene node with one field of every kind the reader handles, and one it does not
// (FieldType 4). Its name begins like the keyword USE, so reading it as a node type steps
// back over three characters.
class ProbeNode : public SceneNode {
public:
    ProbeNode()
        : SceneNode(100),
          mVectors(getNodeAllocator()),
          mVectorsAlt(getNodeAllocator()),
          mInts(getNodeAllocator()),
          mStrings(getNodeAllocator()),
          mNodes(getNodeAllocator()),
          mGeometries(getNodeAllocator()) {}
    // The probe owns the nodes read into its fields, both the single ones and those in the lists.
    // A field that was not read is a null pointer or an empty list, which needs no special case.
    ~ProbeNode() override {
        delete mNode;
        delete mGeometry;
        delete mProperty;
        for (SceneNode* node : mNodes) {
            delete node;
        }
        for (GeometryNode* node : mGeometries) {
            delete node;
        }
    }

    void parseFields(ParseInterface* pi) override {
        MemberDescription description(getNodeAllocator());
        // Names such as v, va, vs and vsa begin alike, so a field has to be matched by its whole
        // name. The kind must fit the C++ type behind the address, because it decides what is
        // stored there.
        description.addMember("b", &mBool, FIELD_SFBOOL);
        description.addMember("v", &mVector, FIELD_SFVEC3F);
        description.addMember("va", &mVectorAlt, FIELD_SFVEC3F_ALT);
        description.addMember("vs", &mVectors, FIELD_MFVEC3F);
        description.addMember("vsa", &mVectorsAlt, FIELD_MFVEC3F_ALT);
        description.addMember("r", &mRotation, FIELD_SFROTATION);
        description.addMember("q", mFour, FIELD_SFVEC4F);
        description.addMember("i", &mInt, FIELD_SFINT32);
        description.addMember("is", &mInts, FIELD_MFINT32);
        description.addMember("f", &mFloat, FIELD_SFFLOAT);
        description.addMember("s", &mString, FIELD_SFSTRING);
        description.addMember("ss", &mStrings, FIELD_MFSTRING);
        description.addMember("n", &mNode, FIELD_SFSCENENODE);
        description.addMember("ns", &mNodes, FIELD_MFSCENENODE);
        description.addMember("g", &mGeometry, FIELD_SFGEOMETRYNODE);
        description.addMember("gs", &mGeometries, FIELD_MFGEOMETRYNODE);
        description.addMember("p", &mProperty, FIELD_SFPROPERTYNODE);
        // Shares mInt with field i. No value is read for this kind, so the test for it can follow
        // u with an i field and find that value in mInt.
        description.addMember("u", &mInt, static_cast<FieldType>(4));
        pi->parseMemberDescription(description);
    }
    // Only prototypes are cloned here: their node fields are empty.
    SceneNode* clone(SharedPtr<Memory::Allocator> const& allocator) const override {
        return new (allocator) ProbeNode();
    }
    char const* getNodeName() const override { return "USProbe"; }

    // The start values let a test tell a field that was read from one that was left alone.
    bool mBool = false;
    Math::Vec3<float> mVector;
    Math::Vec3<float> mVectorAlt;
    Container::Vector<Math::Vec3<float>> mVectors;
    Container::Vector<Math::Vec3<float>> mVectorsAlt;
    Rotation mRotation{};
    float mFour[4] = {0, 0, 0, 0};
    int mInt = 0;
    Container::Vector<int> mInts;
    float mFloat = 0;
    BasicString<char> mString;
    Container::Vector<BasicString<char>> mStrings;
    SceneNode* mNode = nullptr;
    Container::Vector<SceneNode*> mNodes;
    GeometryNode* mGeometry = nullptr;
    Container::Vector<GeometryNode*> mGeometries;
    GeometricProperty* mProperty = nullptr;
};

std::vector<int> ints(Container::Vector<int> const& list) { return std::vector<int>(list.begin(), list.end()); }

// Copies the texts into standard strings, so that a list can be compared with a literal one.
std::vector<std::string> strings(Container::Vector<BasicString<char>> const& list) {
    std::vector<std::string> result;
    for (BasicString<char> const& s : list) {
        result.push_back(s.getCString());
    }
    return result;
}

class FieldReading : public VeskTest::Vrml2Test {
protected:
    FieldReading() {
        // Each run of the hook makes a new prototype for the parser it is given.
        mSetUpParser = [](Parser& parser) { parser.registerSceneNode(new (Interface::getGlobalAllocator()) ProbeNode()); };
    }

    // Reads "USProbe { body }" and answers the probe (kept alive by mRoot).
    ProbeNode& probe(std::string const& body) {
        // Assigning mRoot destroys the tree of the previous call, so a reference from an earlier
        // probe() must not be used after the next one.
        mRoot = parseText("USProbe {" + body + "}");
        EXPECT_EQ(1u, mRoot->mChildren.size());
        ProbeNode* node = mRoot->mChildren.empty() ? nullptr : dynamic_cast<ProbeNode*>(mRoot->mChildren[0]);
        if (node == nullptr) {
            ADD_FAILURE() << "no probe read";
            // The caller needs a valid reference even after a failure. A group with a fresh probe
            // takes the place of the parsed tree, and the test goes on with default values.
            mRoot.reset(new (Interface::getGlobalAllocator()) GroupNode());
            mRoot->mChildren.push_back(new (Interface::getGlobalAllocator()) ProbeNode());
            return *static_cast<ProbeNode*>(mRoot->mChildren[0]);
        }
        return *node;
    }

    std::unique_ptr<GroupNode> mRoot;
};

TEST_F(FieldReading, ReadsAValueOfEveryKind) {
    // Lists appear in both notations: vs, is, ss and ns in brackets, vsa and gs as a single bare
    // value.
    ProbeNode& p = probe(
        "b TRUE v 1 2 3 va 4 5 6 vs [1 2 3, 4 5 6] vsa 7 8 9 r 0 1 0 1.5 q 1 2 3 4 i -7 is [1 2 -1] f 2.5\n"
        "s \"text\" ss [\"a\" \"b\"] n Group {} ns [Shape {} Group {}] g Box {} gs Box {} p Coordinate {}");
    EXPECT_TRUE(p.mBool);
    EXPECT_EQ(Math::Vec3<float>(1, 2, 3), p.mVector);
    EXPECT_EQ(Math::Vec3<float>(4, 5, 6), p.mVectorAlt);
    ASSERT_EQ(2u, p.mVectors.size());
    EXPECT_EQ(Math::Vec3<float>(4, 5, 6), p.mVectors[1]);
    // Three numbers fill a vector, and its fourth component has to come out as zero.
    EXPECT_EQ(0.0f, p.mVectors[1].mW);
    ASSERT_EQ(1u, p.mVectorsAlt.size());
    EXPECT_EQ(Math::Vec3<float>(7, 8, 9), p.mVectorsAlt[0]);
    EXPECT_EQ(Math::Vec3<float>(0, 1, 0), p.mRotation.mAxis);
    EXPECT_EQ(1.5f, p.mRotation.mAngle);
    EXPECT_EQ(4.0f, p.mFour[3]);
    EXPECT_EQ(-7, p.mInt);
    EXPECT_EQ((std::vector<int>{1, 2, -1}), ints(p.mInts));
    EXPECT_EQ(2.5f, p.mFloat);
    EXPECT_STREQ("text", p.mString.getCString());
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), strings(p.mStrings));
    ASSERT_NE(nullptr, p.mNode);
    EXPECT_STREQ("Group", p.mNode->getNodeName());
    ASSERT_EQ(2u, p.mNodes.size());
    EXPECT_STREQ("Shape", p.mNodes[0]->getNodeName());
    ASSERT_NE(nullptr, p.mGeometry);
    EXPECT_EQ(1u, p.mGeometries.size());
    ASSERT_NE(nullptr, p.mProperty);
    EXPECT_STREQ("Coordinate", p.mProperty->getNodeName());
}

TEST_F(FieldReading, NumbersAreTheLongestLeadingNumberOfTheirRun) {
    struct Case {
        char const* text;
        float value;
    } const floats[] = {
        {"1e", 1.0f},  {"1-2", 1.0f},    {"-1.5e1", -15.0f}, {"+.5", 0.5f},
        {"7.", 7.0f},  {"1e+", 1.0f},    {"2.5.1", 2.5f},    {"1e-50", 0.0f},
    };
    // The longest part at the start that forms a number counts, and the rest of the run is
    // dropped: "2.5.1" gives 2.5 and "1e+" gives 1. A value too small for a float, such as 1e-50,
    // becomes 0 without an error, whereas one too large is refused, as the syntax error cases
    // show.
    for (Case const& c : floats) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.value, probe(std::string("f ") + c.text).mFloat);
    }
    // A minus sign directly behind a number joins it: the -1 is lost.
    EXPECT_EQ((std::vector<int>{2}), ints(probe("is 2-1").mInts));
    // With the blank there are two runs, so both numbers arrive.
    EXPECT_EQ((std::vector<int>{2, -1}), ints(probe("is [2 -1]").mInts));
    // Integers out of range stop at the nearest limit and raise no error, unlike floats that are
    // too large.
    EXPECT_EQ(INT_MAX, probe("i 99999999999").mInt);
    EXPECT_EQ(INT_MIN, probe("i -99999999999").mInt);
    // A comment ends a number like a line break.
    EXPECT_EQ(2u, probe("vs [1 2 3#4 5 6\n 4 5 6]").mVectors.size());
}

TEST_F(FieldReading, ListsTakeOneValueOrABracketedListAndAppend) {
    EXPECT_EQ((std::vector<int>{5}), ints(probe("is 5").mInts));
    EXPECT_EQ((std::vector<int>{}), ints(probe("is []").mInts));
    // Naming a list field again adds to it: [1] and then [2,3] give 1, 2, 3. A comma separates
    // elements just as a blank does.
    EXPECT_EQ((std::vector<int>{1, 2, 3}), ints(probe("is [1] is [2,3]").mInts));
    EXPECT_EQ((std::vector<std::string>{"x"}), strings(probe("ss \"x\"").mStrings));
    EXPECT_EQ(1u, probe("vs 1 2 3").mVectors.size());
    // The line break is enough to separate the two nodes; with nothing between them the reader
    // reports an error.
    EXPECT_EQ(2u, probe("ns [Group{}\nGroup{}] ").mNodes.size());
    // A later single value replaces the earlier one.
    ProbeNode& p = probe("f 1 f 2 n Group {} n Shape {}");
    EXPECT_EQ(2.0f, p.mFloat);
    EXPECT_STREQ("Shape", p.mNode->getNodeName());
}

TEST_F(FieldReading, KeywordsAndStrings) {
    ProbeNode& keywordThenName = probe("b TRUEi 5");  // nothing after a keyword is examined
    EXPECT_TRUE(keywordThenName.mBool);
    EXPECT_EQ(5, keywordThenName.mInt);
    EXPECT_FALSE(probe("b TRUE b FALSE").mBool);
    // A backslash lets a quote or another backslash into the text. Inside a string a # does not
    // start a comment, and a line break is kept as it is.
    EXPECT_STREQ("a\"b\\c#d\nx", probe("s \"a\\\"b\\\\c#d\nx\"").mString.getCString());
    EXPECT_STREQ("", probe("s \"\"").mString.getCString());
}

TEST_F(FieldReading, UnhandledFieldKindIsAnAssertionAndReadsNoValue) {
    // Nothing is consumed for u, so the reader goes on with i as the next field name and stores
    // its 3.
    ProbeNode& p = probe("u i 3");
    EXPECT_EQ("\nError Message: unhandled typeID: 4", VeskTest::takeSingleAssertion());
    EXPECT_EQ(3, p.mInt);
}

TEST_F(FieldReading, SyntaxErrorsNameTheFaultAndWhereTheReaderStands) {
    struct Case {
        char const* body;  // inside "USProbe {" ... "}" on line 2
        char const* message;
        unsigned int row;  // characters read on the line when the error was found
    } const cases[] = {
        {" b 1", "bool wanted but not found while parsing!", 12},
        {" x 1", "field 'x' not found in memberdescription", 11},
        {" i 2.5", "invalid character '.' in name", 14},
        {" i 0x10", "field 'x10' not found in memberdescription", 16},
        {" f .", "Constant '.' is no valid float value!", 13},
        {" f -e", "Constant '-e' is no valid float value!", 14},
        // Beyond the float range: these used to read as infinity.
        {" f 1e39", "Constant '1e39' is no valid float value!", 16},
        {" vs [0 0 -1e39]", "Constant '-1e39' is no valid float value!", 23},
        {" i +", "Constant '+' is no valid integer value!", 13},
        {" s x", "string must begin with '\"'", 12},
        {" ss [\"a\"\"b\"]", "elements in a multi field must be seperated by whitespace", 17},
        {" ns [Group {}Group {}]", "elements in a multi field must be seperated by whitespace", 22},
        {" n Box {}", "unkown node: Box", 15},
        {" g Group {}", "unkown node: Group", 17},
        {" {", "invalid character '{' in name", 11},
        {" n Group [", "memberdescription must begin with a '{'", 18},
    };
    // Some faults surface only at the next token. In "i 2.5" the integer ends after 2, and the dot
    // is then refused as the start of a field name; in "i 0x10" the value is 0 and x10 is looked
    // up as a field.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.body);
        std::unique_ptr<VRML2ParserException> error =
            parseFileError(writeFile("scene.wrl", std::string("#VRML V2.0 utf8\nUSProbe {") + c.body + "}"));
        // Stops here if the text was accepted, since the checks below read from the exception.
        ASSERT_NE(nullptr, error);
        EXPECT_STREQ(c.message, error->mMessage.getCString());
        EXPECT_EQ(2u, error->mLine);
        EXPECT_EQ(c.row, error->mRow);
        EXPECT_EQ(mDir / "scene.wrl", error->mFileName.getCString());
    }
}

// Each limit is tried at the last accepted length and one beyond it. The number "0.5" has 3
// characters, so 252 zeros make 255, which is read, and 253 make 256, which is refused.
TEST_F(FieldReading, OverlongTokensAreRefused) {
    EXPECT_EQ(1u, parseText("DEF " + std::string(1023, 'N') + " Group {}")->mChildren.size());
    EXPECT_EQ("name is longer than 1023 characters", parseTextError("DEF " + std::string(1024, 'N') + " Group {}"));
    EXPECT_EQ(0.5f, probe("f 0.5" + std::string(252, '0')).mFloat);
    EXPECT_EQ("number is longer than 255 characters", parseTextError("USProbe { f 0.5" + std::string(253, '0') + " }"));
}

TEST_F(FieldReading, TokensReadAcrossTheEndOfAFill) {
    // The reader takes the file in fills of 65535 bytes. Move a statement over the end of
    // the first fill one byte at a time: every token, comment and failed keyword comparison
    // (USProbe against USE steps back three bytes) must read as anywhere else.
    std::string const header = "#VRML V2.0 utf8\n";
    std::string const statement = "USProbe { i 42#note\n b TRUE }";
    // The statement has 29 characters, so this makes 30 runs. In the first, it ends exactly with
    // the fill; in the last, it begins with the next one; in between, the boundary falls on each
    // position inside it.
    for (std::size_t start = 65535 - statement.size(); start <= 65535; ++start) {
        SCOPED_TRACE(start);
        // The header is part of the file, so its length is taken off; the statement's first byte
        // then lies at offset start.
        std::string padding(start - header.size(), ' ');
        std::unique_ptr<GroupNode> root = parseFile(writeFile("fill.wrl", header + padding + statement));
        // Checked with ASSERT because the next line takes the first child.
        ASSERT_EQ(1u, root->mChildren.size());
        ProbeNode* p = dynamic_cast<ProbeNode*>(root->mChildren[0]);
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(42, p->mInt);
        EXPECT_TRUE(p->mBool);
    }
}

}  // namespace

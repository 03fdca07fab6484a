/*
 * Parses small VRML2 files and checks the node tree that results, or the message, line, row and
 * cause of the exception. Scenes come from text written to the fixture's directory or from the
 * test data, and go through the fixture's parse helpers or through a parser built in the test
 * itself. mNodeSkipping and mSetUpParser are fixture state that shapes the following parses, so a
 * test sets them before it parses. The later tests cover Inline files, limits on depth and size,
 * allocation, node registration and the reuse of one parser.
 */
#include "common/parser/vrml2/vrml2fixture.h"
#include "support/countingallocator.h"
#include "support/kitexception.h"

#include <vesk/common/debug/logmanager.h>
#include <vesk/common/exceptions/argumentexception.h>
#include <vesk/common/io/ioexception.h>
#include <vesk/common/parser/vrml2/appearancenode.h>
#include <vesk/common/parser/vrml2/inlinenode.h>
#include <vesk/common/parser/vrml2/parseinterface.h>
#include <vesk/common/parser/vrml2/shapenode.h>

#include <mutex>
#include <vector>

#include <sys/stat.h>

using namespace VESK::Common;
using namespace VESK::Common::Parser::VRML2;

namespace {

// As std::string the texts are compared by content; two char pointers under EXPECT_EQ would be
// compared by address.
std::string str(BasicString<char> const& s) { return s.getCString(); }

// Gives null, with a recorded failure, if the index is past the end or the node is of another
// type. It uses EXPECT because GoogleTest's ASSERT macros work only in functions returning void.
template <class T>
T* child(Container::Vector<SceneNode*> const& children, std::size_t index) {
    T* node = index < children.size() ? dynamic_cast<T*>(children[index]) : nullptr;
    EXPECT_NE(nullptr, node) << "child " << index;
    return node;
}

// Collects the Message records of the log manager while it lives.
class MessageLog : public Debug::LogListener {
public:
    // The log manager is given a pointer to this object, so the destructor has to take it out
    // again before the object goes.
    MessageLog() { Debug::LogManager::getInstance()->addLogListener(this, Debug::LT_MESSAGE); }
    ~MessageLog() override { Debug::LogManager::getInstance()->removeLogListener(this); }
    void receiveLog(Debug::LogRecord const& record) override {
        // The lock keeps the list whole if records come from several threads. The texts are
        // copied, so the entries do not depend on the record once the call is over.
        std::lock_guard<std::mutex> guard(mLock);
        mRecords.push_back({str(record.message), str(record.functionName)});
    }
    struct Entry {
        std::string message;
        std::string function;
    };
    std::mutex mLock;
    std::vector<Entry> mRecords;
};

// A host scene node with a name of the test's choosing.
class NamedNode : public SceneNode {
public:
    // The number 200 marks nodes of this class, and a test recognizes them by it. The name is kept
    // as a pointer, not copied, so it must outlive the node and its clones; the string literals
    // used here do. It may be null, which one test needs.
    explicit NamedNode(char const* name) : SceneNode(200), mName(name) {}
    void parseFields(ParseInterface* pi) override {
        // An empty description lists no fields but still has the parser read the braces of the
        // body.
        MemberDescription noFields(getNodeAllocator());
        pi->parseMemberDescription(noFields);
    }
    SceneNode* clone(SharedPtr<Memory::Allocator> const& allocator) const override {
        // The copy is allocated from the allocator passed in, not from this node's own.
        return new (allocator) NamedNode(mName);
    }
    char const* getNodeName() const override { return mName; }
    char const* mName;
};

class ParserTest : public VeskTest::Vrml2Test {
protected:
    std::unique_ptr<GroupNode> parseData(char const* name) { return parseFile(VeskTest::dataPath(name)); }
    std::unique_ptr<VRML2ParserException> parseDataError(char const* name) {
        return parseFileError(VeskTest::dataPath(name));
    }
};

TEST_F(ParserTest, HeaderLine) {
    // The first three texts stop before the line end that completes the header, so even a full
    // "#VRML V2.0 utf8" counts as cut off. The other two have a complete line with the wrong
    // content; a byte order mark in front is enough for that.
    struct Case {
        char const* text;
        char const* message;
    } const failing[] = {
        {"", "VRML2::Parser: End of file reached - corrupt VRML2 file"},
        {"#VRML V2.0 ut", "VRML2::Parser: End of file reached - corrupt VRML2 file"},
        {"#VRML V2.0 utf8", "VRML2::Parser: End of file reached - corrupt VRML2 file"},
        {"\xEF\xBB\xBF#VRML V2.0 utf8\n", "VRML2::Parser: Wrong header in VRML2 file."},
        {"#VRML V1.0 ascii\n", "VRML2::Parser: Wrong header in VRML2 file."},
    };
    for (Case const& c : failing) {
        SCOPED_TRACE(c.text);
        std::unique_ptr<VRML2ParserException> error = parseFileError(writeFile("header.wrl", c.text));
        ASSERT_NE(nullptr, error);
        EXPECT_STREQ(c.message, error->mMessage.getCString());
    }
    // Anything behind utf8 on the header line is skipped, even an opening brace.
    EXPECT_EQ(1u, parseFile(writeFile("h.wrl", "#VRML V2.0 utf8 exported by a tool {\nGroup {}"))->mChildren.size());
    // Commas count as white space, and a comment may end with the file. A file with no nodes still
    // gives a root, only without children.
    EXPECT_EQ(0u, parseFile(writeFile("h.wrl", "#VRML V2.0 utf8\n \t,\r\n# only comments\n#"))->mChildren.size());
}

TEST_F(ParserTest, TopLevelNodesInFileOrderUnderANewGroup) {
    // A closing brace is separation enough: "Group{}Switch {}" makes two nodes.
    std::unique_ptr<GroupNode> root = parseText("Shape {}\n# comment\nTransform {},Group{}Switch {}");
    ASSERT_EQ(4u, root->mChildren.size());
    EXPECT_STREQ("Shape", root->mChildren[0]->getNodeName());
    EXPECT_STREQ("Transform", root->mChildren[1]->getNodeName());
    EXPECT_STREQ("Group", root->mChildren[2]->getNodeName());
    EXPECT_EQ(root.get(), root->mChildren[3]->mParent);
    // A zero byte between statements ends the file; inside a statement it is an error.
    EXPECT_EQ(1u, parseText(std::string("Group {}\0 garbage {", 19))->mChildren.size());
    EXPECT_EQ("VRML2::Parser: Invalid character in VRML2 file.", parseTextError(std::string("Group {\0}", 9)));
}

TEST_F(ParserTest, StatementErrors) {
    // Two DEFs of one name clash even for nodes of different families, as with Box B and Group B,
    // whereas USE finds a name only in the family the field expects. A name is entered after the
    // body has been read, so a node cannot USE itself.
    struct Case {
        char const* body;  // behind the header, from line 2 on
        char const* message;
        unsigned int line;
        // Counts the characters read on that line when the error is raised. "USE A" gives 5, the
        // end of the name and not its start. For "Group } " it is 6, the position before the
        // unexpected brace.
        unsigned int row;
    } const cases[] = {
        {"Group {", "VRML2::Parser: End of file reached - corrupt VRML2 file", 2, 7},
        {"Group { children [ Shape {} ", "VRML2::Parser: End of file reached - corrupt VRML2 file", 2, 28},
        {"DEF A Group {}\nDEF A Group {}", "Name 'A' in DEF clause already defined.", 3, 5},
        {"Shape { geometry DEF B Box {} }\nDEF B Group {}", "Name 'B' in DEF clause already defined.", 3, 5},
        {"USE A\n", "Node name 'A' in USE statement is not known", 2, 5},
        {"Shape { geometry DEF B Box {} }\nGroup { children USE B }", "Node name 'B' in USE statement is not known", 3,
         22},
        {"DEF A Group { children USE A }", "Node name 'A' in USE statement is not known", 2, 28},
        {"Group {\n# comment\n  children [ Sphere {} ] }", "unkown node: Sphere", 4, 19},
        {"ROUTE a.b TO c.d", "unkown node: ROUTE", 2, 5},
        {"PROTO P [] {}", "unkown node: PROTO", 2, 5},
        {"DEFAULT {}", "invalid character '{' in name", 2, 9},  // DEF, then the name AULT
        {"Group } ", "memberdescription must begin with a '{'", 2, 6},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.body);
        std::unique_ptr<VRML2ParserException> error =
            parseFileError(writeFile("scene.wrl", std::string("#VRML V2.0 utf8\n") + c.body));
        ASSERT_NE(nullptr, error);
        EXPECT_STREQ(c.message, error->mMessage.getCString());
        EXPECT_EQ(c.line, error->mLine);
        EXPECT_EQ(c.row, error->mRow);
        EXPECT_EQ("VRML2ParserException", str(error->getExceptionName()));
    }
}

TEST_F(ParserTest, UseGivesADeepCopyOfTheNodeDefinedInTheSameFamily) {
    std::unique_ptr<GroupNode> root = parseText(
        "DEF G Group { children Shape { geometry DEF B Box { size 1 2 3 } } }\n"
        "USE G\n"
        "Shape { geometry USE B }");
    ASSERT_EQ(3u, root->mChildren.size());
    GroupNode* defined = child<GroupNode>(root->mChildren, 0);
    GroupNode* used = child<GroupNode>(root->mChildren, 1);
    ASSERT_EQ(1u, used->mChildren.size());
    // Different addresses on both levels show that the copy goes down to the geometry and shares
    // no node with the original. The last line of the scene also shows that a DEF nested in
    // another node can be used outside it.
    EXPECT_NE(defined->mChildren[0], used->mChildren[0]);
    EXPECT_NE(static_cast<ShapeNode*>(defined->mChildren[0])->mGeometry,
              static_cast<ShapeNode*>(used->mChildren[0])->mGeometry);
    EXPECT_STREQ("Box", child<ShapeNode>(root->mChildren, 2)->mGeometry->getNodeName());
    // A DEF of the same name inside the body is entered first and stays.
    root = parseText("DEF A Shape { geometry DEF A Box {} }\nShape { geometry USE A }");
    EXPECT_NE(nullptr, child<ShapeNode>(root->mChildren, 1)->mGeometry);
    // The name belongs to the Box, whose body ends first, and the Shape does not replace it. USE A
    // where a scene node is expected therefore finds nothing.
    EXPECT_EQ("Node name 'A' in USE statement is not known",
              parseTextError("DEF A Shape { geometry DEF A Box {} }\nUSE A\n"));
}

TEST_F(ParserTest, NodeSkippingDropsUnknownNodesWithTheirBodies) {
    mNodeSkipping = true;
    MessageLog log;
    // Skipping follows the nesting of braces but must ignore those within strings. In "a } \" {"
    // neither brace counts and the escaped quote does not end the string, while nested { } counts
    // as a level of its own. USE of a dropped or unknown name passes without an error.
    std::unique_ptr<GroupNode> root = parseText(
        "Shape {\n"
        "  appearance Appearance { material Material { diffuseColor 1 0 0 } }\n"
        "  geometry Sphere { title \"a } \\\" {\" nested { } }\n"
        "}\n"
        "DEF S WorldInfo {} USE S USE Nothing\n"
        "Group {}");
    ASSERT_EQ(2u, root->mChildren.size());
    ShapeNode* shape = child<ShapeNode>(root->mChildren, 0);
    EXPECT_EQ(nullptr, shape->mGeometry);
    ASSERT_NE(nullptr, shape->mAppearance);
    // The unknown Material is dropped from its field only, so the Appearance around it stays.
    EXPECT_EQ(nullptr, static_cast<AppearanceNode*>(shape->mAppearance)->mMaterial);
    EXPECT_STREQ("Group", root->mChildren[1]->getNodeName());

    std::string const prefix = "VESK::Common::Parser::VRML2::NodeParser<class VESK::Common::Parser::VRML2::";
    // One record for each node skipped: Material, Sphere and WorldInfo. The two USE statements
    // leave none.
    ASSERT_EQ(3u, log.mRecords.size());
    EXPECT_EQ("Skipping node 'Material' as no appropriate node parser registered and node skipping enabled",
              log.mRecords[0].message);
    // The function name shows which family was expected: a material is looked up among scene
    // nodes, a geometry among geometry nodes.
    EXPECT_EQ(prefix + "SceneNode>::parseNode", log.mRecords[0].function);
    EXPECT_EQ(prefix + "GeometryNode>::parseNode", log.mRecords[1].function);
    EXPECT_EQ("Skipping node 'WorldInfo' as no appropriate node parser registered and node skipping enabled",
              log.mRecords[2].message);

    // A body in braces is the only thing that can be skipped, so a value in its place is an error
    // even with skipping on.
    EXPECT_EQ("Was trying to skip a unknown node 'Sphere' but the node does not start with '{'",
              parseTextError("Shape { geometry Sphere 5 }"));
    // The closing brace stands within a string and does not count, so the body runs on to the end
    // of the file.
    EXPECT_EQ("VRML2::Parser: End of file reached - corrupt VRML2 file", parseTextError("Sphere { \"}\" "));
}

TEST_F(ParserTest, InlineFilesAreReadRelativeToTheIncludingFile) {
    std::unique_ptr<GroupNode> root = parseData("vrml2/inline/main.wrl");
    ASSERT_EQ(2u, root->mChildren.size());
    // What an Inline reads becomes its own children, so main.wrl holds an Inline, which holds the
    // nodes of part.wrl, which holds another Inline.
    InlineNode* inlined = child<InlineNode>(root->mChildren, 1);
    ASSERT_EQ(2u, inlined->mChildren.size());
    GroupNode* part = child<GroupNode>(inlined->mChildren, 0);  // parts/part.wrl
    ASSERT_EQ(2u, part->mChildren.size());
    InlineNode* nested = child<InlineNode>(part->mChildren, 1);
    ASSERT_EQ(1u, nested->mChildren.size());
    GroupNode* leaf = child<GroupNode>(nested->mChildren, 0);  // parts/leaf.wrl, relative to parts/
    ASSERT_EQ(1u, leaf->mChildren.size());
    EXPECT_STREQ("Shape", leaf->mChildren[0]->getNodeName());
    EXPECT_EQ(1u, child<GroupNode>(inlined->mChildren, 1)->mChildren.size());
}

TEST_F(ParserTest, InlineFailuresCarryTheirCause) {
    std::unique_ptr<VRML2ParserException> missing = parseDataError("vrml2/inline/missing.wrl");
    ASSERT_NE(nullptr, missing);
    EXPECT_EQ("VRML2::Parser: Cannot open file 'nothere.wrl' referenced in URL node", str(missing->mMessage));
    // The line and file name are those of the file with the Inline in it, the message repeats the
    // url as written, and the reason it failed is kept as the inner exception.
    EXPECT_EQ(3u, missing->mLine);
    EXPECT_EQ(VeskTest::dataPath("vrml2/inline/missing.wrl"), str(missing->mFileName));
    ASSERT_NE(nullptr, dynamic_cast<IO::FileNotFoundException*>(missing->mInnerException));

    // The child parser inherits node skipping.
    std::unique_ptr<VRML2ParserException> unknown = parseDataError("vrml2/inline/unknownnode.wrl");
    ASSERT_NE(nullptr, unknown);
    // An error within the inlined file keeps its own message, file name and line, one level down.
    VRML2ParserException* cause = dynamic_cast<VRML2ParserException*>(unknown->mInnerException);
    ASSERT_NE(nullptr, cause);
    EXPECT_EQ("unkown node: Sphere", str(cause->mMessage));
    EXPECT_EQ(VeskTest::dataPath("vrml2/inline/parts/unknown.wrl"), str(cause->mFileName));
    EXPECT_EQ(3u, cause->mLine);
    // The same scene passes once skipping is on, which it can do only if the setting also reaches
    // the inlined file.
    mNodeSkipping = true;
    EXPECT_EQ(1u, parseData("vrml2/inline/unknownnode.wrl")->mChildren.size());

    // A FIFO is refused as not found: without a writer, opening it used to block for ever.
    ASSERT_EQ(0, ::mkfifo((mDir / "fifo.wrl").c_str(), 0600));
    std::unique_ptr<VRML2ParserException> fifo =
        parseFileError(writeFile("main.wrl", "#VRML V2.0 utf8\nInline { url \"fifo.wrl\" }"));
    ASSERT_NE(nullptr, fifo);
    EXPECT_EQ("VRML2::Parser: Cannot open file 'fifo.wrl' referenced in URL node", str(fifo->mMessage));
    EXPECT_NE(nullptr, dynamic_cast<IO::FileNotFoundException*>(fifo->mInnerException));
}

TEST_F(ParserTest, InlineCyclesAreRefused) {
    std::unique_ptr<VRML2ParserException> self = parseDataError("vrml2/inline/self.wrl");
    ASSERT_NE(nullptr, self);
    EXPECT_EQ("VRML2::Parser: Cannot open file 'self.wrl' referenced in URL node", str(self->mMessage));
    ASSERT_NE(nullptr, self->mInnerException);
    EXPECT_EQ("VRML2::Parser: Inline file '" + VeskTest::dataPath("vrml2/inline/self.wrl") +
                  "' includes itself, directly or through other files",
              str(self->mInnerException->mMessage));

    // The outer error comes from cycle_a.wrl, the next from cycle_b.wrl, and the innermost says
    // why. A file that includes itself directly has one level less.
    std::unique_ptr<VRML2ParserException> cycle = parseDataError("vrml2/inline/cycle_a.wrl");
    ASSERT_NE(nullptr, cycle);
    Exceptions::Exception* inner = cycle->mInnerException;  // reading cycle_b.wrl failed ...
    ASSERT_NE(nullptr, inner);
    EXPECT_EQ("VRML2::Parser: Cannot open file 'cycle_a.wrl' referenced in URL node", str(inner->mMessage));
    ASSERT_NE(nullptr, inner->mInnerException);  // ... because it includes cycle_a.wrl again
    EXPECT_NE(std::string::npos, str(inner->mInnerException->mMessage).find("includes itself"));
}

TEST_F(ParserTest, NestingIsLimited) {
    unsigned int const limit = Parser::MAX_NESTING_DEPTH;
    // Opens depth - 1 groups, puts an empty one in the middle and closes them again, so nested(1)
    // is just "Group {}". That makes exactly `depth` levels: 100 pass and 101 fail.
    auto nested = [](unsigned int depth) {
        std::string text;
        for (unsigned int i = 1; i < depth; ++i) {
            text += "Group { children ";
        }
        return text + "Group {}" + std::string(depth - 1, '}');
    };
    EXPECT_EQ(1u, parseText(nested(limit))->mChildren.size());
    EXPECT_EQ("VRML2::Parser: nodes are nested deeper than 100 levels", parseTextError(nested(limit + 1)));

    // Inline files count on: a chain of files, each including the next.
    for (unsigned int i = 0; i <= limit; ++i) {
        writeFile("chain" + std::to_string(i) + ".wrl",
                  "#VRML V2.0 utf8\nInline { url \"chain" + std::to_string(i + 1) + ".wrl\" }");
    }
    writeFile("chain" + std::to_string(limit + 1) + ".wrl", "#VRML V2.0 utf8\n");
    std::unique_ptr<VRML2ParserException> error = parseFileError(mDir / "chain0.wrl");
    ASSERT_NE(nullptr, error);
    Exceptions::Exception* innermost = error.get();
    unsigned int wrapped = 0;
    // Each Inline on the way out wraps the error of the file below, so the failure at level 101
    // arrives inside 100 others. The pointers only look into the chain, which `error` keeps alive.
    for (; innermost->mInnerException != nullptr; innermost = innermost->mInnerException) {
        ++wrapped;
    }
    EXPECT_EQ(limit, wrapped);
    EXPECT_EQ("VRML2::Parser: nodes are nested deeper than 100 levels", str(innermost->mMessage));
}

TEST_F(ParserTest, UseCopiesAndInlineFilesAreChargedToTheBudgetsOfTheParse) {
    auto withBudgets = [&](uint64_t nodes, uint64_t values) {
        // Captured by value because the function runs later, during a parse, when the parameters
        // of withBudgets no longer exist.
        mSetUpParser = [=](Parser& parser) {
            parser.setNodeBudget(nodes);
            parser.setValueBudget(values);
        };
    };
    std::string const nodeBudget = "VRML2::Parser: the scene exceeds the node budget of ";
    std::string const valueBudget = "VRML2::Parser: the scene exceeds the value budget of ";

    // Each line uses the one before twice: 26 lines of a few bytes used to make 2^25 boxes.
    std::string doubling = "DEF N0 Shape { geometry Box {} }\n";
    for (int i = 1; i <= 25; ++i) {
        doubling += "DEF N" + std::to_string(i) + " Group { children [ USE N" + std::to_string(i - 1) + " USE N" +
                    std::to_string(i - 1) + " ] }\n";
    }
    // Nk takes 3 * 2^k - 1 nodes: 2, 5, 11 and so on. With the root that is 6131 nodes up to N10
    // and 12274 up to N11, so the budget of 10000 stops the parse long before N25.
    withBudgets(10000, 10000);
    EXPECT_EQ(nodeBudget + "10000 nodes", parseTextError(doubling));

    // The root, a Shape and its Box, and two copies of both: 7 nodes.
    std::string const copies = "DEF S Shape { geometry Box {} }\nUSE S\nUSE S\n";
    // The budget may be reached but not passed, so 7 nodes fit a budget of 7 and fail with 6. The
    // value budget is wide enough to play no part here.
    withBudgets(7, 100);
    EXPECT_EQ(3u, parseText(copies)->mChildren.size());
    withBudgets(6, 100);
    EXPECT_EQ(nodeBudget + "6 nodes", parseTextError(copies));

    // The Inline file's nodes count, and the error is the scene's, not the Inline's: the
    // roots of both files, the Inline, a Shape and its Box make 5.
    writeFile("part.wrl", "#VRML V2.0 utf8\nShape { geometry Box {} }");
    std::string const inlined = "Inline { url \"part.wrl\" }";
    withBudgets(5, 100);
    EXPECT_EQ(1u, parseText(inlined)->mChildren.size());
    withBudgets(4, 100);
    EXPECT_EQ(nodeBudget + "4 nodes", parseTextError(inlined));

    // Three points and three indices, then two copies of the points with three indices each.
    std::string const points =
        "Shape { geometry IndexedFaceSet { coord DEF C Coordinate { point [0 0 0, 1 0 0, 0 1 0] }"
        " coordIndex [0 1 2] } }\n"
        "Shape { geometry IndexedFaceSet { coord USE C coordIndex [0 1 2] } }\n"
        "Shape { geometry IndexedFaceSet { coord USE C coordIndex [0 1 2] } }\n";
    // A point counts as one value, not as three numbers, so each set takes 3 + 3 = 6 and the scene
    // 18. The points copied by USE are charged again like those read from the text.
    withBudgets(100, 18);
    EXPECT_EQ(3u, parseText(points)->mChildren.size());
    withBudgets(100, 17);
    EXPECT_EQ(valueBudget + "17 field values", parseTextError(points));
}

TEST_F(ParserTest, FileSystemFailuresPassUnchanged) {
    std::unique_ptr<Parser> parser(new (Interface::getGlobalAllocator()) Parser());
    EXPECT_EQ("fSystem: VRML2::Parser: file system pointer cannot be NULL",
              VeskTest::thrownMessage<Exceptions::ArgumentNullException>([&]() { parser->parse("a.wrl", nullptr); }));
    // A missing main file gives the file system's own exception, whereas one named by an Inline is
    // wrapped in a parser exception.
    EXPECT_NE(nullptr, VeskTest::caughtException<IO::FileNotFoundException>(
                           [&]() { parser->parse((mDir / "none.wrl").c_str(), &mFileSystem); }));
}

TEST_F(ParserTest, EveryNodeComesFromTheParsersAllocator) {
    // The plain pointer is kept for asking the allocator for its count; the shared pointer on the
    // next line owns it and keeps it alive to the end of the test.
    VeskTest::CountingAllocator* counting = new VeskTest::CountingAllocator();
    SharedPtr<Memory::Allocator> allocator(counting);
    Parser* parser = new (allocator) Parser();
    ASSERT_NE(nullptr, parser);
    std::unique_ptr<SceneNode> root(parser->parse(VeskTest::dataPath("vrml2/inline/main.wrl").c_str(), &mFileSystem));
    // Deleting the parser first shows that the nodes do not need it. They are still read and
    // released below.
    delete parser;  // the tree stays valid
    ASSERT_NE(nullptr, root);
    EXPECT_EQ(counting, root->getAllocator());
    // Follows the Inline down to a node from another file, so the allocator is shown to reach the
    // parsing of inlined files as well.
    GroupNode* leaf = child<GroupNode>(child<InlineNode>(static_cast<GroupNode&>(*root).mChildren, 1)->mChildren, 1);
    ASSERT_NE(nullptr, leaf);
    EXPECT_EQ(counting, leaf->mChildren[0]->getAllocator());
    root.reset();
    // With parser and tree both gone, a count of zero means that nothing they took from this
    // allocator was left behind.
    EXPECT_EQ(0u, counting->liveBlocks());
}

TEST_F(ParserTest, RegisteringHostNodes) {
    // Three registrations: a new name, one taken by the built-in Group, and a null name. The last
    // two are refused with an assertion and no exception, so the parse goes on with Terrain added.
    mSetUpParser = [](Parser& parser) {
        parser.registerSceneNode(new (Interface::getGlobalAllocator()) NamedNode("Terrain"));
        parser.registerSceneNode(new (Interface::getGlobalAllocator()) NamedNode("Group"));
        parser.registerSceneNode(new (Interface::getGlobalAllocator()) NamedNode(nullptr));
    };
    std::unique_ptr<GroupNode> root = parseText("Terrain {} Group {}");
    EXPECT_EQ((std::vector<std::string>{
                  "!mRegisteredNodes.exists(nodeName)\nError Message: There is already a node registered with name: Group",
                  "nodeName\nError Message: NULL-Pointer node name is not allowed"}),
              VeskTest::takeAssertions());
    ASSERT_EQ(2u, root->mChildren.size());
    EXPECT_EQ(200, root->mChildren[0]->mType);
    EXPECT_EQ(SCENENODE_GROUP, root->mChildren[1]->mType);  // the first registration stays
}

TEST_F(ParserTest, ASecondFileOnTheSameParserIsReadFromItsStart) {
    std::unique_ptr<Parser> parser(new (Interface::getGlobalAllocator()) Parser());
    std::string const first = writeFile("one.wrl", "#VRML V2.0 utf8\n\n\nSphere {} Group {}");
    std::string const second = writeFile("two.wrl", "#VRML V2.0 utf8\nGroup {}\nSphere {}");
    EXPECT_NE(nullptr, VeskTest::caughtException<VRML2ParserException>(
                           [&]() { parser->parse(first.c_str(), &mFileSystem); }));
    std::unique_ptr<VRML2ParserException> error =
        VeskTest::caughtException<VRML2ParserException>([&]() { parser->parse(second.c_str(), &mFileSystem); });
    ASSERT_NE(nullptr, error);
    EXPECT_EQ(3u, error->mLine);
    EXPECT_EQ(6u, error->mRow);
    EXPECT_EQ(second, str(error->mFileName));
}

}  // namespace

/*
 * Delivers the bytes of a VRML2 file with line and column, and drives the reading of the whole
 * scene. parse() opens the stream, checks the header and hangs each top-level node under a new
 * root group; the node parsers pull their characters back out of this class through
 * mParseInterface. An Inline file is read by a child Parser linked through mIncluder. Budgets are
 * charged to the parser at the top of that chain, so they bound the scene as a whole, and the same
 * chain reveals files that include themselves.
 */
#include <vesk/common/exceptions/argumentexception.h>
#include <vesk/common/io/filesystem.h>
#include <vesk/common/memory/allocatorof.h>
#include <vesk/common/parser/vrml2/appearancenode.h>
#include <vesk/common/parser/vrml2/boxnode.h>
#include <vesk/common/parser/vrml2/coordinateprop.h>
#include <vesk/common/parser/vrml2/groupnode.h>
#include <vesk/common/parser/vrml2/indexedfacesetnode.h>
#include <vesk/common/parser/vrml2/inlinenode.h>
#include <vesk/common/parser/vrml2/parser.h>
#include <vesk/common/parser/vrml2/shapenode.h>
#include <vesk/common/parser/vrml2/switchnode.h>
#include <vesk/common/parser/vrml2/transformnode.h>
#include <vesk/common/parser/vrml2/vrml2parserexception.h>

#include "parser/vrml2/nodehelpers.h"

#include <cstring>

namespace VESK {
namespace Common {
namespace Parser {
namespace VRML2 {

namespace {

char const* const END_OF_FILE_MESSAGE = "VRML2::Parser: End of file reached - corrupt VRML2 file";

// Has to match the separators in parseinterface.cpp: atEndOfFile() skips these bytes between
// top-level nodes, skipWhitespace() skips them everywhere else.
bool isSeparator(char c) { return c == ',' || c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

}  // namespace

Parser::Parser()
    : mSceneNodeParser(getParserAllocator()),
      mGeometryNodeParser(getParserAllocator()),
      mPropertyNodeParser(getParserAllocator()),
      mParseInterface(this),
      mNodeSkipping(false),
      mFileSystem(nullptr),
      mCurrentLine(1),
      mCurrentColumn(0),
      mLastColumn(0),
      mReadBufferPos(READ_HISTORY),
      mReadBufferFill(READ_HISTORY),
      mHistoryBegin(READ_HISTORY),
      mDefNames(NameLess(), NameMap::allocator_type(getParserAllocator())),
      mIncluder(nullptr),
      mNestingDepth(0),
      mNodeBudget(DEFAULT_NODE_BUDGET),
      mValueBudget(DEFAULT_VALUE_BUDGET),
      mSpent{0, 0},
      mBudgetExceeded(false) {
    // The family decides where a type is known: a BoxNode is registered for geometry fields, so in
    // a list of scene nodes its name counts as an unknown node. The node parsers take ownership of
    // the prototypes.
    SharedPtr<Memory::Allocator> allocator = getParserAllocator();
    mSceneNodeParser.registerNode(Detail::makeNode<ShapeNode>(allocator));
    mSceneNodeParser.registerNode(Detail::makeNode<TransformNode>(allocator));
    mSceneNodeParser.registerNode(Detail::makeNode<InlineNode>(allocator));
    mSceneNodeParser.registerNode(Detail::makeNode<SwitchNode>(allocator));
    mSceneNodeParser.registerNode(Detail::makeNode<GroupNode>(allocator));
    mSceneNodeParser.registerNode(Detail::makeNode<AppearanceNode>(allocator));
    mGeometryNodeParser.registerNode(Detail::makeNode<BoxNode>(allocator));
    mGeometryNodeParser.registerNode(Detail::makeNode<IndexedFaceSetNode>(allocator));
    mPropertyNodeParser.registerNode(Detail::makeNode<CoordinateProp>(allocator));
}

// The members go in reverse order: DEF names, the stream, the strings, the parse
// interface, then the property, geometry and scene node parsers.
Parser::~Parser() {}

SharedPtr<Memory::Allocator> Parser::getParserAllocator() const {
    return Memory::allocatorOf(*this, Interface::getGlobalAllocator());
}

// Takes ownership in any case: a node whose name is already registered is deleted, so the caller
// must not use the pointer afterwards.
void Parser::registerSceneNode(SceneNode* node) { mSceneNodeParser.registerNode(node); }

// The caller owns the returned root. Errors are thrown as pointers, and whoever catches one has to
// delete it or pass it on.
SceneNode* Parser::parse(BasicString<char> const& fileName, IO::FileSystem* fSystem) {
    if (fSystem == nullptr) {
        throw new Exceptions::ArgumentNullException("fSystem", "VRML2::Parser: file system pointer cannot be NULL");
    }
    mFileSystem = fSystem;
    mDirectory = fSystem->getDirectoryName(fileName);
    mFileName = fileName;
    // getFullPath() caches its result here, so the path of an earlier file has to be cleared.
    mFullPath = BasicString<char>();
    mStream.reset();
    resetReader();
    // An Inline file is checked against its includers before it is opened. Only the top-level
    // parser starts the counts afresh; a child must leave them alone, as its nodes add to the same
    // scene.
    if (mIncluder != nullptr) {
        checkNotIncludedBy(mIncluder);
    } else {
        mSpent = ParseCounts{0, 0};
        mBudgetExceeded = false;
    }
    mStream = fSystem->openFile(fileName);

    readHeader();
    // Pays for the root group made next, so every Inline file costs at least one node.
    chargeBudgets(1, 0);
    // Deletes the part of the tree read so far if a later node fails.
    Detail::NodeHolder<GroupNode> root(Detail::makeNode<GroupNode>(getParserAllocator()));
    while (!atEndOfFile()) {
        SceneNode* node = mSceneNodeParser.parseNode(&mParseInterface);
        if (node == nullptr) {
            continue;  // skipped
        }
        Detail::NodeHolder<SceneNode> child(node);
        node->mParent = root.get();
        root.get()->mChildren.push_back(node);
        // The child hangs in the tree now; without the release it would be deleted at the end of
        // the loop body.
        child.release();
    }
    return root.release();
}

void Parser::resetReader() {
    mCurrentLine = 1;
    mCurrentColumn = 0;
    mLastColumn = 0;
    // Position equal to fill means an empty buffer, so the first read calls refill(). History
    // starting at READ_HISTORY means there is nothing to step back to.
    mReadBufferPos = READ_HISTORY;
    mReadBufferFill = READ_HISTORY;
    mHistoryBegin = READ_HISTORY;
}

bool Parser::refill() {
    // The last bytes read stay in front of the new fill, so that the reader can step back
    // across it.
    char tail[READ_HISTORY];
    // The buffer is laid out as READ_HISTORY bytes of history followed by up to READ_CHUNK new
    // bytes. If the file has delivered 3 bytes so far and READ_HISTORY is larger, keep is 3 and
    // the history then begins at READ_HISTORY - 3.
    uint32_t keep = mReadBufferFill - mHistoryBegin;
    if (keep > READ_HISTORY) {
        keep = READ_HISTORY;
    }
    // Saved first, because read() overwrites the place where these bytes lie.
    std::memcpy(tail, mReadBuffer + mReadBufferFill - keep, keep);
    uint64_t delivered = mStream.isNull() ? 0 : mStream->read(mReadBuffer + READ_HISTORY, READ_CHUNK);
    // Nothing has been moved yet, so at the end of the file the position and the history still
    // hold and stepping back works.
    if (delivered == 0) {
        return false;
    }
    VESK_ASSERT(delivered <= READ_CHUNK, "the stream delivered more bytes than asked for");
    if (delivered > READ_CHUNK) {
        delivered = READ_CHUNK;
    }
    std::memcpy(mReadBuffer + READ_HISTORY - keep, tail, keep);
    mHistoryBegin = READ_HISTORY - keep;
    mReadBufferPos = READ_HISTORY;
    mReadBufferFill = READ_HISTORY + static_cast<uint32_t>(delivered);
    return true;
}

void Parser::countChar(char c) {
    if (c == '\n') {
        mLastColumn = mCurrentColumn;
        ++mCurrentLine;
        mCurrentColumn = 0;
    } else {
        ++mCurrentColumn;
    }
}

// Reports the end of the file as false instead of an error, which atEndOfFile() needs. Zero bytes
// are passed on for the caller to judge.
bool Parser::tryReadChar(char& c) {
    if (mReadBufferPos >= mReadBufferFill && !refill()) {
        return false;
    }
    c = mReadBuffer[mReadBufferPos++];
    countChar(c);
    return true;
}

// Does not return a zero byte: both that and the end of the file throw. With `raw` set, '#' is an
// ordinary byte, as strings, keywords and the header need.
char Parser::readNextChar(bool raw) {
    char c;
    if (!tryReadChar(c)) {
        throwError(END_OF_FILE_MESSAGE);
    }
    if (c == 0) {
        throwError("VRML2::Parser: Invalid character in VRML2 file.");
    }
    if (raw || c != '#') {
        return c;
    }
    // A comment reads as the line feed that ends it, so it separates tokens like a line
    // break and a single step back lands in front of that line feed.
    do {
        // The raw read keeps a further '#' in the comment from starting another one. A comment cut
        // off by the end of the file throws here, but is accepted by atEndOfFile().
        c = readNextChar(true);
    } while (c != '\n');
    return c;
}

void Parser::gotoPrevChar() {
    // With no byte left to step back to, position and line count stay as they are.
    if (mReadBufferPos <= mHistoryBegin) {
        if (mHistoryBegin == READ_HISTORY) {
            VESK_ASSERT_COND(false, "mReadBuffer[mReadBufferPos]", "no previous character, start of file");
        } else {
            VESK_ASSERT_COND(false, "mReadBufferPos > 0",
                             "cannot go to previous character - uses gotoPrevChar twice without readNextChar in "
                             "between ?");
        }
        return;
    }
    --mReadBufferPos;
    if (mCurrentColumn != 0) {
        --mCurrentColumn;
    } else {
        --mCurrentLine;
        mCurrentColumn = mLastColumn;
    }
}

bool Parser::atEndOfFile() {
    // The end of the file or a zero byte between statements ends the file.
    char c;
    for (;;) {
        if (!tryReadChar(c) || c == 0) {
            return true;
        }
        if (c == '#') {
            do {
                if (!tryReadChar(c) || c == 0) {
                    return true;
                }
            } while (c != '\n');
        } else if (!isSeparator(c)) {
            // This byte begins the next node, so parseNode() has to see it again.
            gotoPrevChar();
            return false;
        }
    }
}

void Parser::readHeader() {
    static char const HEADER[] = "#VRML V2.0 utf8";
    for (unsigned int i = 0; HEADER[i] != 0; ++i) {
        // Read raw because the header itself begins with '#' and would otherwise be swallowed as a
        // comment.
        if (readNextChar(true) != HEADER[i]) {
            throwError("VRML2::Parser: Wrong header in VRML2 file.");
        }
    }
    while (readNextChar(true) != '\n') {
        // the rest of the header line is ignored
    }
}

void Parser::throwError(BasicString<char> const& message) const {
    // The position is where the reader stands now, which may lie behind the start of the faulty
    // token.
    throw new VRML2ParserException(message, mCurrentLine, mCurrentColumn, mFileName);
}

Parser* Parser::topLevelParser() {
    Parser* top = this;
    while (top->mIncluder != nullptr) {
        top = top->mIncluder;
    }
    return top;
}

// Both checks come before either sum, so a refused charge changes no count. An error is thrown
// from this parser and not from the top one, so it names the file being read.
void Parser::chargeBudgets(uint64_t nodes, uint64_t values) {
    Parser* top = topLevelParser();
    // Compares with what is left instead of adding, as a sum could overflow. With a budget of 100
    // and 98 spent, 2 more nodes pass and 3 are refused.
    if (nodes > top->mNodeBudget - top->mSpent.nodes) {
        top->mBudgetExceeded = true;
        throwError("VRML2::Parser: the scene exceeds the node budget of " + BasicString<char>(top->mNodeBudget) +
                   " nodes");
    }
    if (values > top->mValueBudget - top->mSpent.values) {
        top->mBudgetExceeded = true;
        throwError("VRML2::Parser: the scene exceeds the value budget of " + BasicString<char>(top->mValueBudget) +
                   " field values");
    }
    top->mSpent.nodes += nodes;
    top->mSpent.values += values;
}

BasicString<char> const& Parser::getFullPath() {
    if (mFullPath.isEmpty()) {
        mFullPath = mFileSystem->getFullPath(mFileName);
    }
    return mFullPath;
}

// Compares with the chain of including files and nothing else, so a file may be included twice
// side by side. If A includes B and B includes A, the third parser finds A as the includer of B
// and throws.
void Parser::checkNotIncludedBy(Parser* includer) {
    BasicString<char> const& path = getFullPath();
    for (Parser* file = includer; file != nullptr; file = file->mIncluder) {
        if (file->getFullPath() == path) {
            throwError("VRML2::Parser: Inline file '" + mFileName + "' includes itself, directly or through other files");
        }
    }
}

void Parser::loadInlineFile(Container::Vector<SceneNode*>& children, BasicString<char> const& url) {
    BasicString<char> path = mDirectory + url;
    // The child has its own DEF names, so names do not carry over between an Inline file and the
    // file that includes it.
    Detail::NodeHolder<Parser> child(Detail::makeNode<Parser>(getParserAllocator()));
    child.get()->mNodeSkipping = mNodeSkipping;
    child.get()->mIncluder = this;
    // Carries on the depth reached here; from 0, a chain of Inline files could nest past the
    // limit.
    child.get()->mNestingDepth = mNestingDepth;
    SceneNode* root = nullptr;
    try {
        root = child.get()->parse(path, mFileSystem);
    } catch (Exceptions::Exception* cause) {
        // Passed on unwrapped, so that each including file in turn sees the flag and the budget
        // error reaches the caller of the outermost parse() unchanged.
        if (topLevelParser()->mBudgetExceeded) {
            throw;  // the budget is the whole scene's, not the Inline file's failure
        }
        Exceptions::Exception* error = nullptr;
        try {
            // Gives the position in the including file; the failure inside the Inline file goes
            // along as the inner exception.
            error = new VRML2ParserException("VRML2::Parser: Cannot open file '" + url + "' referenced in URL node",
                                             mCurrentLine, mCurrentColumn, mFileName);
        } catch (...) {
            // No one else holds the caught exception at this point, so it is deleted before the
            // new failure goes on.
            delete cause;
            throw;
        }
        error->setInnerException(cause);
        throw error;
    }
    Detail::NodeHolder<SceneNode> holder(root);
    // The root joins the list without a parent: mParent is not set here.
    children.push_back(root);
    holder.release();
}

}  // namespace VRML2
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

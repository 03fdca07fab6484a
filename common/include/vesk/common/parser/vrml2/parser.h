#ifndef VESK_COMMON_PARSER_VRML2_PARSER_H
#define VESK_COMMON_PARSER_VRML2_PARSER_H

#include <vesk/common/api.h>
#include <vesk/common/io/stream.h>
#include <vesk/common/memory/memorymanaged.h>
#include <vesk/common/memory/sharedptr.h>
#include <vesk/common/parser/vrml2/nodeparser.h>
#include <vesk/common/parser/vrml2/parseinterface.h>
#include <vesk/common/utility/basicstring.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace IO {
class FileSystem;
}
namespace Parser {
namespace VRML2 {

/// Reads a VRML 2.0 text file ("#VRML V2.0 utf8") into a tree of scene nodes, for turning
/// into triangles with MeshGen. The subset read: the scene nodes Shape, Transform, Inline,
/// Switch, Group and Appearance, the geometry nodes Box and IndexedFaceSet, the property
/// node Coordinate, DEF and USE, and comments. Any other node type (PROTO and ROUTE
/// statements included) is an error, or with node skipping on is logged as a Message of
/// the library's reporter and skipped with its body.
///
///     Parser* parser = new (allocator) Parser();
///     parser->setNodeSkipping(true);
///     SceneNode* root = parser->parse("level.wrl", &fileSystem);   // caller owns root
///     delete parser;                                               // root stays valid
///
/// Every node the parser makes comes from the allocator the parser was made from (the
/// global allocator for a parser not made from one). A parser reads one file; the kit makes
/// a new one per file. DEF names are unique over the file in all three node families; USE
/// gives a deep copy and looks only in the family of the field being read. Errors are
/// thrown as VRML2ParserException pointers; a failed parse leaves no tree behind.
///
/// Budgets bound what one parse makes, its Inline files included: at most getNodeBudget()
/// nodes (DEFAULT_NODE_BUDGET), every USE copy counted node by node, and getValueBudget()
/// elements of multi-value fields (points, indices, strings; DEFAULT_VALUE_BUDGET), those
/// copied by a USE counted again. Exceeding one fails the parse with "VRML2::Parser: the scene
/// exceeds the node budget of <n> nodes" or "... the value budget of <n> field values", also
/// from inside an Inline file (not wrapped in the Inline's error). Files, Inline files
/// included, are read only when they are regular files.
///
/// A parser and the trees it makes belong to one thread at a time; separate parsers may
/// run on separate threads.
class VESKCOMMON_API Parser : public Memory::MemoryManaged {
public:
    /// Deepest nesting of node bodies, counted through Inline files as well. Deeper input
    /// is refused so that reading, copying and walking a tree stay well inside a 256 KiB
    /// thread stack.
    static constexpr unsigned int MAX_NESTING_DEPTH = 100;
    /// Nodes one parse may make: 2 Mi, far beyond the geometry of a level, yet a few lines
    /// that USE a node twice per line cannot multiply it into gigabytes.
    static constexpr uint64_t DEFAULT_NODE_BUDGET = uint64_t(2) * 1024 * 1024;
    /// Elements of multi-value fields one parse may hold: 32 Mi (some 512 MiB of points), so
    /// that USE copies of large coordinate lists are bounded as well as their nodes.
    static constexpr uint64_t DEFAULT_VALUE_BUDGET = uint64_t(32) * 1024 * 1024;

    /// Registers the prototypes of the built-in node classes.
    Parser();
    /// Deletes the prototypes and DEF copies and closes the file (trees already returned
    /// stay valid).
    ~Parser() override;

    Parser(Parser const&) = delete;
    Parser& operator=(Parser const&) = delete;

    /// Reads `fileName`, opened with `fSystem` (not owned; also used for Inline files), and
    /// answers a new Group whose children are the file's top-level nodes in file order; the
    /// caller owns it and deletes it through its virtual destructor. Throws
    /// Exceptions::ArgumentNullException for a null file system, the file system's
    /// exceptions when the file cannot be opened, and VRML2ParserException for bad content.
    SceneNode* parse(BasicString<char> const& fileName, IO::FileSystem* fSystem);

    /// Takes over `node` (made from any allocator) as the prototype of a host scene node
    /// class, registered under its getNodeName; see NodeParser::registerNode.
    void registerSceneNode(SceneNode* node);

    /// With node skipping on, node types that are not registered are skipped (logged as a
    /// Message) instead of failing the parse; a USE of an unknown name then yields nothing.
    void setNodeSkipping(bool skip) { mNodeSkipping = skip; }

    /// Sets the budgets of the next parses (see the class comment); Inline files spend the
    /// budgets of the parse that reads them.
    void setNodeBudget(uint64_t nodes) { mNodeBudget = nodes; }
    void setValueBudget(uint64_t values) { mValueBudget = values; }
    uint64_t getNodeBudget() const { return mNodeBudget; }
    uint64_t getValueBudget() const { return mValueBudget; }

private:
    friend class ParseInterface;
    friend class NodeParser<SceneNode>;
    friend class NodeParser<GeometryNode>;
    friend class NodeParser<GeometricProperty>;

    /// Bytes asked from the stream per fill.
    static constexpr unsigned int READ_CHUNK = 65535;
    /// Bytes of the previous fill kept in front of the current one, so that a failed
    /// keyword comparison can step back across a fill.
    static constexpr unsigned int READ_HISTORY = 8;

    struct NameLess {
        bool operator()(char const* a, char const* b) const { return std::strcmp(a, b) < 0; }
    };
    typedef std::map<char const*, bool, NameLess, Memory::STLAllocator<std::pair<char const* const, bool>>> NameMap;

    /// The next character; in normal mode (raw false) a comment reads as its closing line
    /// feed. Throws at the end of the file and at a zero byte.
    char readNextChar(bool raw);
    /// Steps back one byte (up to READ_HISTORY bytes behind the last fill).
    void gotoPrevChar();
    /// Skips separators; true when the file ends before anything else.
    bool atEndOfFile();
    void readHeader();
    /// False at the end of the file; zero bytes and the end of the file are not errors here.
    bool tryReadChar(char& c);
    bool refill();
    void countChar(char c);
    void resetReader();
    [[noreturn]] void throwError(BasicString<char> const& message) const;

    /// The parser whose parse the host called, at the top of the Inline chain.
    Parser* topLevelParser();
    /// What the current parse has made so far.
    ParseCounts spent() { return topLevelParser()->mSpent; }
    /// Charges `nodes` nodes and `values` field values to the parse's budgets, or fails the
    /// parse naming the budget exceeded.
    void chargeBudgets(uint64_t nodes, uint64_t values);

    SharedPtr<Memory::Allocator> getParserAllocator() const;
    BasicString<char> const& getFullPath();
    void checkNotIncludedBy(Parser* includer);
    void loadInlineFile(Container::Vector<SceneNode*>& children, BasicString<char> const& url);

    NodeParser<SceneNode> mSceneNodeParser;
    NodeParser<GeometryNode> mGeometryNodeParser;
    NodeParser<GeometricProperty> mPropertyNodeParser;
    ParseInterface mParseInterface;
    bool mNodeSkipping;
    BasicString<char> mDirectory;  ///< directory part of mFileName, with its separator
    BasicString<char> mFileName;
    IO::FileSystem* mFileSystem;
    SharedPtr<IO::Stream> mStream;
    uint32_t mCurrentLine;    ///< line of the last character read, from 1
    uint32_t mCurrentColumn;  ///< characters read on the current line
    uint32_t mLastColumn;     ///< mCurrentColumn when the last line feed was read
    char mReadBuffer[READ_HISTORY + READ_CHUNK];
    uint32_t mReadBufferPos;   ///< index of the next character
    uint32_t mReadBufferFill;  ///< end of the valid bytes
    uint32_t mHistoryBegin;    ///< first valid byte; bytes before mReadBufferPos can be stepped back to
    NameMap mDefNames;         ///< DEF names of the file in all families (the texts belong to the node parsers)

    Parser* mIncluder;             ///< the parser of the file whose Inline this parser reads, or null
    unsigned int mNestingDepth;    ///< node bodies open around the current one
    BasicString<char> mFullPath;   ///< full path of mFileName, made when an Inline asks for it

    uint64_t mNodeBudget;   ///< of a top-level parser: nodes one parse may make
    uint64_t mValueBudget;  ///< of a top-level parser: field values one parse may hold
    ParseCounts mSpent;     ///< of a top-level parser: what the current parse has made
    bool mBudgetExceeded;   ///< of a top-level parser: the current parse failed on a budget
};

}  // namespace VRML2
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

#endif

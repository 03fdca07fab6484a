/*
 * Turns the text of one node into a node object by cloning a registered prototype and letting the
 * clone read its own fields. An optional prefix comes first: USE ends the work early with a copy
 * of a stored node, while DEF stores a copy once the body has been read. Reading fields leads back
 * into parseNode for child nodes, so nesting depth, budgets and taken names are kept in the Parser
 * that the three node families share. Prototypes have to be registered before parsing: an
 * unregistered type name is an error or, with node skipping on, is read over and yields null.
 */
#include <vesk/common/debug/logreporter.h>
#include <vesk/common/library.h>
#include <vesk/common/parser/vrml2/nodeparser.h>
#include <vesk/common/parser/vrml2/parseinterface.h>
#include <vesk/common/parser/vrml2/parser.h>

#include "parser/vrml2/nodehelpers.h"

#include <sstream>

namespace VESK {
namespace Common {
namespace Parser {
namespace VRML2 {

namespace {

// The reporting function named in the log record of a skipped node, one per family.
template <class T>
struct SkipLogFunction;
template <>
struct SkipLogFunction<SceneNode> {
    static constexpr char const* NAME =
        "VESK::Common::Parser::VRML2::NodeParser<class VESK::Common::Parser::VRML2::SceneNode>::parseNode";
};
template <>
struct SkipLogFunction<GeometryNode> {
    static constexpr char const* NAME =
        "VESK::Common::Parser::VRML2::NodeParser<class VESK::Common::Parser::VRML2::GeometryNode>::parseNode";
};
template <>
struct SkipLogFunction<GeometricProperty> {
    static constexpr char const* NAME =
        "VESK::Common::Parser::VRML2::NodeParser<class VESK::Common::Parser::VRML2::GeometricProperty>::parseNode";
};

// Not inlined, so that the string stream takes no room in the caller's frame, which lies on the
// stack once per nesting level.
[[noreturn]] __attribute__((noinline)) void throwNestingError(ParseInterface* pi) {
    std::ostringstream message;
    message << "VRML2::Parser: nodes are nested deeper than " << Parser::MAX_NESTING_DEPTH << " levels";
    pi->throwParseError(message.str().c_str());
}

// Counts the node bodies open around the one being read and refuses too deep a nesting.
class NestingGuard {
public:
    NestingGuard(unsigned int& depth, ParseInterface* pi) : mDepth(depth) {
        // Checked before counting: a constructor that throws runs no destructor, so a count added
        // first would not be taken back.
        if (mDepth >= Parser::MAX_NESTING_DEPTH) {
            throwNestingError(pi);
        }
        ++mDepth;
    }
    ~NestingGuard() { --mDepth; }
    NestingGuard(NestingGuard const&) = delete;
    NestingGuard& operator=(NestingGuard const&) = delete;

private:
    unsigned int& mDepth;
};

}  // namespace

template <class T>
NodeParser<T>::NodeParser(SharedPtr<Memory::Allocator> const& allocator)
    : mAllocator(allocator),
      mRegisteredNodes(NameLess(), typename NodeMap::allocator_type(allocator)),
      mDefinedNodes(NameLess(), typename NodeMap::allocator_type(allocator)) {}

template <class T>
NodeParser<T>::~NodeParser() {
    for (typename NodeMap::value_type const& entry : mRegisteredNodes) {
        delete entry.second;
    }
    // These keys are the copies made in define(), so they are freed here. The entries hold
    // dangling keys until clear(), which compares none of them.
    for (typename DefinitionMap::value_type const& entry : mDefinedNodes) {
        mAllocator->free(const_cast<char*>(entry.first));
        delete entry.second.node;
    }
    mRegisteredNodes.clear();
    mDefinedNodes.clear();
}

template <class T>
void NodeParser<T>::registerNode(T* prototype) {
    VESK_ASSERT(prototype != nullptr, "NULL-Pointer node is not allowed");
    if (prototype == nullptr) {
        return;
    }
    // From here on the prototype is owned: a missing or taken name deletes it, and so does an
    // emplace that throws. The first node registered under a name stays.
    Detail::NodeHolder<T> holder(prototype);
    char const* nodeName = prototype->getNodeName();
    VESK_ASSERT(nodeName, "NULL-Pointer node name is not allowed");
    if (nodeName == nullptr) {
        return;
    }
    bool exists = mRegisteredNodes.find(nodeName) != mRegisteredNodes.end();
    VESK_ASSERT_COND(!exists, "!mRegisteredNodes.exists(nodeName)",
                     "There is already a node registered with name: " << nodeName);
    if (exists) {
        return;
    }
    mRegisteredNodes.emplace(nodeName, prototype);
    holder.release();
}

template <class T>
T* NodeParser<T>::cloneFrom(T const* node) const {
    // A null clone becomes an exception here, so callers need no check of their own.
    return Memory::checkedNew(node->clone(mAllocator));
}

// One frame of this function stands on the stack per level of nested nodes (counted through
// Inline files), so everything else, and every error, is read in frames of its own.
template <class T>
T* NodeParser<T>::parseNode(ParseInterface* pi) {
    Parser* parser = pi->mParser;
    BasicString<char> defName;
    T* used = nullptr;
    if (readReference(pi, defName, used)) {
        return used;
    }
    // Taken before makeNode() charges for the prototype, so that define() can find the full cost
    // of this node by subtraction.
    ParseCounts const before = parser->spent();
    Detail::NodeHolder<T> node(makeNode(pi));
    if (node.get() == nullptr) {
        return nullptr;  // skipped; a DEF name in front of it is dropped
    }
    {
        // The scope ends the count together with the body, also when reading it throws. A node at
        // the top of the main file raises the depth from 0 to 1, its child from 1 to 2.
        NestingGuard nesting(parser->mNestingDepth, pi);
        node.get()->parseFields(pi);
    }
    // Stored after the body has been read, so a USE inside the body cannot copy the half-read
    // node.
    if (!defName.isEmpty()) {
        define(parser, defName.getCString(), node.get(), before);
    }
    return node.release();
}

// Returns true when a USE settled the node, with the result in `used`, which may be null. False
// means that a type name comes next; defName is then filled in if a DEF stood in front of it.
template <class T>
bool NodeParser<T>::readReference(ParseInterface* pi, BasicString<char>& defName, T*& used) {
    Parser* parser = pi->mParser;
    if (pi->readKeyword("DEF")) {
        char const* name = pi->readName();
        // One table of names serves the three families, so nodes of different families cannot
        // share a name either. USE, in contrast, searches the map of its own family.
        if (parser->mDefNames.find(name) != parser->mDefNames.end()) {
            pi->throwParseError(BasicString<char>("Name '") + name + "' in DEF clause already defined.");
        }
        // Copied because readName() returns a buffer that the next name overwrites.
        defName = name;
        return false;
    }
    if (!pi->readKeyword("USE")) {
        return false;
    }
    char const* name = pi->readName();
    typename DefinitionMap::const_iterator defined = mDefinedNodes.find(name);
    if (defined == mDefinedNodes.end()) {
        // With skipping on, the name may belong to a node that was skipped and therefore not
        // stored. Null makes the caller treat this USE as a skipped node too.
        if (!parser->mNodeSkipping) {
            pi->throwParseError(BasicString<char>("Node name '") + name + "' in USE statement is not known");
        }
        used = nullptr;
        return true;
    }
    // Charged before copying: USE of USE doubles at every level.
    parser->chargeBudgets(defined->second.nodes, defined->second.values);
    used = cloneFrom(defined->second.node);
    return true;
}

template <class T>
T* NodeParser<T>::makeNode(ParseInterface* pi) {
    char const* typeName = pi->readName();
    typename NodeMap::const_iterator prototype = mRegisteredNodes.find(typeName);
    if (prototype == mRegisteredNodes.end()) {
        skipUnknownNode(pi, typeName);
        return nullptr;
    }
    // Charged before cloning, so that a scene over its budget stops before memory is taken for the
    // node.
    pi->mParser->chargeBudgets(1, 0);
    return cloneFrom(prototype->second);
}

template <class T>
void NodeParser<T>::skipUnknownNode(ParseInterface* pi, char const* typeName) {
    if (!pi->mParser->mNodeSkipping) {
        pi->throwParseError(BasicString<char>("unkown node: ") + typeName);
    }
    BasicString<char> skipped(typeName);
    Debug::LogReporter* reporter = Library::getLogReporter();
    if (reporter != nullptr && reporter->isLogTypeEnabled(Debug::LT_MESSAGE)) {
        reporter->reportLog(Debug::LT_MESSAGE,
                            BasicString<char>("Skipping node '") + skipped +
                                "' as no appropriate node parser registered and node skipping enabled",
                            SkipLogFunction<T>::NAME, __FILE__, __LINE__);
    }
    if (!pi->expectChar('{')) {
        pi->throwParseError(BasicString<char>("Was trying to skip a unknown node '") + skipped +
                            "' but the node does not start with '{'");
    }
    Parser* parser = pi->mParser;
    BasicString<char> ignored;
    // The opening brace is already consumed, hence the 1. For "{ a { } }" the depth runs 1, 2, 1,
    // 0. Comments arrive as line feeds, so braces in them do not count, and a body that is not
    // closed ends in the end-of-file error.
    for (unsigned int depth = 1; depth > 0;) {
        char c = parser->readNextChar(false);
        if (c == '}') {
            --depth;
        } else if (c == '{') {
            ++depth;
        } else if (c == '"') {
            // Braces and quotes inside a string do not count.
            parser->gotoPrevChar();
            pi->readString(&ignored);
        }
    }
}

template <class T>
void NodeParser<T>::define(Parser* parser, char const* name, T const* node, ParseCounts const& before) {
    // What reading the node made, its own charge included, is what each USE of it makes.
    ParseCounts const after = parser->spent();
    // If 10 nodes were charged before this one and 13 after it, the node stands for 3, and each
    // later USE of it charges 3 more.
    uint64_t const nodes = after.nodes - before.nodes;
    uint64_t const values = after.values - before.values;
    // A DEF of the same name inside this node's body was entered first; it stays.
    if (parser->mDefNames.find(name) != parser->mDefNames.end()) {
        return;
    }
    // The definition keeps a copy of its own because the node itself goes to the caller, who may
    // change or delete it.
    Detail::NodeHolder<T> copy(cloneFrom(node));
    std::size_t size = std::strlen(name) + 1;
    char* key = static_cast<char*>(Memory::checkedAlloc(mAllocator, static_cast<unsigned int>(size)));
    std::memcpy(key, name, size);
    // Until the map has taken the entry, the key has no other owner; the copy is covered by its
    // holder.
    try {
        mDefinedNodes.emplace(key, Definition{copy.get(), nodes, values});
    } catch (...) {
        mAllocator->free(key);
        throw;
    }
    copy.release();
    // The key belongs to mDefinedNodes by now, so a failure here must not free it.
    parser->mDefNames.emplace(key, true);
}

// The member templates are defined in this source file, so a further node family needs its own
// line here to link, and a SkipLogFunction as well.
template class NodeParser<SceneNode>;
template class NodeParser<GeometryNode>;
template class NodeParser<GeometricProperty>;

}  // namespace VRML2
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

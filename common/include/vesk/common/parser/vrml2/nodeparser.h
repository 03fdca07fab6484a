#ifndef VESK_COMMON_PARSER_VRML2_NODEPARSER_H
#define VESK_COMMON_PARSER_VRML2_NODEPARSER_H

#include <vesk/common/memory/allocator.h>
#include <vesk/common/memory/sharedptr.h>
#include <vesk/common/memory/stlallocator.h>
#include <vesk/common/parser/vrml2/geometricproperty.h>
#include <vesk/common/parser/vrml2/geometrynode.h>
#include <vesk/common/parser/vrml2/scenenode.h>
#include <vesk/common/utility/basicstring.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <utility>

namespace VESK {
namespace Common {
namespace Parser {
namespace VRML2 {

class Parser;
class ParseInterface;

/// What a parse has made so far: nodes, and elements of multi-value fields.
struct ParseCounts {
    uint64_t nodes;
    uint64_t values;
};

/// Makes the nodes of one family (T = SceneNode, GeometryNode or GeometricProperty) for a
/// Parser: by cloning the prototype registered under the node type name, and by copying
/// the nodes DEF'd earlier in the file for USE. It owns its prototypes, its DEF copies and
/// their names. Part of a Parser; used by the parser's thread only.
template <class T>
class NodeParser {
public:
    /// `allocator`: the parser's; every node of the family is made from it.
    explicit NodeParser(SharedPtr<Memory::Allocator> const& allocator);
    /// Deletes the prototypes, the DEF copies and their names.
    ~NodeParser();

    NodeParser(NodeParser const&) = delete;
    NodeParser& operator=(NodeParser const&) = delete;

    /// Takes over `prototype` and registers it under its getNodeName. A null name or a name
    /// already registered raises an assertion; the first registration stays and the refused
    /// prototype is deleted.
    void registerNode(T* prototype);

    /// Reads one node statement: "DEF name" followed by a node, "USE name" (a deep copy of
    /// the node DEF'd under the name in this family) or a node (type name and body). Answers
    /// the new node, owned by the caller, or null for a node skipped under node skipping.
    /// Every node made, copies included, is charged to the parse's budgets.
    T* parseNode(ParseInterface* pi);

private:
    struct NameLess {
        bool operator()(char const* a, char const* b) const { return std::strcmp(a, b) < 0; }
    };
    typedef std::map<char const*, T*, NameLess, Memory::STLAllocator<std::pair<char const* const, T*>>> NodeMap;
    /// A DEF'd node kept for USE, with what reading it cost: a USE makes as many nodes and
    /// field values again, which the parse's budgets are charged with before the copy.
    struct Definition {
        T* node;
        uint64_t nodes;
        uint64_t values;
    };
    typedef std::map<char const*, Definition, NameLess,
                     Memory::STLAllocator<std::pair<char const* const, Definition>>>
        DefinitionMap;

    T* cloneFrom(T const* node) const;
    /// Fails, or with node skipping on logs the node and reads past its body.
    __attribute__((noinline)) void skipUnknownNode(ParseInterface* pi, char const* typeName);
    /// Reads "DEF name" (into `defName`; answers false) or "USE name" (the copy, or null when
    /// skipped, into `used`; answers true); answers false without either.
    __attribute__((noinline)) bool readReference(ParseInterface* pi, BasicString<char>& defName, T*& used);
    /// Reads a node type name and answers a fresh node of that type, or null (after skipping
    /// its body) for a type that is not registered.
    __attribute__((noinline)) T* makeNode(ParseInterface* pi);
    /// Keeps a copy of `node` for USE under `name`, with what the parse made since `before`.
    __attribute__((noinline)) void define(Parser* parser, char const* name, T const* node, ParseCounts const& before);

    SharedPtr<Memory::Allocator> mAllocator;
    NodeMap mRegisteredNodes;  ///< type name (the prototype's own text) -> prototype
    DefinitionMap mDefinedNodes;  ///< DEF name (a copy from mAllocator) -> copy of the DEF'd node
};

extern template class NodeParser<SceneNode>;
extern template class NodeParser<GeometryNode>;
extern template class NodeParser<GeometricProperty>;

}  // namespace VRML2
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

#endif

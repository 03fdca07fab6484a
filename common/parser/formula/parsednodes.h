#ifndef VESK_COMMON_PARSER_FORMULA_PARSEDNODES_H
#define VESK_COMMON_PARSER_FORMULA_PARSEDNODES_H

// What the expression parser and the function environment share while they build nodes:
// ownership of the nodes parsed so far, so that every failure path (an exception included)
// leaves none behind, and the parse error texts they both record.

#include <vesk/common/container/vector.h>
#include <vesk/common/memory/allocator.h>
#include <vesk/common/memory/sharedptr.h>
#include <vesk/common/parser/formula/expression.h>
#include <vesk/common/parser/formula/mathvalue.h>
#include <vesk/common/parser/xml/xmlnodeelements.h>
#include <vesk/common/parser/xml/xmltreereader.h>
#include <vesk/common/reflection/datatype/datatypeid.h>
#include <vesk/common/reflection/function/functionargumentlist.h>
#include <vesk/common/utility/basicstring.h>

#include <memory>
#include <string>

namespace VESK {
namespace Common {
namespace Parser {
namespace Formula {
namespace ParsedNodes {

/// One node the parser has built and not yet handed to the node that takes it over.
typedef std::unique_ptr<MathValue> Owned;

/// Replaces the recorded text with `text`.
inline void record(Expression::ErrorMsg& errorMsg, std::string const& text) {
    errorMsg.mMessage = BasicString<char>(text.c_str(), static_cast<unsigned int>(text.size()));
}

/// The children of a call after what comes before them: `name` (out) = the text child
/// "functionname", `argumentList` (out) = the element "argumentlist". A missing one is
/// reported through XMLTreeReader::PrintTagNameError and the answer is false.
inline bool readCallChildren(XML::XMLNodeElements* node, char const*& name, XML::XMLNodeElements*& argumentList) {
    return XML::XMLTreeReader::readRequired(node, "functionname", name) &&
           XML::XMLTreeReader::ReadNodeElementsReq(argumentList, node, "argumentlist");
}

/// The argument nodes of a call being built; deleted with the holder unless released.
class Arguments {
public:
    explicit Arguments(SharedPtr<Memory::Allocator> const& allocator) : mNodes(allocator) {}
    Arguments(Arguments const&) = delete;
    Arguments& operator=(Arguments const&) = delete;
    ~Arguments() {
        for (MathValue* node : mNodes) {
            delete node;
        }
    }

    Container::Vector<MathValue*>& nodes() { return mNodes; }

    /// The nodes' datatypes in order: the signature a call is looked up by.
    Container::Vector<Reflection::Datatype::DatatypeID> signature() const {
        Container::Vector<Reflection::Datatype::DatatypeID> ids(mNodes.get_allocator().getAllocator());
        ids.reserve(mNodes.size());
        for (MathValue* node : mNodes) {
            ids.push_back(node->getDatatypeID());
        }
        return ids;
    }

    /// Whether a call can take the nodes; more than an argument list holds records
    /// "function \"<name>\" is called with more than 10 arguments".
    bool fitCall(char const* name, Expression::ErrorMsg& errorMsg) const {
        if (mNodes.size() <= Reflection::Function::FunctionArgumentList::MAX_ARGUMENTS) {
            return true;
        }
        record(errorMsg, std::string("function \"") + name + "\" is called with more than 10 arguments");
        return false;
    }

    /// The node that took the nodes over now owns them.
    void release() { mNodes.clear(); }

private:
    Container::Vector<MathValue*> mNodes;
};

}  // namespace ParsedNodes
}  // namespace Formula
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

#endif

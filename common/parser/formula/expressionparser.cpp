// Expression::parse and its forms: a formula's XML element tree into value nodes.

#include <vesk/common/debug/assert.h>
#include <vesk/common/parser/formula/arithmeticmathvalue.h>
#include <vesk/common/parser/formula/atomicmathvalue.h>
#include <vesk/common/parser/formula/comparisonmathvalue.h>
#include <vesk/common/parser/formula/datatypefunctionmathvalue.h>
#include <vesk/common/parser/formula/expression.h>
#include <vesk/common/parser/formula/functionenvironment.h>
#include <vesk/common/parser/formula/logicalmathvalue.h>
#include <vesk/common/parser/formula/negatedmathvalue.h>
#include <vesk/common/parser/formula/untypedatomicmathvalue.h>
#include <vesk/common/parser/formula/untypedcomparisionmathvalue.h>
#include <vesk/common/parser/formula/untypeddatatypefunctionmathvalue.h>
#include <vesk/common/parser/formula/untypedoperatormathvalue.h>
#include <vesk/common/parser/formula/variableresolver.h>
#include <vesk/common/parser/xml/xmlnodeelements.h>
#include <vesk/common/parser/xml/xmlparser.h>
#include <vesk/common/parser/xml/xmltreereader.h>
#include <vesk/common/reflection/datatype/datatypebase.h>
#include <vesk/common/reflection/datatype/datatypemanager.h>
#include <vesk/common/reflection/datatype/stringconversionfunctions.h>
#include <vesk/common/reflection/datatype/typeddatatype.h>
#include <vesk/common/reflection/reflectioninterface.h>

#include "parser/formula/parsednodes.h"
#include "utility/numberscan.h"

#include <cstring>
#include <string>
#include <type_traits>

namespace VESK {
namespace Common {
namespace Parser {
namespace Formula {

using Reflection::Datatype::DatatypeBase;
using Reflection::Datatype::DatatypeID;
using Reflection::Datatype::DatatypeManager;
using ParsedNodes::Owned;
using ParsedNodes::record;

namespace {

typedef SharedPtr<Memory::Allocator> AllocatorRef;

// Expression levels being parsed on this thread, the resolvers' nested parses included.
thread_local unsigned int gDepth = 0;

struct DepthLevel {
    DepthLevel() { ++gDepth; }
    ~DepthLevel() { --gDepth; }
    DepthLevel(DepthLevel const&) = delete;
    DepthLevel& operator=(DepthLevel const&) = delete;
};

bool named(char const* text, char const* name) {
    return std::strcmp(text, name) == 0;
}

std::string nameOf(DatatypeManager& manager, DatatypeID id) {
    return manager.getDatatypeName(id).getCString();
}

// Hands the operands over to `node` when it was made; otherwise they stay with the parser.
MathValue* handOver(MathValue* node, Owned& left, Owned& right) {
    if (node != nullptr) {
        left.release();
        right.release();
    }
    return node;
}

// --- Out of line: texts and reports ----------------------------------------------------
//
// The parse recurses once per expression level, and a formula nested MAX_EXPRESSION_DEPTH
// levels deep must fit a thread-pool worker's 256 KiB stack, in optimised and in debug
// builds. So the functions on the recursive path keep only pointers in their frames: every
// text they record and every assertion they raise (a string stream) is built in one of the
// cold functions below, whose frame exists only while it runs.

#define VESK_FORMULA_COLD __attribute__((noinline, cold))

VESK_FORMULA_COLD void recordText(Expression::ErrorMsg& errorMsg, char const* text) {
    record(errorMsg, text);
}

// `text` followed by `name`.
VESK_FORMULA_COLD void recordNamed(Expression::ErrorMsg& errorMsg, char const* text, char const* name) {
    record(errorMsg, std::string(text) + name);
}

VESK_FORMULA_COLD void recordNoEnvironment(Expression::ErrorMsg& errorMsg, char const* expressionType) {
    record(errorMsg, std::string("expression type \"") + expressionType + "\" needs a function environment");
}

VESK_FORMULA_COLD void recordMismatch(Expression::ErrorMsg& errorMsg, DatatypeManager& manager, char const* operation,
                                      DatatypeID left, DatatypeID right) {
    record(errorMsg, std::string("binary operator cannot be applied on different datatypes: \"") + operation +
                         "\". Datatype left: \"" + nameOf(manager, left) + "\". Datatype right: \"" +
                         nameOf(manager, right) + "\".");
}

VESK_FORMULA_COLD void recordUnsupported(Expression::ErrorMsg& errorMsg, DatatypeManager& manager, DatatypeID datatype,
                                         char const* word) {
    record(errorMsg, "datatype: \"" + nameOf(manager, datatype) + "\" does not support " + word);
}

// `kind` is "unary" or "binary"; `made` is the datatype the operator gives its operands.
VESK_FORMULA_COLD void recordDeclaredOtherwise(Expression::ErrorMsg& errorMsg, DatatypeManager& manager,
                                              char const* kind, char const* operation, DatatypeID made,
                                              DatatypeID declared) {
    record(errorMsg, std::string(kind) + " operator \"" + operation + "\" gives \"" + nameOf(manager, made) +
                         "\" but is declared \"" + nameOf(manager, declared) + "\"");
}

VESK_FORMULA_COLD void recordNoMemberFunction(Expression::ErrorMsg& errorMsg, DatatypeManager& manager,
                                              DatatypeID datatype, char const* name) {
    record(errorMsg, "\"" + nameOf(manager, datatype) + "\" does not provide an memberfunction: \"" + name +
                         "\" with this signature");
}

// `kind` is "unary" or "binary".
VESK_FORMULA_COLD void reportUnknownOperator(char const* kind, char const* operation) {
    VESK_ASSERT_ALWAYS("unknown or not implemented " << kind << " operator: " << operation);
}

VESK_FORMULA_COLD void reportNoCustomValue(char const* expressionType) {
    VESK_ASSERT_COND(false, "customMathValue != NULL || errorMsg.existsError()",
                     "unknown or not implemented expressiontype: " << expressionType);
}

// --- Constants ------------------------------------------------------------------------

template <class T>
MathValue* makeConstant(AllocatorRef const& allocator, T const& value) {
    return new (allocator) AtomicMathValue<T>(value);
}

MathValue* parseConstant(DatatypeManager& manager, DatatypeID datatype, char const* text,
                         AllocatorRef const& allocator, Expression::ErrorMsg& errorMsg) {
    if (datatype == GET_DATATYPE_ID(bool)) {
        return makeConstant<bool>(allocator, Reflection::Datatype::textToBool(BasicString<char>(text)));
    }
    if (datatype == GET_DATATYPE_ID(unsigned int)) {
        return makeConstant<unsigned int>(allocator, Text::toUInt32(text));
    }
    if (datatype == GET_DATATYPE_ID(int)) {
        return makeConstant<int>(allocator, Text::toInt32(text));
    }
    if (datatype == GET_DATATYPE_ID(int64_t)) {
        return makeConstant<int64_t>(allocator, Text::toInt64(text));
    }
    if (datatype == GET_DATATYPE_ID(float)) {
        return makeConstant<float>(allocator, static_cast<float>(Text::toDouble(text)));
    }
    // "void" has no datatype object and no value; a datatype without a parse function (or
    // without memory) makes none either: no constant over a value that does not exist.
    DatatypeBase* object = manager.getDatatype(datatype);
    void* value = object != nullptr ? object->parseValue(BasicString<char>(text), allocator) : nullptr;
    if (value == nullptr) {
        record(errorMsg, "cannot create a value of datatype: \"" + nameOf(manager, datatype) + "\"");
        return nullptr;
    }
    MathValue* constant = new (allocator) UntypedAtomicMathValue(value, datatype);
    if (constant == nullptr) {
        object->deleteValue(value, allocator);
    }
    return constant;
}

// Whether `node` is of the class that the typed nodes over it take it for: a Boolean, an
// integer or a Float node must be a TypedMathValue of that type, since operators, Not and
// conditions read it through getTypedValue. A resolver of a host may answer any class.
bool hasTypedClass(MathValue* node) {
    DatatypeID const id = node->getDatatypeID();
    if (id == GET_DATATYPE_ID(bool)) {
        return dynamic_cast<TypedMathValue<bool>*>(node) != nullptr;
    }
    if (id == GET_DATATYPE_ID(unsigned int)) {
        return dynamic_cast<TypedMathValue<unsigned int>*>(node) != nullptr;
    }
    if (id == GET_DATATYPE_ID(int)) {
        return dynamic_cast<TypedMathValue<int>*>(node) != nullptr;
    }
    if (id == GET_DATATYPE_ID(int64_t)) {
        return dynamic_cast<TypedMathValue<int64_t>*>(node) != nullptr;
    }
    if (id == GET_DATATYPE_ID(float)) {
        return dynamic_cast<TypedMathValue<float>*>(node) != nullptr;
    }
    return true;  // String and the other datatypes are read through getValue only
}

// --- Binary operators -------------------------------------------------------------------

// The typed operator Node<T, T> over the operands; the right one may yield the other type of
// the 32-bit integer pair.
template <template <class, class> class Node, class T>
MathValue* makeTypedOperator(AllocatorRef const& allocator, Owned& left, Owned& right) {
    TypedMathValue<T>* typedLeft = static_cast<TypedMathValue<T>*>(left.get());
    typedef typename SignCounterpart<T>::Type Other;
    if constexpr (!std::is_void<Other>::value) {
        if (right->getDatatypeID() == GET_DATATYPE_ID(Other)) {
            return handOver(new (allocator) Node<T, T>(typedLeft, static_cast<TypedMathValue<Other>*>(right.get())),
                            left, right);
        }
    }
    return handOver(new (allocator) Node<T, T>(typedLeft, static_cast<TypedMathValue<T>*>(right.get())), left, right);
}

// The node of an arithmetic or comparing operator for the left datatype: typed for the
// numeric datatypes (and Boolean when WITH_BOOLEAN), untyped for every other.
template <template <class, class> class Typed, class Untyped, bool WITH_BOOLEAN>
MathValue* makeOperator(DatatypeID datatype, AllocatorRef const& allocator, Owned& left, Owned& right) {
    if (datatype == GET_DATATYPE_ID(unsigned int)) {
        return makeTypedOperator<Typed, unsigned int>(allocator, left, right);
    }
    if (datatype == GET_DATATYPE_ID(int)) {
        return makeTypedOperator<Typed, int>(allocator, left, right);
    }
    if (datatype == GET_DATATYPE_ID(int64_t)) {
        return makeTypedOperator<Typed, int64_t>(allocator, left, right);
    }
    if (datatype == GET_DATATYPE_ID(float)) {
        return makeTypedOperator<Typed, float>(allocator, left, right);
    }
    if constexpr (WITH_BOOLEAN) {
        if (datatype == GET_DATATYPE_ID(bool)) {
            return makeTypedOperator<Typed, bool>(allocator, left, right);
        }
    }
    return handOver(new (allocator) Untyped(datatype, left.get(), right.get()), left, right);
}

// And, Or: both operands are Boolean (the left one is checked, the right one matches it).
template <class Logical>
MathValue* makeLogical(DatatypeID, AllocatorRef const& allocator, Owned& left, Owned& right) {
    return handOver(new (allocator) Logical(static_cast<TypedMathValue<bool>*>(left.get()),
                                            static_cast<TypedMathValue<bool>*>(right.get())),
                    left, right);
}

struct BinaryOperator {
    char const* name;
    bool (DatatypeBase::*supports)();  ///< null: the left operand must be Boolean
    char const* word;                  ///< in "datatype: "L" does not support <word>"
    /// Whether Boolean operands have it. Boolean's datatype object claims every operation,
    /// as every basic datatype's does, but a sum or an order of truth values has no node
    /// that computes it: its untyped node would claim to be a Boolean without being one.
    bool boolean;
    MathValue* (*make)(DatatypeID datatype, AllocatorRef const& allocator, Owned& left, Owned& right);
};

BinaryOperator const BINARY_OPERATORS[] = {
    {"add", &DatatypeBase::hasAddition, "addition", false,
     &makeOperator<AdditionMathValue, UntypedAdditionMathValue, false>},
    {"sub", &DatatypeBase::hasSubstraction, "substraction", false,
     &makeOperator<SubstractionMathValue, UntypedSubstractionMathValue, false>},
    {"mul", &DatatypeBase::hasMultiplication, "multiplication", false,
     &makeOperator<MultiplicationMathValue, UntypedMultiplicationMathValue, false>},
    {"div", &DatatypeBase::hasDivision, "division", false,
     &makeOperator<DivisionMathValue, UntypedDivisionMathValue, false>},
    {"smaller", &DatatypeBase::hasSmaller, "smaller", false,
     &makeOperator<SmallerMathValue, UntypedSmallerMathValue, false>},
    {"smallerequal", &DatatypeBase::hasSmallerEqual, "SmallerEqual", false,
     &makeOperator<SmallerEqualMathValue, UntypedSmallerEqualMathValue, false>},
    {"equal", &DatatypeBase::hasEqual, "Equal", true, &makeOperator<EqualMathValue, UntypedEqualMathValue, true>},
    {"greaterequal", &DatatypeBase::hasGreaterEqual, "GreaterEqual", false,
     &makeOperator<GreaterEqualMathValue, UntypedGreaterEqualMathValue, false>},
    {"greater", &DatatypeBase::hasGreater, "Greater", false,
     &makeOperator<GreaterMathValue, UntypedGreaterMathValue, false>},
    {"unequal", &DatatypeBase::hasUnequal, "Unequal", true,
     &makeOperator<UnequalMathValue, UntypedUnequalMathValue, true>},
    {"and", nullptr, "And", true, &makeLogical<AndMathValue>},
    {"or", nullptr, "Or", true, &makeLogical<OrMathValue>},
};

bool compatible(DatatypeID left, DatatypeID right) {
    DatatypeID const int32 = GET_DATATYPE_ID(int);
    DatatypeID const uint32 = GET_DATATYPE_ID(unsigned int);
    return left == right || (left == int32 && right == uint32) || (left == uint32 && right == int32);
}

// Whether the left datatype has the operation; "void" and IDs without an object have none.
bool supports(DatatypeManager& manager, BinaryOperator const& row, DatatypeID datatype) {
    if (row.supports == nullptr || datatype == GET_DATATYPE_ID(bool)) {
        return datatype == GET_DATATYPE_ID(bool) && row.boolean;
    }
    DatatypeBase* object = manager.getDatatype(datatype);
    return object != nullptr && (object->*row.supports)();
}

// --- The parse of one element -----------------------------------------------------------

class ElementParser {
public:
    ElementParser(DatatypeManager& manager, XML::XMLNodeElements* node, VariableResolver* resolver,
                  FunctionEnvironment* environment, AllocatorRef const& allocator, Expression::ErrorMsg& errorMsg)
        : mManager(manager),
          mNode(node),
          mResolver(resolver),
          mEnvironment(environment),
          mAllocator(allocator),
          mErrorMsg(errorMsg) {}

    MathValue* parse();

private:
    MathValue* parseNested(XML::XMLNodeElements* element) {
        return Expression::parse(element, mResolver, mEnvironment, mAllocator, mErrorMsg, false);
    }
    /// The element's "datatype" (decoded) into `datatype`; false after the missing attribute's
    /// report or the unknown name's record. Out of line: the decoded copy is gone before the
    /// operands are parsed.
    __attribute__((noinline)) bool readDatatype(DatatypeID& datatype);
    // Not recursive; out of line so that their locals stay off the recursive path.
    __attribute__((noinline)) MathValue* parseValue(DatatypeID datatype);
    __attribute__((noinline)) MathValue* parseCustom(char const* expressionType);
    /// The operator forms: `declared` is the element's datatype, which the node made must
    /// have (a comparison declared a number is refused, as is a sum declared a truth value);
    /// Integer32 and UnsignedInteger32 stand for each other, as their operands do.
    MathValue* parseUnary(char const* expressionType, DatatypeID declared);
    MathValue* parseBinary(char const* expressionType, DatatypeID declared);
    /// `node`, a resolver's answer for an element of `expressionType`, when it is null or of
    /// the class its datatype promises (hasTypedClass); otherwise it is deleted, the refusal
    /// naming the variable (or the expression type) is recorded, and the answer is null.
    __attribute__((noinline)) MathValue* checkResolved(MathValue* node, char const* expressionType);
    /// Whether the environment is there; records the refusal of `expressionType` if not.
    bool hasEnvironment(char const* expressionType);

    DatatypeManager& mManager;
    XML::XMLNodeElements* mNode;
    VariableResolver* mResolver;
    FunctionEnvironment* mEnvironment;
    AllocatorRef const& mAllocator;
    Expression::ErrorMsg& mErrorMsg;
};

bool ElementParser::readDatatype(DatatypeID& datatype) {
    char const* datatypeName = mNode->getAttributeString("datatype");
    if (datatypeName == nullptr || datatypeName[0] == '\0') {
        XML::XMLTreeReader::PrintTagNameError(mNode, "datatype");
        return false;
    }
    BasicString<char> decoded(datatypeName);
    XML::XMLParser::convertSpecialCharacters(decoded);
    datatype = mManager.getDatatypeID(decoded);
    if (datatype == DatatypeID()) {
        recordNamed(mErrorMsg, "expression is of unknown datatype: ", decoded.getCString());
        return false;
    }
    return true;
}

MathValue* ElementParser::parse() {
    DatatypeID datatype;
    if (!readDatatype(datatype)) {
        return nullptr;
    }
    char const* expressionType = mNode->getAttributeString("expressiontype");
    if (expressionType == nullptr) {
        XML::XMLTreeReader::PrintTagNameError(mNode, "expressiontype");
        return nullptr;
    }
    if (named(expressionType, "variable")) {
        return checkResolved(mResolver->resolveVariable(mNode, mErrorMsg), expressionType);
    }
    if (named(expressionType, "constant")) {
        return checkResolved(mResolver->resolveConstant(mNode, mErrorMsg), expressionType);
    }
    if (named(expressionType, "value")) {
        return parseValue(datatype);
    }
    if (named(expressionType, "unaryoperator")) {
        return parseUnary(expressionType, datatype);
    }
    if (named(expressionType, "binaryoperator")) {
        return parseBinary(expressionType, datatype);
    }
    if (named(expressionType, "function")) {
        return hasEnvironment(expressionType) ? mEnvironment->getMathValue(mNode, mResolver, mErrorMsg) : nullptr;
    }
    if (named(expressionType, "memberfunction")) {
        return hasEnvironment(expressionType)
                   ? Expression::parseMemberFunction(mNode, mResolver, mEnvironment, mAllocator, mErrorMsg)
                   : nullptr;
    }
    return parseCustom(expressionType);
}

bool ElementParser::hasEnvironment(char const* expressionType) {
    if (mEnvironment == nullptr) {
        recordNoEnvironment(mErrorMsg, expressionType);
        return false;
    }
    return true;
}

MathValue* ElementParser::parseValue(DatatypeID datatype) {
    char const* text = nullptr;
    if (!XML::XMLTreeReader::readRequired(mNode, "value", text)) {
        return nullptr;
    }
    return parseConstant(mManager, datatype, text, mAllocator, mErrorMsg);
}

MathValue* ElementParser::parseUnary(char const* expressionType, DatatypeID declared) {
    char const* operation = mNode->getAttributeString("operatortype");
    if (operation == nullptr) {
        XML::XMLTreeReader::PrintTagNameError(mNode, "operatortype");
        return nullptr;
    }
    if (!named(operation, "not")) {
        reportUnknownOperator("unary", operation);
        return parseCustom(expressionType);
    }
    XML::XMLNodeElements* element = nullptr;
    if (!Expression::getRequiredElement("value", mNode, element)) {
        recordText(mErrorMsg, "not operator does not contain a value");
        return nullptr;
    }
    Owned operand(parseNested(element));
    if (operand == nullptr) {
        return nullptr;
    }
    if (operand->getDatatypeID() != GET_DATATYPE_ID(bool)) {
        recordText(mErrorMsg, "cannot apply not operator on other types than bool");
        return nullptr;
    }
    if (declared != GET_DATATYPE_ID(bool)) {
        recordDeclaredOtherwise(mErrorMsg, mManager, "unary", operation, GET_DATATYPE_ID(bool), declared);
        return nullptr;
    }
    MathValue* negated = new (mAllocator) NegatedMathValue(static_cast<TypedMathValue<bool>*>(operand.get()));
    if (negated != nullptr) {
        operand.release();
    }
    return negated;
}

MathValue* ElementParser::parseBinary(char const* expressionType, DatatypeID declared) {
    char const* operation = mNode->getAttributeString("operatortype");
    if (operation == nullptr) {
        XML::XMLTreeReader::PrintTagNameError(mNode, "operatortype");
        return nullptr;
    }
    XML::XMLNodeElements* leftElement = nullptr;
    if (!Expression::getRequiredElement("lhs", mNode, leftElement)) {
        recordNamed(mErrorMsg, "binary operator does not contain a left hand side operand: ", operation);
        return nullptr;
    }
    XML::XMLNodeElements* rightElement = nullptr;
    if (!Expression::getRequiredElement("rhs", mNode, rightElement)) {
        recordNamed(mErrorMsg, "binary operator does not contain a right hand side operand: ", operation);
        return nullptr;
    }
    Owned left(parseNested(leftElement));
    if (left == nullptr) {
        return nullptr;
    }
    Owned right(parseNested(rightElement));
    if (right == nullptr) {
        return nullptr;
    }
    DatatypeID leftType = left->getDatatypeID();
    DatatypeID rightType = right->getDatatypeID();
    if (!compatible(leftType, rightType)) {
        recordMismatch(mErrorMsg, mManager, operation, leftType, rightType);
        return nullptr;
    }
    for (BinaryOperator const& row : BINARY_OPERATORS) {
        if (!named(operation, row.name)) {
            continue;
        }
        if (!supports(mManager, row, leftType)) {
            recordUnsupported(mErrorMsg, mManager, leftType, row.word);
            return nullptr;
        }
        Owned made(row.make(leftType, mAllocator, left, right));
        if (made != nullptr && !compatible(made->getDatatypeID(), declared)) {
            recordDeclaredOtherwise(mErrorMsg, mManager, "binary", operation, made->getDatatypeID(), declared);
            return nullptr;
        }
        return made.release();
    }
    reportUnknownOperator("binary", operation);
    left.reset();
    right.reset();
    return parseCustom(expressionType);
}

MathValue* ElementParser::parseCustom(char const* expressionType) {
    MathValue* customMathValue = mResolver->createCustomMathValue(mNode, mEnvironment, mErrorMsg);
    if (customMathValue == nullptr && !mErrorMsg.existsError()) {
        reportNoCustomValue(expressionType);
    }
    return checkResolved(customMathValue, expressionType);
}

MathValue* ElementParser::checkResolved(MathValue* node, char const* expressionType) {
    if (node == nullptr || hasTypedClass(node)) {
        return node;
    }
    std::string subject = std::string("expression type \"") + expressionType + "\"";
    char const* name = nullptr;
    mNode->initSearch();  // the resolver has read the element; find its name again
    if (named(expressionType, "variable") && mNode->getNextText(name, "name")) {
        subject = std::string("variable \"") + name + "\"";
    }
    std::string const datatype = nameOf(mManager, node->getDatatypeID());
    delete node;
    record(mErrorMsg, "the resolver's node for " + subject + " is no typed node of its datatype \"" + datatype + "\"");
    return nullptr;
}

// The member-function call node for the declared return datatype.
template <class T>
MathValue* makeMemberCall(AllocatorRef const& allocator, Reflection::Function::FunctionID function,
                          MathValue* object, Container::Vector<DatatypeID> const& signature,
                          Container::Vector<MathValue*> const& arguments) {
    return new (allocator) DatatypeFunctionMathValue<T>(function, object, signature, arguments);
}

MathValue* makeMemberCall(AllocatorRef const& allocator, DatatypeID returnType,
                          Reflection::Function::FunctionID function, MathValue* object,
                          Container::Vector<DatatypeID> const& signature,
                          Container::Vector<MathValue*> const& arguments) {
    if (returnType == GET_DATATYPE_ID(bool)) {
        return makeMemberCall<bool>(allocator, function, object, signature, arguments);
    }
    if (returnType == GET_DATATYPE_ID(unsigned int)) {
        return makeMemberCall<unsigned int>(allocator, function, object, signature, arguments);
    }
    if (returnType == GET_DATATYPE_ID(int)) {
        return makeMemberCall<int>(allocator, function, object, signature, arguments);
    }
    if (returnType == GET_DATATYPE_ID(int64_t)) {
        return makeMemberCall<int64_t>(allocator, function, object, signature, arguments);
    }
    if (returnType == GET_DATATYPE_ID(float)) {
        return makeMemberCall<float>(allocator, function, object, signature, arguments);
    }
    return new (allocator) UntypedDatatypeFunctionMathValue(function, object, returnType, signature, arguments);
}

// The stored manager, or null after the assertion of a parse before the reflection layer
// was started.
VESK_FORMULA_COLD DatatypeManager* reportNotStarted() {
    VESK_ASSERT_COND(false, "!manager.isNull()", "formulas are parsed only while the reflection layer is started");
    return nullptr;
}

DatatypeManager* startedManager() {
    DatatypeManager* manager = Reflection::ReflectionInterface::getDatatypeManager().get();
    return manager != nullptr ? manager : reportNotStarted();
}

// The manager a parse of `node` with `resolver` uses, or null after the assertions of what
// is missing.
__attribute__((noinline)) DatatypeManager* managerForParse(XML::XMLNodeElements* node, VariableResolver* resolver) {
    VESK_ASSERT(node != nullptr && resolver != nullptr, "a formula needs its element and a variable resolver");
    DatatypeManager* manager = startedManager();
    return node != nullptr && resolver != nullptr ? manager : nullptr;
}

// The same for a member-function call's `node` and `environment`.
__attribute__((noinline)) DatatypeManager* managerForMemberCall(XML::XMLNodeElements* node,
                                                               FunctionEnvironment* environment) {
    DatatypeManager* manager = startedManager();
    VESK_ASSERT(node != nullptr && environment != nullptr, "a member function call needs its element and an environment");
    return node != nullptr && environment != nullptr ? manager : nullptr;
}

// The member-function call on `object` once its arguments are parsed: the function looked up
// by the arguments' datatypes and the node made for its return datatype. Null after the
// record of a failure; the caller keeps the object and the arguments then.
__attribute__((noinline)) MathValue* makeMemberCallFor(DatatypeManager& manager, AllocatorRef const& allocator,
                                                       MathValue* object, char const* name,
                                                       ParsedNodes::Arguments& arguments,
                                                       Expression::ErrorMsg& errorMsg) {
    if (!arguments.fitCall(name, errorMsg)) {
        return nullptr;
    }
    DatatypeID objectType = object->getDatatypeID();
    DatatypeBase* datatype = manager.getDatatype(objectType);
    Reflection::Function::FunctionID function =
        datatype != nullptr ? datatype->getFunctionID(name, arguments.signature()) : Reflection::Function::FunctionID();
    if (function == Reflection::Function::FunctionID()) {
        recordNoMemberFunction(errorMsg, manager, objectType, name);
        return nullptr;
    }
    Container::Vector<DatatypeID> declared(allocator);
    datatype->getArgumentSignature(declared, function);
    return makeMemberCall(allocator, datatype->getReturnValueType(function), function, object, declared,
                          arguments.nodes());
}

}  // namespace

MathValue* Expression::parse(XML::XMLNodeElements* node, VariableResolver* resolver, FunctionEnvironment* environment,
                             SharedPtr<Memory::Allocator> const& allocator, ErrorMsg& errorMsg, bool) {
    DatatypeManager* manager = managerForParse(node, resolver);
    if (manager == nullptr) {
        return nullptr;
    }
    DepthLevel level;
    if (gDepth > MAX_EXPRESSION_DEPTH) {
        recordText(errorMsg, "expression is nested deeper than 256 levels");
        return nullptr;
    }
    return ElementParser(*manager, node, resolver, environment, allocator, errorMsg).parse();
}

MathValue* Expression::parse(XML::XMLNodeElements* node, VariableResolver* resolver, FunctionEnvironment* environment,
                             SharedPtr<Memory::Allocator> const& allocator) {
    ErrorMsg errorMsg;
    MathValue* mathValue = parse(node, resolver, environment, allocator, errorMsg, true);
    VESK_ASSERT_COND(mathValue != nullptr, "mathValue != NULL", errorMsg.mMessage.getCString());
    return mathValue;
}

MathValue* Expression::parseMemberFunction(XML::XMLNodeElements* node, VariableResolver* resolver,
                                           FunctionEnvironment* environment,
                                           SharedPtr<Memory::Allocator> const& allocator, ErrorMsg& errorMsg) {
    DatatypeManager* manager = managerForMemberCall(node, environment);
    if (manager == nullptr) {
        return nullptr;
    }
    XML::XMLNodeElements* objectElement = nullptr;
    if (!getRequiredElement("value", node, objectElement)) {
        return nullptr;
    }
    Owned object(parse(objectElement, resolver, environment, allocator, errorMsg, false));
    if (object == nullptr) {
        return nullptr;
    }
    char const* name = nullptr;
    XML::XMLNodeElements* argumentList = nullptr;
    if (!ParsedNodes::readCallChildren(node, name, argumentList)) {
        return nullptr;
    }
    ParsedNodes::Arguments arguments(allocator);
    if (!environment->parseFunctionArgumentList(arguments.nodes(), argumentList, resolver, environment, errorMsg)) {
        return nullptr;
    }
    MathValue* call = makeMemberCallFor(*manager, allocator, object.get(), name, arguments, errorMsg);
    if (call != nullptr) {
        object.release();
        arguments.release();
    }
    return call;
}

bool Expression::getRequiredElement(char const* name, XML::XMLNodeElements* node, XML::XMLNodeElements*& element) {
    return XML::XMLTreeReader::ReadNodeElementsReq(element, node, name);
}

}  // namespace Formula
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

#ifndef VESK_COMMON_PARSER_FORMULA_EXPRESSION_H
#define VESK_COMMON_PARSER_FORMULA_EXPRESSION_H

#include <vesk/common/api.h>
#include <vesk/common/container/vector.h>
#include <vesk/common/memory/allocator.h>
#include <vesk/common/memory/sharedptr.h>
#include <vesk/common/parser/formula/functiontype.h>
#include <vesk/common/utility/basicstring.h>

namespace VESK {
namespace Common {
namespace Parser {
namespace XML {
class XMLNodeElements;
}  // namespace XML

namespace Formula {

class FunctionEnvironment;
class MathValue;
template <class T>
class TypedMathValue;
class VariableResolver;

/// The formula language's static functions and its shared types: the parser that reads a
/// formula from its XML element tree, the parse error record, the operator codes that nodes
/// report, and the helpers that take the "and" chains of a condition apart and put them
/// together again.
///
/// Parsing. A formula is one element per node; each has the attributes "datatype" (a
/// registered datatype name, decoded with XMLParser::convertSpecialCharacters, or "void" in
/// any case) and "expressiontype", and its children are read strictly in document order
/// through the element's read cursor (a child of another name counts as missing):
///
///     <condition datatype="Boolean" expressiontype="binaryoperator" operatortype="smaller">
///         <lhs datatype="Float" expressiontype="variable" .../>
///         <rhs datatype="Float" expressiontype="value"><value>2.5</value></rhs>
///     </condition>
///
/// | "expressiontype"   | children in order                         | node                          |
/// |--------------------|-------------------------------------------|-------------------------------|
/// | "variable"         | the resolver's                            | resolver->resolveVariable     |
/// | "constant"         | the resolver's                            | resolver->resolveConstant     |
/// | "value"            | text "value"                              | a constant of "datatype"      |
/// | "unaryoperator"    | element "value"                           | NegatedMathValue ("not")      |
/// | "binaryoperator"   | elements "lhs", "rhs"                     | an operator node              |
/// | "function"         | text "functionname", "argumentlist"       | FunctionEnvironment's call    |
/// | "memberfunction"   | "value", text "functionname", "argumentlist" | a member-function call     |
/// | anything else      | the resolver's                            | createCustomMathValue         |
///
/// Constants: Boolean by textToBool, Integer32, UnsignedInteger32 and Integer64 as atoi
/// reads them (UnsignedInteger32 over its full range), Float as atof narrowed to float
/// (AtomicMathValue<T>); every other datatype through its datatype object's parseValue
/// (UntypedAtomicMathValue; so "String" constants are untyped). Binary operators ("add",
/// "sub", "mul", "div", "smaller", "smallerequal", "equal", "greaterequal", "greater",
/// "unequal", "and", "or") need operands of one datatype, or Integer32 and
/// UnsignedInteger32 in either order (the left operand's type then decides); the node
/// follows the left datatype: typed for UnsignedInteger32, Integer32, Integer64 and Float
/// (and Boolean for "equal" and "unequal"), untyped otherwise; "and" and "or" need Boolean.
///
///     Expression::ErrorMsg error;
///     MathValue* formula = Expression::parse(element, &resolver, &environment, allocator, error, true);
///     if (formula == nullptr) { report(error.mMessage); }   // the record may be empty
///
/// Parse errors are recorded in the ErrorMsg (each replaces the text before it) and the
/// form answers null, leaving no node behind:
/// - "expression is of unknown datatype: " name
/// - "cannot create a value of datatype: \"" name "\"" (void, or no value made)
/// - "not operator does not contain a value", "cannot apply not operator on other types
///   than bool"
/// - "binary operator does not contain a left hand side operand: " op (and "right hand
///   side"); both operand elements are located before either is parsed
/// - "binary operator cannot be applied on different datatypes: \"" op "\". Datatype left:
///   \"" L "\". Datatype right: \"" R "\"."
/// - "datatype: \"" L "\" does not support " and one of addition, substraction,
///   multiplication, division, smaller, SmallerEqual, Equal, GreaterEqual, Greater,
///   Unequal, And, Or
/// - "\"" datatype "\" does not provide an memberfunction: \"" name "\" with this signature"
/// - "expression type \"function\" needs a function environment" (and "memberfunction")
/// - "function \"" name "\" is called with more than 10 arguments"
/// - "expression is nested deeper than 256 levels"
/// - "the resolver's node for variable \"" name "\" is no typed node of its datatype \"" D
///   "\"" (or "for expression type \"" type "\"" for "constant" and custom nodes): a
///   resolver answered a node of Boolean, UnsignedInteger32, Integer32, Integer64 or Float
///   that is no TypedMathValue of that type; the node is deleted
/// - FunctionEnvironment's texts for "function" elements.
/// A missing attribute or child is reported through XMLTreeReader::PrintTagNameError and
/// records nothing. A unary operator other than "not", or a binary operator of another name
/// over compatible operands, raises "unknown or not implemented unary operator: " op (or
/// "binary") and goes to createCustomMathValue; when that answers null without a record,
/// "customMathValue != NULL || errorMsg.existsError()" is raised with "unknown or not
/// implemented expressiontype: " and the expression type.
///
/// Nodes come from `allocator`, the calls of "function" elements and their arguments from
/// the environment's; the result belongs to the caller. Parsing evaluates nothing and folds
/// nothing. It needs the started reflection layer; one element tree must not be parsed on
/// two threads at once (reading moves its cursors).
///
/// And chains. A term is any node; a chain is a tree of AndMathValue nodes whose leaves are
/// the terms (OrMathValue nodes are ordinary terms here, whatever the word "Disjunction" in
/// the names suggests). A host can inspect, reorder or remove single tests of a condition:
///
///     Container::Vector<TypedMathValue<bool>*> terms(allocator);
///     Expression::splitDisjunction(terms, condition);       // the And nodes are destroyed
///     ...                                                    // drop, reorder or add terms
///     condition = Expression::joinTests(terms, allocator);  // ((t0 and t1) and t2) ...
///
/// The chain functions destroy only the And nodes whose operands they take over; terms are
/// never copied or destroyed. They keep no state and take no lock; the tree they work on
/// needs exclusive use. They recurse once per level of the chain.
class VESKCOMMON_API Expression {
public:
    /// The error record of a parse: the text of the last error recorded, empty while there
    /// is none. Every error replaces the whole text; the caller starts with an empty record.
    struct ErrorMsg {
        BasicString<char> mMessage;

        /// Whether an error is recorded (the text is not empty).
        bool existsError() const { return !mMessage.isEmpty(); }
    };

    /// The operator a node stands for (MathValue::getOperationType).
    enum Operation {
        OP_DIVISION = 5,
        OP_MULTIPLICATION = 6,
        OP_SUBSTRACTION = 10,
        OP_ADDITION = 11,
        OP_SMALLER = 20,
        OP_SMALLEREQUAL = 21,
        OP_EQUAL = 22,
        OP_GREATEREQUAL = 23,
        OP_GREATER = 24,
        OP_UNEQUAL = 25,
        OP_AND = 30,
        OP_OR = 31,
        OP_NONE = 100,  ///< every node that is not a typed or comparing operator
    };

    /// Decides whether extractFromDisjunction moves a term (or a whole And node) out.
    typedef bool (*TermPredicate)(MathValue* term);

    /// Deepest nesting of expression elements one parse accepts (resolvers' nested parses
    /// count): evaluation, cloning and destruction recurse as deep as the tree, and the
    /// elements come from files and the network.
    static constexpr unsigned int MAX_EXPRESSION_DEPTH = 256;

    Expression() = delete;

    /// The formula of the expression element `node` (borrowed; the cursors of the elements
    /// read move past them). `resolver` (borrowed) makes variables, "constant" and custom
    /// nodes; `environment` (borrowed, may be null: then "function" and "memberfunction"
    /// are refused) makes calls; the other nodes come from `allocator`. Null on failure,
    /// with the reason in `errorMsg` (in-out) where one is recorded (see the class comment).
    /// `outermost` is true for a caller's parse and false for the nested ones the parser
    /// makes; parsing does not depend on it. A null `node` or `resolver`, or no started
    /// reflection layer, raise an assertion and answer null.
    static MathValue* parse(XML::XMLNodeElements* node, VariableResolver* resolver, FunctionEnvironment* environment,
                            SharedPtr<Memory::Allocator> const& allocator, ErrorMsg& errorMsg, bool outermost);
    /// The full form with a record of its own; a null result raises "mathValue != NULL" with
    /// the recorded text (possibly empty) as its message.
    static MathValue* parse(XML::XMLNodeElements* node, VariableResolver* resolver, FunctionEnvironment* environment,
                            SharedPtr<Memory::Allocator> const& allocator);
    /// The "memberfunction" form of `node`, whose attributes parse has read: the object
    /// element "value", the text "functionname", the "argumentlist" (arguments from the
    /// environment's allocator). The function is looked up among the object datatype's
    /// bound functions by the arguments' datatypes; the node (from `allocator`) is
    /// DatatypeFunctionMathValue<T> for a Boolean, UnsignedInteger32, Integer32, Integer64 or
    /// Float result, UntypedDatatypeFunctionMathValue otherwise (void included), its argument
    /// list laid out for the declared argument datatypes. `environment` must not be null.
    static MathValue* parseMemberFunction(XML::XMLNodeElements* node, VariableResolver* resolver,
                                          FunctionEnvironment* environment,
                                          SharedPtr<Memory::Allocator> const& allocator, ErrorMsg& errorMsg);
    /// `element` (out) = the element child `name` at `node`'s cursor; when there is none,
    /// reports it through XMLTreeReader::PrintTagNameError and answers false.
    static bool getRequiredElement(char const* name, XML::XMLNodeElements* node, XML::XMLNodeElements*& element);

    /// Whether a term of the And chain `mathValue` (borrowed) reports `type` as its function
    /// type: the left operand of an And node is searched before its right one. A null node,
    /// or one whose datatype is not Boolean, raises "(mathValue && mathValue->getDatatypeID()
    /// == GET_DATATYPE_ID(bool))" with "mathValue has to be a bool function"; a null node
    /// then answers false, any other goes on.
    static bool containsFunctionInDisjunction(FunctionType type, MathValue* mathValue);

    /// Appends the terms of the chain `value` (taken over) to `terms` (in-out), left to
    /// right, and destroys the chain's And nodes; the caller then owns the terms. A value
    /// that is no And node is appended as it is. Null raises "originalValue" with
    /// "splitDisjunction: get nullptr as argument" and appends nothing. Out of memory
    /// (std::bad_alloc while `terms` grows) is thrown before anything changes.
    static void splitDisjunction(Container::Vector<TypedMathValue<bool>*>& terms, TypedMathValue<bool>* value);

    /// The left-deep chain of `terms` (in, left unchanged; its entries then belong to the
    /// chain): ((t0 and t1) and t2) ..., its And nodes made from `allocator`. No terms give
    /// null, one term gives that term. When `allocator` runs out the And nodes made so far
    /// are destroyed again, the terms stay the caller's and the result is null. A chain that
    /// would be nested deeper than MAX_EXPRESSION_DEPTH And levels (its own and those of
    /// terms that are And chains; more than 257 terms always are) is not made: it raises
    /// "chainDepth <= 256" with "joinTests: an And chain of " N " terms is nested deeper
    /// than 256 levels", the terms stay the caller's and the result is null.
    /// splitDisjunction of the result gives back the same terms in the same order.
    static TypedMathValue<bool>* joinTests(Container::Vector<TypedMathValue<bool>*>& terms,
                                           SharedPtr<Memory::Allocator> const& allocator);

    /// Moves the terms of the chain `value` (taken over) that `predicate` accepts into
    /// `extracted` (in-out; the caller owns them) and returns what remains (null when
    /// nothing does; the caller owns it). For an And node both operands are put to the
    /// predicate first (an accepted operand moves whole, even when it is an And node):
    /// - both accepted: both move, left first; the And node is destroyed; null remains;
    /// - one accepted: it moves, the And node is destroyed, and the other operand remains as
    ///   it is, without being searched;
    /// - neither: the left operand is searched, then the right one, and the And node keeps
    ///   the two remainders (or, when one is null, is destroyed and the other remains).
    /// A node that is no And node moves when accepted, else remains. Null gives null. Out of
    /// memory (std::bad_alloc while `extracted` grows) is thrown before anything changes.
    static MathValue* extractFromDisjunction(Container::Vector<MathValue*>& extracted, MathValue* value,
                                             TermPredicate predicate);
};

}  // namespace Formula
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

#endif

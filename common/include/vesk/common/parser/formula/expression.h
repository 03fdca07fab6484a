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
namespace Formula {

class MathValue;
template <class T>
class TypedMathValue;

/// The formula language's static functions and its shared types: the parse error record,
/// the operator codes that nodes report, and the helpers that take the "and" chains of a
/// condition apart and put them together again.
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

    Expression() = delete;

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
    /// are destroyed again, the terms stay the caller's and the result is null.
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

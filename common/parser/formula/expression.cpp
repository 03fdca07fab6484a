#include <vesk/common/parser/formula/expression.h>

#include <vesk/common/debug/assert.h>
#include <vesk/common/parser/formula/logicalmathvalue.h>
#include <vesk/common/parser/formula/mathvalue.h>
#include <vesk/common/parser/formula/typedmathvalue.h>

#include <algorithm>

namespace VESK {
namespace Common {
namespace Parser {
namespace Formula {

namespace {

typedef TypedMathValue<bool> BoolValue;

// The And node `node` is, or null. A host's node that reports OP_AND without being an
// AndMathValue is a term: its operands cannot be reached.
AndMathValue* asAnd(MathValue* node) {
    if (node == nullptr || node->getOperationType() != Expression::OP_AND) {
        return nullptr;
    }
    return dynamic_cast<AndMathValue*>(node);
}

BoolValue* leftOf(AndMathValue* node) {
    return node->getLeft();
}

// And and Or have no mixed operand types: the right operand is a Boolean node.
BoolValue* rightOf(AndMathValue* node) {
    return static_cast<BoolValue*>(node->getRight());
}

// Deletes an And node whose operands the caller has taken over.
void destroyDetached(AndMathValue* node) {
    node->setOperands(nullptr, nullptr);
    delete node;
}

// The number of terms below `node`: what splitting it appends, and the most that extracting
// from it can append. Counted first so that the vectors grow before the tree changes.
size_t countTerms(MathValue* node) {
    AndMathValue* chain = asAnd(node);
    if (chain == nullptr) {
        return node != nullptr ? 1 : 0;
    }
    return countTerms(leftOf(chain)) + countTerms(rightOf(chain));
}

// The And levels of `node` (0 for a term), counted no further than `limit`: a result of
// `limit` means that deep or deeper. The walk recurses at most `limit` levels.
size_t chainDepth(MathValue* node, size_t limit) {
    AndMathValue* chain = asAnd(node);
    if (chain == nullptr || limit == 0) {
        return 0;
    }
    if (limit == 1) {
        return 1;
    }
    size_t const left = chainDepth(leftOf(chain), limit - 1);
    return 1 + (left + 1 >= limit ? left : std::max(left, chainDepth(rightOf(chain), limit - 1)));
}

void splitTerms(Container::Vector<BoolValue*>& terms, BoolValue* value) {
    AndMathValue* chain = asAnd(value);
    if (chain == nullptr) {
        terms.push_back(value);
        return;
    }
    splitTerms(terms, leftOf(chain));
    splitTerms(terms, rightOf(chain));
    destroyDetached(chain);
}

MathValue* extractTerms(Container::Vector<MathValue*>& extracted, MathValue* value,
                        Expression::TermPredicate predicate);

// What remains of `chain` once the accepted terms have moved to `extracted`.
BoolValue* extractFromChain(Container::Vector<MathValue*>& extracted, AndMathValue* chain,
                            Expression::TermPredicate predicate) {
    BoolValue* left = leftOf(chain);
    BoolValue* right = rightOf(chain);
    bool takeLeft = predicate(left);
    bool takeRight = predicate(right);
    if (takeLeft || takeRight) {
        // The operand that is not accepted stays as it is, unsearched.
        if (takeLeft) {
            extracted.push_back(left);
        }
        if (takeRight) {
            extracted.push_back(right);
        }
        destroyDetached(chain);
        return takeLeft ? (takeRight ? nullptr : right) : left;
    }
    // What remains of a Boolean operand is that operand or a part of its chain: Boolean.
    BoolValue* leftRest = static_cast<BoolValue*>(extractTerms(extracted, left, predicate));
    BoolValue* rightRest = static_cast<BoolValue*>(extractTerms(extracted, right, predicate));
    chain->setOperands(leftRest, rightRest);
    if (leftRest != nullptr && rightRest != nullptr) {
        return chain;
    }
    destroyDetached(chain);
    return leftRest != nullptr ? leftRest : rightRest;
}

MathValue* extractTerms(Container::Vector<MathValue*>& extracted, MathValue* value,
                        Expression::TermPredicate predicate) {
    AndMathValue* chain = asAnd(value);
    if (chain != nullptr) {
        return extractFromChain(extracted, chain, predicate);
    }
    if (predicate(value)) {
        extracted.push_back(value);
        return nullptr;
    }
    return value;
}

}  // namespace

bool Expression::containsFunctionInDisjunction(FunctionType type, MathValue* mathValue) {
    VESK_ASSERT_COND(mathValue && mathValue->getDatatypeID() == GET_DATATYPE_ID(bool),
                     "(mathValue && mathValue->getDatatypeID() == GET_DATATYPE_ID(bool))",
                     "mathValue has to be a bool function");
    if (mathValue == nullptr) {
        return false;
    }
    AndMathValue* chain = asAnd(mathValue);
    if (chain != nullptr) {
        return containsFunctionInDisjunction(type, leftOf(chain)) ||
               containsFunctionInDisjunction(type, rightOf(chain));
    }
    return mathValue->getFunctionType() == type;
}

void Expression::splitDisjunction(Container::Vector<TypedMathValue<bool>*>& terms, TypedMathValue<bool>* value) {
    VESK_ASSERT_COND(value != nullptr, "originalValue", "splitDisjunction: get nullptr as argument");
    if (value == nullptr) {
        return;
    }
    terms.reserve(terms.size() + countTerms(value));
    splitTerms(terms, value);
}

TypedMathValue<bool>* Expression::joinTests(Container::Vector<TypedMathValue<bool>*>& terms,
                                            SharedPtr<Memory::Allocator> const& allocator) {
    if (terms.size() <= 1) {
        return terms.empty() ? nullptr : terms[0];
    }
    // Term i sits below terms.size() - max(i, 1) And nodes of the new chain; the And levels
    // inside it count too. Deeper chains would overflow the stack when evaluated.
    size_t deepest = terms.size() - 1;
    for (size_t i = 0; i < terms.size() && deepest <= MAX_EXPRESSION_DEPTH; ++i) {
        size_t const above = terms.size() - (i == 0 ? 1 : i);
        deepest = std::max(deepest, above + chainDepth(terms[i], MAX_EXPRESSION_DEPTH + 1 - above));
    }
    if (deepest > MAX_EXPRESSION_DEPTH) {
        VESK_ASSERT_COND(false, "chainDepth <= 256",
                         "joinTests: an And chain of " << terms.size() << " terms is nested deeper than 256 levels");
        return nullptr;
    }
    BoolValue* chain = terms[0];
    for (size_t i = 1; i < terms.size(); ++i) {
        AndMathValue* node = new (allocator) AndMathValue(chain, terms[i]);
        if (node == nullptr) {
            // Undo down to the first term, so that the caller still owns every term.
            while (chain != terms[0]) {
                AndMathValue* made = static_cast<AndMathValue*>(chain);
                chain = leftOf(made);
                destroyDetached(made);
            }
            return nullptr;
        }
        chain = node;
    }
    return chain;
}

MathValue* Expression::extractFromDisjunction(Container::Vector<MathValue*>& extracted, MathValue* value,
                                              TermPredicate predicate) {
    if (value == nullptr) {
        return nullptr;
    }
    extracted.reserve(extracted.size() + countTerms(value));
    return extractTerms(extracted, value, predicate);
}

}  // namespace Formula
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

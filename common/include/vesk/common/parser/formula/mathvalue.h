#ifndef VESK_COMMON_PARSER_FORMULA_MATHVALUE_H
#define VESK_COMMON_PARSER_FORMULA_MATHVALUE_H

#include <vesk/common/api.h>
#include <vesk/common/container/vector.h>
#include <vesk/common/memory/memorymanaged.h>
#include <vesk/common/parser/formula/expression.h>
#include <vesk/common/parser/formula/functiontype.h>
#include <vesk/common/reflection/datatype/datatypeid.h>

namespace VESK {
namespace Common {
namespace Parser {
namespace Formula {

class VariableAccessor;

/// A node of a formula: a tree that the expression parser builds once and that is then
/// evaluated many times against a VariableAccessor. Constants, operators, variables and
/// function calls all implement this interface; TypedMathValue<T> refines it for nodes
/// whose value is a T.
///
///     MathValue* formula = ...;                 // from the parser, a resolver or by hand
///     MathValue* folded = formula->merge();     // optional constant folding
///     if (folded != nullptr) { delete formula; formula = folded; }
///     bool result = false;
///     formula->getValue(&result, &accessor);    // as often as needed
///     delete formula;                           // frees the whole tree
///
/// Ownership: a node is made from an allocator (`new (allocator) Node(...)`) and is freed
/// through it; it owns its children and destroys them with itself. A node returned by
/// clone or merge belongs to the caller.
///
/// Threads: nodes take no lock. Nodes that keep scratch storage while they evaluate (call
/// nodes, member-function nodes, untyped operators) claim it per evaluation (ScratchClaim),
/// so a tree may be evaluated on several threads at once and re-entered from the host
/// functions it calls (nodes of other libraries decide for themselves); merge,
/// replaceVariableAccessID and deletion need exclusive use of the tree.
///
/// The virtual operations below keep their order: other libraries derive their own nodes
/// from this class.
class VESKCOMMON_API MathValue : public Memory::MemoryManaged {
public:
    MathValue() = default;
    MathValue(MathValue const&) = delete;
    MathValue& operator=(MathValue const&) = delete;

    /// Subclasses destroy their children first.
    ~MathValue() override;

    /// The DatatypeID of the value the node yields; for a node without a typed result the
    /// datatype it was built for.
    virtual Reflection::Datatype::DatatypeID getDatatypeID() = 0;
    /// Whether the value cannot depend on the accessor. Base: true.
    virtual bool isConstant();
    /// The operator the node stands for. Base: OP_NONE.
    virtual Expression::Operation getOperationType();
    /// Base: FUNCTION_NONE, as every node of the kit.
    virtual FunctionType getFunctionType();
    /// Appends to `ids` (in-out) the variable access IDs of the variable nodes in the
    /// subtree; nodes with children ask each child in order. Base: appends nothing.
    virtual void getContainingVariables(Container::Vector<unsigned int>& ids) const;
    /// Constant folding. Null: the node stays as it is (possibly with folded children).
    /// Otherwise a new node, from this node's allocator, that the caller puts in this
    /// node's place before deleting this node. Base: null.
    virtual MathValue* merge();
    /// Whether the value lives in storage the accessor reaches (a variable), so that
    /// getValueReference can hand out its address. Base: false.
    virtual bool isReferenceValue() const;
    /// A variable node holding `oldID` takes `newID`; nodes with children pass the call
    /// on. Base: nothing.
    virtual void replaceVariableAccessID(unsigned int oldID, unsigned int newID);
    /// The datatype of a binary operator's left operand; base: the invalid DatatypeID.
    virtual Reflection::Datatype::DatatypeID getLeftDatatypeID();
    /// The datatype of a binary operator's right operand; base: the invalid DatatypeID.
    virtual Reflection::Datatype::DatatypeID getRightDatatypeID();
    /// Evaluates the node and assigns the value to `result` (out): the constructed value of
    /// the node's datatype it points to. `accessor` (borrowed) may be null only when the
    /// node is constant.
    virtual void getValue(void* result, VariableAccessor* accessor) = 0;
    /// The address of the value for a reference value (isReferenceValue), reached through
    /// `accessor`. Base: null.
    virtual void* getValueReference(VariableAccessor* accessor);
    /// A deep copy of the subtree, made from this node's allocator, sharing nothing with
    /// it; null when the allocator runs out (nothing half-built is left).
    virtual MathValue* clone() = 0;
    /// Whether `other` (borrowed) is of the same class (equal getTypeID) with equal content.
    /// Other's class number is asked first, and nothing else of `other` is read when the
    /// numbers differ.
    virtual bool isEqual(MathValue* other) = 0;
    /// The number of the node's class (MathValueTypeIDHolder).
    virtual unsigned int getTypeID() = 0;

protected:
    /// The first step of every isEqual: asks `other` for its class number, then this node,
    /// and answers whether they are equal.
    bool isSameClass(MathValue* other);
};

}  // namespace Formula
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

#endif

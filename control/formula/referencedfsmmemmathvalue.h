#ifndef VESK_CONTROL_FORMULA_REFERENCEDFSMMEMMATHVALUE_H
#define VESK_CONTROL_FORMULA_REFERENCEDFSMMEMMATHVALUE_H

#include <vesk/common/math/vec2.h>
#include <vesk/common/math/vec3.h>
#include <vesk/common/parser/formula/variablemathvalue.h>
#include <vesk/common/reflection/datatype/datatypebase.h>
#include <vesk/common/utility/basicstring.h>
#include <vesk/control/api.h>
#include <vesk/control/memory/fsmvarid.h>

#include <atomic>
#include <cstdint>

namespace VESK {
namespace Common {
namespace Parser {
namespace Formula {

/// A formula node that reads an FSM variable of type T (bool, int, int64_t, unsigned int,
/// float, Vec2<float>, Vec3<float>, BasicString<char>) from the memory of the
/// Control::FSMVariableAccessor it is evaluated with. Made by Control::FSMVariableResolver
/// while an FSM loads; shared by all instances of the FSM, each reading its own memory.
///
/// Reads check the entry's datatype (Integer32 and UnsignedInteger32 pass for each other):
/// an entry of another datatype raises the memory's "access variable: ..." assertion and
/// yields T() (getValueReference: null). getValue copies under the memory's lock;
/// getValueReference releases it before answering. getVariableAccessID is not supported:
/// "false" with "not implemented - not needed", all ones.
///
/// The node takes no lock of its own; any number of threads may evaluate it at once.
template <class T>
class VESKCONTROL_API ReferencedFSMMemMathValue : public VariableMathValue<T> {
public:
    /// A node reading the variable `id`.
    explicit ReferencedFSMMemMathValue(Control::FSMVarID id) : mID(id) {}

    /// Appends the variable's index (the low 16 bits of its handle) unless it is there.
    void getContainingVariables(Container::Vector<unsigned int>& ids) const override;
    bool isReferenceValue() const override { return true; }
    void replaceVariableAccessID(unsigned int, unsigned int) override {}
    void getValue(void* result, VariableAccessor* accessor) override;
    void* getValueReference(VariableAccessor* accessor) override;
    MathValue* clone() override;
    /// Same class and same handle.
    bool isEqual(MathValue* other) override;
    unsigned int getTypeID() override;
    /// The value through FSMMemory::getValue<T> of the accessor's memory.
    void getTypedValue(T& result, VariableAccessor* accessor) override;
    unsigned int getVariableAccessID() override;

    Control::FSMVarID getVariableID() const { return mID; }

private:
    static std::atomic<unsigned int> mClassID;
    Control::FSMVarID mID;
};

/// A formula node that reads an FSM variable of any datatype without a typed node (a
/// container, a matrix ...), through that datatype's object: getValue assigns the variable's
/// value into the caller's value of the same datatype. Otherwise as ReferencedFSMMemMathValue;
/// isEqual also compares the datatype.
class VESKCONTROL_API UntypedReferencedFSMMemMathValue : public MathValue {
public:
    /// A node reading the variable `id` of datatype `datatype` (borrowed from the datatype
    /// manager, which outlives the node).
    UntypedReferencedFSMMemMathValue(Reflection::Datatype::DatatypeBase* datatype, Control::FSMVarID id)
        : mDatatype(datatype), mID(id) {}

    Reflection::Datatype::DatatypeID getDatatypeID() override;
    bool isConstant() override { return false; }
    void getContainingVariables(Container::Vector<unsigned int>& ids) const override;
    bool isReferenceValue() const override { return true; }
    void replaceVariableAccessID(unsigned int, unsigned int) override {}
    void getValue(void* result, VariableAccessor* accessor) override;
    void* getValueReference(VariableAccessor* accessor) override;
    MathValue* clone() override;
    bool isEqual(MathValue* other) override;
    unsigned int getTypeID() override;
    virtual unsigned int getVariableAccessID();

    Control::FSMVarID getVariableID() const { return mID; }

private:
    static std::atomic<unsigned int> mClassID;
    Reflection::Datatype::DatatypeBase* mDatatype;
    Control::FSMVarID mID;
};

#define VESK_FSM_NODE_TYPES(X)                                                                                     \
    X(bool) X(int) X(int64_t) X(unsigned int) X(float) X(Math::Vec2<float>) X(Math::Vec3<float>) X(BasicString<char>)
#define VESK_FSM_NODE_EXTERN(T) extern template class VESKCONTROL_API ReferencedFSMMemMathValue<T>;
VESK_FSM_NODE_TYPES(VESK_FSM_NODE_EXTERN)
#undef VESK_FSM_NODE_EXTERN

}  // namespace Formula
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

#endif

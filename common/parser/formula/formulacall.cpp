/*
 * Handles the parts of a function call that stay out of the call nodes' inline path: taking over,
 * comparing, cloning and deleting argument nodes, and evaluating while the node's own storage is
 * in use. callRegistered and callMember come here only when their ScratchClaim is not held. The
 * call then tries the node's spare storage and, failing that, builds local storage for itself.
 * Each way ends in the same invokeRegistered or invokeMember, so only the slots and the object
 * value differ.
 */
#include "parser/formula/formulacall.h"

#include <vesk/common/debug/assert.h>

namespace VESK {
namespace Common {
namespace Parser {
namespace Formula {
namespace FormulaCall {

using Reflection::Function::FunctionArgumentList;

unsigned int takeArguments(Container::Vector<MathValue*> const& arguments, MathValue** slots) {
    VESK_ASSERT(arguments.size() <= 10, "a function call holds at most 10 arguments");
    unsigned int count = 0;
    for (MathValue* argument : arguments) {
        if (count < FunctionArgumentList::MAX_ARGUMENTS) {
            slots[count++] = argument;
        } else {
            // Twelve nodes with a limit of 10 leave count at 10, and the last two are deleted
            // here.
            delete argument;
        }
    }
    // Clears the tail, so that code reading the whole array, not just the first count entries,
    // finds no stray pointers.
    for (unsigned int i = count; i < FunctionArgumentList::MAX_ARGUMENTS; ++i) {
        slots[i] = nullptr;
    }
    return count;
}

bool argumentsEqual(MathValue* const* left, MathValue* const* right, unsigned int count) {
    for (unsigned int i = 0; i < count; ++i) {
        // The conditional covers the whole test: if either side is null, the pointers themselves
        // are compared, so isEqual is never called on or with a null node.
        if (left[i] == nullptr || right[i] == nullptr ? left[i] != right[i] : !left[i]->isEqual(right[i])) {
            return false;
        }
    }
    return true;
}

bool cloneArguments(MathValue* const* arguments, unsigned int count, MathValue** copies) {
    for (unsigned int i = 0; i < count; ++i) {
        copies[i] = arguments[i] != nullptr ? arguments[i]->clone() : nullptr;
        if (arguments[i] != nullptr && copies[i] == nullptr) {
            // Only the copies before the failed one exist: a failure at i = 2 deletes copies 0 and
            // 1. Their pointers stay in the array, so the caller must not use or delete them after
            // false.
            deleteArguments(copies, i);
            return false;
        }
    }
    return true;
}

// The pointers are not cleared, so each array may be passed here only once.
void deleteArguments(MathValue* const* arguments, unsigned int count) {
    for (unsigned int i = 0; i < count; ++i) {
        delete arguments[i];
    }
}

// makeObjectValue, cloneObjectValue and releaseObjectValue ask the same isReferenceValue question,
// so the object's answer must not change between making a value and releasing it.
void* makeObjectValue(MathValue* object, Reflection::Datatype::DatatypeBase* datatype) {
    return object->isReferenceValue() ? nullptr : datatype->createDefaultValue();
}

void* cloneObjectValue(MathValue* object, Reflection::Datatype::DatatypeBase* datatype, void const* objectValue) {
    return object->isReferenceValue() ? nullptr : datatype->cloneValue(objectValue);
}

void releaseObjectValue(MathValue* object, Reflection::Datatype::DatatypeBase* datatype, void* objectValue) {
    if (!object->isReferenceValue()) {
        datatype->deleteValue(objectValue);
    }
}

void reportNoRegistrar() {
    // The condition is a literal false because callRegistered has already done the comparison; the
    // text only names what failed.
    VESK_ASSERT_COND(false, "registrar != nullptr", "a function call needs an accessor with a function registrar");
}

namespace {

/// A node's spare argument list, for evaluations on threads other than the node's owner.
struct ArgumentSpare : ScratchSpare {
    explicit ArgumentSpare(FunctionArgumentList const& layout) : list(layout) {}
    FunctionArgumentList const list;
};

/// A member call's spare argument list and private object value (none for a reference
/// object, whose own storage the call works on).
struct MemberSpare : ScratchSpare {
    // The datatype is kept along with the value, since the destructor cannot ask the object for
    // anything.
    MemberSpare(FunctionArgumentList const& layout, MathValue* object, Reflection::Datatype::DatatypeBase* datatype)
        : list(layout), datatype(datatype), objectValue(makeObjectValue(object, datatype)) {}
    // The node's object may be gone by now (the spare goes with the node's last member).
    ~MemberSpare() override { datatype->deleteValue(objectValue); }
    FunctionArgumentList const list;
    Reflection::Datatype::DatatypeBase* const datatype;
    void* const objectValue;
};

/// A private object value made for one call that found the node's and the spare's taken.
class OwnObjectValue {
public:
    OwnObjectValue(MathValue* object, Reflection::Datatype::DatatypeBase* datatype)
        : mObject(object), mDatatype(datatype), mValue(makeObjectValue(object, datatype)) {}
    // Asks the object again whether it is a reference value, so the object must outlive this
    // holder, unlike with MemberSpare.
    ~OwnObjectValue() { releaseObjectValue(mObject, mDatatype, mValue); }
    // Two copies would release the same value twice.
    OwnObjectValue(OwnObjectValue const&) = delete;
    OwnObjectValue& operator=(OwnObjectValue const&) = delete;
    void* get() const { return mValue; }

private:
    MathValue* mObject;
    Reflection::Datatype::DatatypeBase* mDatatype;
    void* mValue;
};

}  // namespace

void invokeRegisteredAside(ScratchOwnership& scratch, MathValue const* node,
                           Reflection::Function::FunctionRegistrar* registrar,
                           Reflection::Function::FunctionID function, MathValue* const* arguments, unsigned int count,
                           FunctionArgumentList const& list, void* result, VariableAccessor* accessor) {
    // Stays in scope until the call has returned, because nested evaluations run while the spare's
    // slots are being filled.
    SpareClaim claim(scratch);
    ArgumentSpare* spare =
        claim.get<ArgumentSpare>([&] { return new (node->getAllocatorOrTemp()) ArgumentSpare(list); });
    if (spare != nullptr) {
        invokeRegistered(registrar, function, arguments, count, spare->list, result, accessor);
        return;
    }
    FunctionArgumentList const own(list);
    invokeRegistered(registrar, function, arguments, count, own, result, accessor);
}

void invokeMemberAside(ScratchOwnership& scratch, MathValue const* node, Reflection::Datatype::DatatypeBase* datatype,
                       Reflection::Function::FunctionID function, MathValue* object, MathValue* const* arguments,
                       unsigned int count, FunctionArgumentList const& list, void* result,
                       VariableAccessor* accessor) {
    SpareClaim claim(scratch);
    MemberSpare* spare =
        claim.get<MemberSpare>([&] { return new (node->getAllocatorOrTemp()) MemberSpare(list, object, datatype); });
    if (spare != nullptr) {
        invokeMember(datatype, function, object, spare->objectValue, arguments, count, spare->list, result, accessor);
        return;
    }
    FunctionArgumentList const own(list);
    // Declared before the call and destroyed after it, so the value lives until the function has
    // finished and is released even on an early exit.
    OwnObjectValue const ownObject(object, datatype);
    invokeMember(datatype, function, object, ownObject.get(), arguments, count, own, result, accessor);
}

}  // namespace FormulaCall
}  // namespace Formula
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

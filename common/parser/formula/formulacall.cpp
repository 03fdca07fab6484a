#include "parser/formula/formulacall.h"

#include <vesk/common/debug/assert.h>
#include <vesk/common/parser/formula/scratchclaim.h>
#include <vesk/common/parser/formula/variableaccessor.h>
#include <vesk/common/reflection/function/functionregistrar.h>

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
            delete argument;
        }
    }
    for (unsigned int i = count; i < FunctionArgumentList::MAX_ARGUMENTS; ++i) {
        slots[i] = nullptr;
    }
    return count;
}

void evaluateArguments(MathValue* const* arguments, unsigned int count, FunctionArgumentList const& list,
                       VariableAccessor* accessor) {
    for (unsigned int i = 0; i < count; ++i) {
        if (arguments[i] == nullptr) {
            continue;
        }
        void* slot = list.getValuePtr(i);
        if (slot != nullptr) {
            arguments[i]->getValue(slot, accessor);
        }
    }
}

bool argumentsEqual(MathValue* const* left, MathValue* const* right, unsigned int count) {
    for (unsigned int i = 0; i < count; ++i) {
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
            deleteArguments(copies, i);
            return false;
        }
    }
    return true;
}

void deleteArguments(MathValue* const* arguments, unsigned int count) {
    for (unsigned int i = 0; i < count; ++i) {
        delete arguments[i];
    }
}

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

// Out of line, so that the check on every call's path stays a compare and a branch.
__attribute__((noinline, cold)) static void reportNoRegistrar() {
    VESK_ASSERT_COND(false, "registrar != nullptr", "a function call needs an accessor with a function registrar");
}

namespace {

void invokeRegistered(Reflection::Function::FunctionRegistrar* registrar, Reflection::Function::FunctionID function,
                      MathValue* const* arguments, unsigned int count, FunctionArgumentList const& list, void* result,
                      VariableAccessor* accessor) {
    evaluateArguments(arguments, count, list, accessor);
    if (result != nullptr) {
        registrar->callFunction(result, function, nullptr, list);
    } else {
        registrar->callFunction(function, nullptr, list);
    }
}

void invokeMember(Reflection::Datatype::DatatypeBase* datatype, Reflection::Function::FunctionID function,
                  MathValue* object, void* objectValue, MathValue* const* arguments, unsigned int count,
                  FunctionArgumentList const& list, void* result, VariableAccessor* accessor) {
    evaluateArguments(arguments, count, list, accessor);
    if (object->isReferenceValue()) {
        objectValue = object->getValueReference(accessor);
    } else {
        object->getValue(objectValue, accessor);
    }
    if (result != nullptr) {
        datatype->callFunction(result, function, objectValue, list);
    } else {
        datatype->callFunction(function, objectValue, list);
    }
}

/// A private object value made for one call whose node's own value is taken.
class OwnObjectValue {
public:
    OwnObjectValue(MathValue* object, Reflection::Datatype::DatatypeBase* datatype)
        : mObject(object), mDatatype(datatype), mValue(makeObjectValue(object, datatype)) {}
    ~OwnObjectValue() { releaseObjectValue(mObject, mDatatype, mValue); }
    OwnObjectValue(OwnObjectValue const&) = delete;
    OwnObjectValue& operator=(OwnObjectValue const&) = delete;
    void* get() const { return mValue; }

private:
    MathValue* mObject;
    Reflection::Datatype::DatatypeBase* mDatatype;
    void* mValue;
};

// The calls of a node whose scratch another evaluation holds: a list (and object value) of
// their own. Out of line, so that a call's frame on the usual path, which recurses once per
// nested call while the arguments are evaluated, holds no list.
__attribute__((noinline)) void invokeRegisteredWithOwnList(Reflection::Function::FunctionRegistrar* registrar,
                                                           Reflection::Function::FunctionID function,
                                                           MathValue* const* arguments, unsigned int count,
                                                           FunctionArgumentList const& list, void* result,
                                                           VariableAccessor* accessor) {
    FunctionArgumentList const own(list);
    invokeRegistered(registrar, function, arguments, count, own, result, accessor);
}

__attribute__((noinline)) void invokeMemberWithOwnScratch(Reflection::Datatype::DatatypeBase* datatype,
                                                          Reflection::Function::FunctionID function,
                                                          MathValue* object, MathValue* const* arguments,
                                                          unsigned int count, FunctionArgumentList const& list,
                                                          void* result, VariableAccessor* accessor) {
    FunctionArgumentList const own(list);
    OwnObjectValue const ownObject(object, datatype);
    invokeMember(datatype, function, object, ownObject.get(), arguments, count, own, result, accessor);
}

}  // namespace

void callRegistered(Reflection::Function::FunctionID function, MathValue* const* arguments, unsigned int count,
                    FunctionArgumentList const& list, std::atomic<bool>& busy, void* result,
                    VariableAccessor* accessor) {
    Reflection::Function::FunctionRegistrar* registrar =
        accessor != nullptr ? accessor->getFunctionRegistrar() : nullptr;
    if (registrar == nullptr) {
        reportNoRegistrar();
        return;
    }
    ScratchClaim claim(busy);
    if (claim.held()) {
        invokeRegistered(registrar, function, arguments, count, list, result, accessor);
        return;
    }
    invokeRegisteredWithOwnList(registrar, function, arguments, count, list, result, accessor);
}

void callMember(Reflection::Datatype::DatatypeBase* datatype, Reflection::Function::FunctionID function,
                MathValue* object, void* objectValue, MathValue* const* arguments, unsigned int count,
                FunctionArgumentList const& list, std::atomic<bool>& busy, void* result, VariableAccessor* accessor) {
    ScratchClaim claim(busy);
    if (claim.held()) {
        invokeMember(datatype, function, object, objectValue, arguments, count, list, result, accessor);
        return;
    }
    invokeMemberWithOwnScratch(datatype, function, object, arguments, count, list, result, accessor);
}

}  // namespace FormulaCall
}  // namespace Formula
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

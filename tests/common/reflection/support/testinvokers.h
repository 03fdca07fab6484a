#ifndef VESK_TESTS_COMMON_REFLECTION_SUPPORT_TESTINVOKERS_H
#define VESK_TESTS_COMMON_REFLECTION_SUPPORT_TESTINVOKERS_H

// Host-style functions and their invokers for the function tests. The function blob holds a
// plain `int (*)(int, int)`; a bound object blob holds a Tally* to which each call adds its
// result. The invokers keep the invoker contract (two arguments or no call) and note each
// run in gInvokerCalls:
//
//     BinaryFunction target = VeskTest::add;
//     registrar.internalRegister("add", invokeBinary<false>, invokeBinary<true>, nullptr, 0,
//                                &target, sizeof(target), signature);

#include <vesk/common/reflection/function/cfunction.h>
#include <vesk/common/reflection/function/functionargumentlist.h>

#include <cstring>

namespace VeskTest {

typedef int (*BinaryFunction)(int, int);

inline int add(int a, int b) { return a + b; }
inline int subtract(int a, int b) { return a - b; }

struct Tally {
    int total = 0;
};

struct InvokerCalls {
    int withResult = 0;
    int withoutResult = 0;
    void* lastObject = nullptr;
};
inline InvokerCalls gInvokerCalls;

/// Reads both arguments as int, calls the target; the with-result form stores the result.
template <bool WithResult>
bool invokeBinary(void* result, VESK::Common::Reflection::Function::CFunction* function, void* object,
                  VESK::Common::Reflection::Function::FunctionArgumentList const& arguments) {
    if (arguments.size() != 2) {
        return false;
    }
    BinaryFunction target;
    std::memcpy(&target, function->mFunction, sizeof(target));
    int value = target(*static_cast<int*>(arguments.getValuePtr(0)), *static_cast<int*>(arguments.getValuePtr(1)));
    if (function->mObject != nullptr) {
        Tally* tally;
        std::memcpy(&tally, function->mObject, sizeof(tally));
        tally->total += value;
    }
    gInvokerCalls.lastObject = object;
    if (WithResult) {
        ++gInvokerCalls.withResult;
        *static_cast<int*>(result) = value;
    } else {
        ++gInvokerCalls.withoutResult;
    }
    return true;
}

}  // namespace VeskTest

#endif

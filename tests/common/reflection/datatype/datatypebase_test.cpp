/*
 * Drives DatatypeBase through a TestDatatype, which supplies only the required operations, to pin
 * down what the base itself answers. Tables of member pointers run the operators through the same
 * checks: each has function answers true, yet each call function only reports and leaves its
 * result alone. The two callFunction forms behave alike, with a report of their own.
 */
#include "common/reflection/support/testdatatype.h"
#include "support/testsupport.h"

#include <vesk/common/reflection/datatype/datatypebase.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace VESK::Common;
using namespace VESK::Common::Reflection;
using namespace VESK::Common::Reflection::Datatype;

TEST(DatatypeBase, AClassWithOnlyTheRequiredOperationsHasEveryOperatorButCallsNone) {
    VeskTest::TestDatatype<int> datatype(DatatypeID(0), "Integer32");
    DatatypeBase& base = datatype;
    bool (DatatypeBase::*const has[])() = {
        &DatatypeBase::hasAddition, &DatatypeBase::hasSubstraction, &DatatypeBase::hasMultiplication,
        &DatatypeBase::hasDivision, &DatatypeBase::hasEqual,        &DatatypeBase::hasUnequal,
        &DatatypeBase::hasGreater,  &DatatypeBase::hasGreaterEqual, &DatatypeBase::hasSmaller,
        &DatatypeBase::hasSmallerEqual};
    for (auto operation : has) {
        EXPECT_TRUE((base.*operation)());
    }

    struct Call {
        void (DatatypeBase::*operation)(void*, void const*, void const*);
        char const* name;
    } const calls[] = {{&DatatypeBase::callAddition, "callAddition"},
                       {&DatatypeBase::callSubstraction, "callSubstraction"},
                       {&DatatypeBase::callMultiplication, "callMultiplication"},
                       {&DatatypeBase::callDivision, "callDivision"},
                       {&DatatypeBase::callEqual, "callEqual"},
                       {&DatatypeBase::callUnequal, "callUnequal"},
                       {&DatatypeBase::callGreater, "callGreater"},
                       {&DatatypeBase::callGreaterEqual, "callGreaterEqual"},
                       {&DatatypeBase::callSmaller, "callSmaller"},
                       {&DatatypeBase::callSmallerEqual, "callSmallerEqual"}};
    // With 6 and 3 none of the operators yields 77: arithmetic gives 9, 3, 18 and 2, and
    // comparisons give 0 or 1, so an unchanged result proves that nothing was written.
    int const lhs = 6;
    int const rhs = 3;
    for (Call const& call : calls) {
        int result = 77;
        (base.*call.operation)(&result, &lhs, &rhs);
        EXPECT_EQ(77, result) << call.name;
        // Taken inside the loop, so that each report is matched with the operator that raised it.
        EXPECT_EQ(std::string("\nError Message: ") + call.name + " only usable with non basic datatypes",
                  VeskTest::takeSingleAssertion());
    }

    // The base never looks at the argument list, so any storage stands in for one.
    alignas(16) unsigned char listStorage[64] = {};
    Function::FunctionArgumentList const& arguments =
        *reinterpret_cast<Function::FunctionArgumentList const*>(listStorage);
    int object = 1;
    int result = 77;
    base.callFunction(&result, Function::FunctionID(0), &object, arguments);
    base.callFunction(Function::FunctionID(0), &object, arguments);
    EXPECT_EQ(77, result);
    EXPECT_EQ(1, object);
    // The callFunction forms with and without a result pointer are collected together, so exactly
    // two identical reports are expected.
    std::vector<std::string> const reported = VeskTest::takeAssertions();
    EXPECT_EQ(std::vector<std::string>(2, "\nError Message: Datatype does not have any functions"), reported);
}

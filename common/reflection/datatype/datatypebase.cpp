/*
 * Supplies the fallback behaviour of a datatype: the queries claim support for all ten operators,
 * while the operator and function calls only report an assertion and write nothing through their
 * pointers.
 */
#include <vesk/common/debug/assert.h>
#include <vesk/common/reflection/datatype/datatypebase.h>

namespace VESK {
namespace Common {
namespace Reflection {
namespace Datatype {

DatatypeBase::DatatypeBase() {}

DatatypeBase::~DatatypeBase() {}

// These answers are constants and do not check that the matching call operation is supplied. A
// caller acting on true still ends in the assertion below when it is not.
bool DatatypeBase::hasAddition() { return true; }
bool DatatypeBase::hasSubstraction() { return true; }
bool DatatypeBase::hasMultiplication() { return true; }
bool DatatypeBase::hasDivision() { return true; }
bool DatatypeBase::hasEqual() { return true; }
bool DatatypeBase::hasUnequal() { return true; }
bool DatatypeBase::hasGreater() { return true; }
bool DatatypeBase::hasGreaterEqual() { return true; }
bool DatatypeBase::hasSmaller() { return true; }
bool DatatypeBase::hasSmallerEqual() { return true; }

// Only the datatype templates of the built-in types supply the operators; a class that
// reaches these did not mean to be called with them.
#define VESK_UNSUPPLIED_CALL_OPERATION(NAME)                                 \
    void DatatypeBase::NAME(void*, void const*, void const*) {               \
        VESK_ASSERT_ALWAYS(#NAME " only usable with non basic datatypes");   \
    }

// The macro turns the method name into text, so this one reports "callAddition only usable with
// non basic datatypes". If execution continues after the report, the memory behind the first
// pointer still holds its earlier contents.
VESK_UNSUPPLIED_CALL_OPERATION(callAddition)
VESK_UNSUPPLIED_CALL_OPERATION(callSubstraction)
VESK_UNSUPPLIED_CALL_OPERATION(callMultiplication)
VESK_UNSUPPLIED_CALL_OPERATION(callDivision)
VESK_UNSUPPLIED_CALL_OPERATION(callEqual)
VESK_UNSUPPLIED_CALL_OPERATION(callUnequal)
VESK_UNSUPPLIED_CALL_OPERATION(callGreater)
VESK_UNSUPPLIED_CALL_OPERATION(callGreaterEqual)
VESK_UNSUPPLIED_CALL_OPERATION(callSmaller)
VESK_UNSUPPLIED_CALL_OPERATION(callSmallerEqual)

#undef VESK_UNSUPPLIED_CALL_OPERATION

void DatatypeBase::callFunction(void*, Function::FunctionID, void*, Function::FunctionArgumentList const&) {
    VESK_ASSERT_ALWAYS("Datatype does not have any functions");
}

// This form takes one pointer fewer and ends the same way, whatever the ID and arguments.
void DatatypeBase::callFunction(Function::FunctionID, void*, Function::FunctionArgumentList const&) {
    VESK_ASSERT_ALWAYS("Datatype does not have any functions");
}

}  // namespace Datatype
}  // namespace Reflection
}  // namespace Common
}  // namespace VESK

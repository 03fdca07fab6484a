/*
 * Evaluates the formulas that a transition's commands own and passes the values on, as a host
 * function's argument list or as an assignment to FSM memory. Argument lists are laid out from the
 * formulas' datatypes, then filled slot by slot. An assignment finishes evaluating its formula
 * before it writes to memory; where the value sits in between depends on the formula's type and on
 * whether another run occupies the command's buffer.
 */
#include <vesk/common/library.h>
#include <vesk/common/parser/formula/mathvalue.h>
#include <vesk/common/parser/formula/scratchclaim.h>
#include <vesk/common/parser/formula/scratchvalues.h>
#include <vesk/common/parser/formula/typedmathvalue.h>
#include <vesk/common/reflection/datatype/datatypebase.h>
#include <vesk/common/reflection/reflectioninterface.h>

#include "formula/fsmmemorynodeaccess.h"
#include "fsm/command.h"

#include <cstring>

namespace VESK {
namespace Control {

using Common::Parser::Formula::MathValue;
using Common::Reflection::Datatype::DatatypeBase;
using Common::Reflection::Datatype::DatatypeID;
using Common::Reflection::Function::FunctionArgumentList;

namespace {

// Gives null when there is no manager. The FSMInternalCommand constructor then makes no buffer,
// and its destructor has none to free.
DatatypeBase* datatypeOf(DatatypeID id) {
    auto const& manager = Common::Reflection::ReflectionInterface::getDatatypeManager();
    return manager.isNull() ? nullptr : manager->getDatatype(id);
}

// Stops at the shorter of the two: with three arguments and a two-slot list the third formula is
// not evaluated at all. getValue writes through an untyped pointer, so slot i must have the
// datatype of argument i.
void evaluateArguments(FunctionArgumentList& list, ExternalFunctionCallCommand::Arguments const& arguments,
                       Common::Parser::Formula::VariableAccessor* accessor) {
    for (unsigned int i = 0; i < arguments.size() && i < list.size(); ++i) {
        arguments[i]->getValue(list.getValuePtr(i), accessor);
    }
}

}  // namespace

Command::~Command() = default;

ExternalFunctionCallCommand::ExternalFunctionCallCommand(Common::SharedPtr<Common::Memory::Allocator> const& allocator)
    : mFunctionID(), mArguments(allocator), mSignature(allocator) {}

ExternalFunctionCallCommand::~ExternalFunctionCallCommand() {
    // The vector holds plain pointers and would not delete the formulas itself.
    for (MathValue* argument : mArguments) {
        delete argument;
    }
}

Common::Container::Vector<DatatypeID> ExternalFunctionCallCommand::buildArgumentSignature(Arguments const& arguments) {
    Common::Container::Vector<DatatypeID> signature(Common::Library::getTempAlloc());
    signature.reserve(arguments.size());
    for (MathValue* argument : arguments) {
        signature.push_back(argument->getDatatypeID());
    }
    return signature;
}

FunctionArgumentList ExternalFunctionCallCommand::buildArgumentList(
    Common::SharedPtr<Common::Memory::Allocator> const& allocator, Arguments const& arguments,
    Common::Parser::Formula::VariableAccessor* accessor) {
    // One named result returned on every path, so the list is built in the caller's place
    // (the list's copy makes fresh default values and would drop the arguments).
    FunctionArgumentList list(buildArgumentSignature(arguments), allocator);
    evaluateArguments(list, arguments, accessor);
    return list;
}

FunctionArgumentList ExternalFunctionCallCommand::makeArgumentList(
    Common::SharedPtr<Common::Memory::Allocator> const& allocator,
    Common::Parser::Formula::VariableAccessor* accessor) const {
    // mSignature must already describe mArguments, or arguments beyond its end are left out. The
    // list is one named result for the same reason as in buildArgumentList.
    FunctionArgumentList list(mSignature, allocator);
    evaluateArguments(list, mArguments, accessor);
    return list;
}

MemberFunctionCallCommand::~MemberFunctionCallCommand() {
    delete mFunctionCall;
}

// Members are initialised in declaration order, not in the order written here. mScalar must stay
// declared before mScalarDatatypeID, whose initialiser reads it.
FSMInternalCommand::FSMInternalCommand(MathValue* value, FSMVarID variable)
    : mValueBuffer(nullptr),
      mVariableID(variable),
      mValue(value),
      mScalar(scalarOf(value)),
      mScalarDatatypeID(mScalar != Scalar::NONE ? value->getDatatypeID() : DatatypeID()) {
    DatatypeBase* datatype = datatypeOf(mValue->getDatatypeID());
    if (datatype != nullptr) {
        mValueBuffer = datatype->createDefaultValue(getAllocatorOrTemp());
    }
}

// Tests the node's class once, at construction, so that run needs only a switch. Any node derived
// from TypedMathValue of a listed type matches; a string or vector formula gives NONE and goes
// through the buffer.
FSMInternalCommand::Scalar FSMInternalCommand::scalarOf(MathValue* value) {
    using Common::Parser::Formula::TypedMathValue;
    if (dynamic_cast<TypedMathValue<bool>*>(value) != nullptr) {
        return Scalar::BOOL;
    }
    if (dynamic_cast<TypedMathValue<unsigned int>*>(value) != nullptr) {
        return Scalar::UNSIGNED;
    }
    if (dynamic_cast<TypedMathValue<int>*>(value) != nullptr) {
        return Scalar::INT;
    }
    if (dynamic_cast<TypedMathValue<int64_t>*>(value) != nullptr) {
        return Scalar::INT64;
    }
    if (dynamic_cast<TypedMathValue<float>*>(value) != nullptr) {
        return Scalar::FLOAT;
    }
    return Scalar::NONE;
}

template <class T>
void FSMInternalCommand::runScalar(FSMMemory& memory, Common::Parser::Formula::VariableAccessor* accessor) {
    T value{};
    // The unchecked cast relies on scalarOf having found this same T, so each case in run must
    // name the type that scalarOf tested for it.
    static_cast<Common::Parser::Formula::TypedMathValue<T>*>(mValue)->getTypedValue(value, accessor);
    // write's checks and reports; then the assignment, which for a scalar is a copy of its
    // bytes into an entry of its datatype (or of one of its size and representation).
    FSMMemoryNodeAccess::apply(memory, mVariableID, mScalarDatatypeID,
                               [&value](void* target) { std::memcpy(target, &value, sizeof(T)); });
}

FSMInternalCommand::~FSMInternalCommand() {
    // The formula is what knows the buffer's datatype, so the buffer has to be freed before the
    // formula is deleted.
    DatatypeBase* datatype = datatypeOf(mValue->getDatatypeID());
    if (datatype != nullptr && mValueBuffer != nullptr) {
        datatype->deleteValue(mValueBuffer, getAllocatorOrTemp());
    }
    delete mValue;
}

DatatypeID FSMInternalCommand::getDatatypeID() const {
    return mValue->getDatatypeID();
}

void FSMInternalCommand::run(FSMMemory& memory, Common::Parser::Formula::VariableAccessor* accessor) {
    // A scalar is evaluated into a local, which costs less than claiming the shared buffer.
    switch (mScalar) {
        case Scalar::BOOL:
            return runScalar<bool>(memory, accessor);
        case Scalar::UNSIGNED:
            return runScalar<unsigned int>(memory, accessor);
        case Scalar::INT:
            return runScalar<int>(memory, accessor);
        case Scalar::INT64:
            return runScalar<int64_t>(memory, accessor);
        case Scalar::FLOAT:
            return runScalar<float>(memory, accessor);
        case Scalar::NONE:
            break;
    }
    // The claim stays in scope through both getValue and write, because write still reads the
    // buffer. If the formula calls a host function that runs this command again, the inner run
    // must not overwrite it.
    Common::Parser::Formula::ScratchClaim claim(mValueScratch);
    if (claim.held() || mValueBuffer == nullptr) {
        mValue->getValue(mValueBuffer, accessor);
        FSMMemoryNodeAccess::write(memory, mVariableID, getDatatypeID(), mValueBuffer);
        return;
    }
    runAside(memory, accessor);
}

void FSMInternalCommand::runAside(FSMMemory& memory, Common::Parser::Formula::VariableAccessor* accessor) {
    using Common::Parser::Formula::ScratchValues;
    DatatypeID const datatypeID = getDatatypeID();
    DatatypeBase* datatype = datatypeOf(datatypeID);
    Common::Parser::Formula::SpareClaim claim(mValueScratch);
    ScratchValues* spare =
        claim.get<ScratchValues>([&] { return new (getAllocatorOrTemp()) ScratchValues(datatype, 1); });
    if (spare != nullptr) {
        mValue->getValue(spare->value(0), accessor);
        FSMMemoryNodeAccess::write(memory, mVariableID, datatypeID, spare->value(0));
        return;
    }
    // The last resort, a value that lives only for this call. With three overlapping runs, the
    // first uses mValueBuffer, the second the spare and the third this one, so no run waits for
    // another.
    ScratchValues const own(datatype, 1);
    mValue->getValue(own.value(0), accessor);
    FSMMemoryNodeAccess::write(memory, mVariableID, datatypeID, own.value(0));
}

}  // namespace Control
}  // namespace VESK

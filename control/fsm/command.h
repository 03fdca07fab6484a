#ifndef VESK_CONTROL_FSM_COMMAND_H
#define VESK_CONTROL_FSM_COMMAND_H

#include <vesk/common/container/vector.h>
#include <vesk/common/memory/allocator.h>
#include <vesk/common/memory/memorymanaged.h>
#include <vesk/common/memory/sharedptr.h>
#include <vesk/common/parser/formula/scratchclaim.h>
#include <vesk/common/reflection/datatype/datatypeid.h>
#include <vesk/common/reflection/function/functionargumentlist.h>
#include <vesk/common/reflection/function/functionid.h>
#include <vesk/control/api.h>
#include <vesk/control/memory/fsmvarid.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace Parser {
namespace Formula {
class MathValue;
class VariableAccessor;
}  // namespace Formula
}  // namespace Parser
}  // namespace Common

namespace Control {

class FSMMemory;

/// One command of a transition, run in document order when the transition fires. Made from
/// the FSM's allocator while the set loads; owned by its transition (FSMTransition::cleanup
/// deletes it). Commands are shared by every instance of their FSM and take no lock: each
/// run evaluates into storage of its own (the argument list it builds, a value buffer it
/// claims or makes; the formula nodes claim their scratch per evaluation), so instances on
/// several threads, and an instance reached again from a host function, may run one command
/// at the same time.
class VESKCONTROL_API Command : public Common::Memory::MemoryManaged {
public:
    enum Type : uint32_t {
        TYPE_EXTERNAL_FUNCTION_CALL = 0,
        TYPE_MEMBER_FUNCTION_CALL = 1,
        TYPE_FSM_INTERNAL = 2,
    };

    Command() = default;
    ~Command() override;
    Command(Command const&) = delete;
    Command& operator=(Command const&) = delete;
    virtual uint32_t getType() const = 0;
};

/// A call of a host function that the set declares; its arguments are formulas evaluated
/// at the call. Owns the argument formulas.
class VESKCONTROL_API ExternalFunctionCallCommand : public Command {
public:
    typedef Common::Container::Vector<Common::Parser::Formula::MathValue*> Arguments;

    /// No function (invalid ID) and no arguments; the vector comes from `allocator`.
    explicit ExternalFunctionCallCommand(Common::SharedPtr<Common::Memory::Allocator> const& allocator);
    ~ExternalFunctionCallCommand() override;
    ExternalFunctionCallCommand(ExternalFunctionCallCommand const&) = delete;
    ExternalFunctionCallCommand& operator=(ExternalFunctionCallCommand const&) = delete;

    uint32_t getType() const override { return TYPE_EXTERNAL_FUNCTION_CALL; }

    /// The datatype of each formula of `arguments` (borrowed), in order.
    static Common::Container::Vector<Common::Reflection::Datatype::DatatypeID> buildArgumentSignature(
        Arguments const& arguments);
    /// A list laid out for buildArgumentSignature(`arguments`) on `allocator`, each slot
    /// holding its formula's value evaluated with `accessor` (borrowed). No arguments give a
    /// list with an empty signature. The caller hands the list to the registrar's call.
    static Common::Reflection::Function::FunctionArgumentList buildArgumentList(
        Common::SharedPtr<Common::Memory::Allocator> const& allocator, Arguments const& arguments,
        Common::Parser::Formula::VariableAccessor* accessor);
    /// As buildArgumentList over mArguments, laid out from mSignature: a call builds no
    /// signature of its own.
    Common::Reflection::Function::FunctionArgumentList makeArgumentList(
        Common::SharedPtr<Common::Memory::Allocator> const& allocator,
        Common::Parser::Formula::VariableAccessor* accessor) const;

    Common::Reflection::Function::FunctionID mFunctionID;
    Arguments mArguments;
    /// buildArgumentSignature(mArguments), fixed once loading has read every argument.
    Common::Container::Vector<Common::Reflection::Datatype::DatatypeID> mSignature;
};

/// A formula of expression type "memberfunction" evaluated for its effect. Owns it.
class VESKCONTROL_API MemberFunctionCallCommand : public Command {
public:
    MemberFunctionCallCommand() : mFunctionCall(nullptr) {}
    ~MemberFunctionCallCommand() override;
    MemberFunctionCallCommand(MemberFunctionCallCommand const&) = delete;
    MemberFunctionCallCommand& operator=(MemberFunctionCallCommand const&) = delete;

    uint32_t getType() const override { return TYPE_MEMBER_FUNCTION_CALL; }

    Common::Parser::Formula::MathValue* mFunctionCall;
};

/// The assignment of a formula's value to a variable of the FSM's memory ("setVar"). Owns
/// the formula and the buffer the formula is evaluated into, a value of the formula's
/// datatype (made from its datatype object with the command's allocator, freed the same way).
/// The buffer belongs to the first thread that runs the command; a run on another thread's
/// instance, or an instance reached from a host function the formula called, evaluates into
/// the command's spare value or a value of its own instead (ScratchOwnership). A formula of
/// the kit's typed scalars (bool, unsigned int, int, int64_t, float) leaves the buffer unused:
/// each run evaluates it into a local value, claiming nothing.
class VESKCONTROL_API FSMInternalCommand : public Command {
public:
    /// Takes `value` (not null, of a registered datatype); `variable` is the variable set.
    FSMInternalCommand(Common::Parser::Formula::MathValue* value, FSMVarID variable);
    ~FSMInternalCommand() override;
    FSMInternalCommand(FSMInternalCommand const&) = delete;
    FSMInternalCommand& operator=(FSMInternalCommand const&) = delete;

    uint32_t getType() const override { return TYPE_FSM_INTERNAL; }
    /// The value formula's datatype.
    virtual Common::Reflection::Datatype::DatatypeID getDatatypeID() const;

    /// Evaluates the value formula with `accessor` (borrowed) and assigns the value to the
    /// variable in `memory` (in-out) under `memory`'s lock, which the running instance's call
    /// may hold already.
    void run(FSMMemory& memory, Common::Parser::Formula::VariableAccessor* accessor);

    void* mValueBuffer;
    /// Which run may write mValueBuffer now.
    Common::Parser::Formula::ScratchOwnership mValueScratch;
    FSMVarID mVariableID;
    Common::Parser::Formula::MathValue* mValue;

private:
    /// Which typed scalar node mValue is, if any: such a formula is evaluated into a local.
    enum class Scalar : uint8_t { NONE, BOOL, UNSIGNED, INT, INT64, FLOAT };

    static Scalar scalarOf(Common::Parser::Formula::MathValue* value);
    template <class T>
    void runScalar(FSMMemory& memory, Common::Parser::Formula::VariableAccessor* accessor);
    /// run for a run that does not hold mValueBuffer: into the spare value (SpareClaim), or a
    /// value of its own when that is taken too.
    __attribute__((noinline)) void runAside(FSMMemory& memory, Common::Parser::Formula::VariableAccessor* accessor);

    Scalar mScalar;
    Common::Reflection::Datatype::DatatypeID mScalarDatatypeID;  ///< mValue's, for a scalar
};

}  // namespace Control
}  // namespace VESK

#endif

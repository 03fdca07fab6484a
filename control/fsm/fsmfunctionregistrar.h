#ifndef VESK_CONTROL_FSM_FSMFUNCTIONREGISTRAR_H
#define VESK_CONTROL_FSM_FSMFUNCTIONREGISTRAR_H

#include <vesk/common/library.h>
#include <vesk/common/reflection/function/functionregistrar.h>
#include <vesk/control/fsm/plainfunction.h>

namespace VESK {
namespace Control {

/// The function registrar of an FSM: a FunctionRegistrar over its set's declarations that
/// also takes plain functions (no object), the conversion functions every FSM carries and the
/// functions a host registers through FSMManager::registerFunction.
class FSMFunctionRegistrar : public Common::Reflection::Function::FunctionRegistrar {
public:
    using FunctionRegistrar::FunctionRegistrar;

    /// Registers `function` under `name` with the full signature of its types and answers
    /// its FunctionID (internalRegister's rules: an existing declaration of that name and
    /// signature is taken, else one is made; earlier code under the ID is replaced).
    template <class R, class... A>
    Common::Reflection::Function::FunctionID registerPlain(Common::BasicString<char> const& name,
                                                           R (*function)(A...)) {
        typedef PlainFunction<R, A...> Shape;
        Common::Reflection::Datatype::DatatypeID signature[Shape::SIGNATURE_SIZE];
        Shape::fullSignature(signature);
        return registerPlain(name, &Shape::template invoke<false>, &Shape::template invoke<true>, &function,
                             sizeof(function), signature, Shape::SIGNATURE_SIZE);
    }

    /// The same from the pieces: the two invokers, the `functionSize` bytes at `function`
    /// (the function's address) and the `signatureSize` entries of `signature`.
    Common::Reflection::Function::FunctionID registerPlain(
        Common::BasicString<char> const& name, Common::Reflection::Function::CFunction::Invoker invoker,
        Common::Reflection::Function::CFunction::Invoker resultInvoker, void const* function,
        unsigned int functionSize, Common::Reflection::Datatype::DatatypeID const* signature,
        unsigned int signatureSize) {
        Signature fullSignature(Common::Library::getTempAlloc());
        fullSignature.assign(signature, signature + signatureSize);
        return internalRegister(name, invoker, resultInvoker, nullptr, 0, function, functionSize, fullSignature);
    }
};

}  // namespace Control
}  // namespace VESK

#endif

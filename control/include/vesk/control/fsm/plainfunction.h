#ifndef VESK_CONTROL_FSM_PLAINFUNCTION_H
#define VESK_CONTROL_FSM_PLAINFUNCTION_H

#include <vesk/common/reflection/datatype/datatypeid.h>
#include <vesk/common/reflection/function/cfunction.h>
#include <vesk/common/reflection/function/functionargumentlist.h>
#include <vesk/control/memory/variabletypes.h>

#include <cstring>
#include <tuple>
#include <type_traits>
#include <utility>

namespace VESK {
namespace Control {

/// How an FSM calls a plain function `R (*)(A...)` (no object) through its function
/// registrar: the two invokers that the registrar stores with the function's address, and
/// the function's full signature. Used for the conversion functions every FSM carries and
/// for the host functions registered with FSMManager::registerFunction.
///
/// The parameters are built-in value types (bool, int, int64_t, unsigned int, float, double,
/// Vec2<float>, Vec3<float>, BasicString<char>): scalars by value, the others by const
/// reference or by value; the result is one of them or void.
///
/// Both invokers answer false and call nothing when the argument list does not hold exactly
/// as many values as the function takes; otherwise they call it and answer true. The
/// with-result invoker assigns the result to `*result` (a live value of R) unless `result`
/// is null; the other drops it.
template <class R, class... A>
struct PlainFunction {
    typedef R (*Target)(A...);

    /// The number of entries of the full signature: the result, then one per parameter.
    static constexpr unsigned int SIGNATURE_SIZE = 1 + sizeof...(A);

    /// Writes the full signature into `out` (SIGNATURE_SIZE entries), each as veskcontrol
    /// registered the type.
    static void fullSignature(Common::Reflection::Datatype::DatatypeID* out) {
        Common::Reflection::Datatype::DatatypeID const ids[SIGNATURE_SIZE] = {
            variableDatatypeIDOf<R>(), variableDatatypeIDOf<typename std::decay<A>::type>()...};
        for (unsigned int i = 0; i < SIGNATURE_SIZE; ++i) {
            out[i] = ids[i];
        }
    }

    template <bool WITH_RESULT>
    static bool invoke(void* result, Common::Reflection::Function::CFunction* function, void* /*object*/,
                       Common::Reflection::Function::FunctionArgumentList const& arguments) {
        if (arguments.size() != sizeof...(A)) {
            return false;
        }
        Target target;
        std::memcpy(&target, function->mFunction, sizeof(target));
        call<WITH_RESULT>(result, target, arguments, std::index_sequence_for<A...>());
        return true;
    }

private:
    /// An argument as the parameter takes it: a scalar by value (a Boolean as one byte,
    /// whatever it holds), anything else by reference to the list's slot.
    template <class P>
    struct Argument {
        typedef typename std::decay<P>::type Value;
        typedef typename std::conditional<std::is_arithmetic<Value>::value, Value, Value const&>::type Read;
        static Read read(void const* slot) {
            if constexpr (std::is_same<Value, bool>::value) {
                return *static_cast<unsigned char const*>(slot) != 0;
            } else {
                return *static_cast<Value const*>(slot);
            }
        }
    };

    template <bool WITH_RESULT, size_t... I>
    static void call(void* result, Target target, Common::Reflection::Function::FunctionArgumentList const& arguments,
                     std::index_sequence<I...>) {
        [[maybe_unused]] std::tuple<typename Argument<A>::Read...> read{Argument<A>::read(arguments.getValuePtr(I))...};
        if constexpr (WITH_RESULT && !std::is_void<R>::value) {
            R answer = target(std::get<I>(read)...);
            if (result != nullptr) {
                *static_cast<R*>(result) = answer;
            }
        } else {
            target(std::get<I>(read)...);
        }
    }
};

}  // namespace Control
}  // namespace VESK

#endif

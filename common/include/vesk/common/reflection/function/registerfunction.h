#ifndef VESK_COMMON_REFLECTION_FUNCTION_REGISTERFUNCTION_H
#define VESK_COMMON_REFLECTION_FUNCTION_REGISTERFUNCTION_H

#include <vesk/common/container/vector.h>
#include <vesk/common/debug/assert.h>
#include <vesk/common/math/vec2.h>
#include <vesk/common/math/vec3.h>
#include <vesk/common/reflection/datatype/datatypeid.h>
#include <vesk/common/reflection/datatype/typeddatatype.h>
#include <vesk/common/reflection/function/cfunction.h>
#include <vesk/common/reflection/function/functionargumentlist.h>
#include <vesk/common/reflection/function/functionid.h>
#include <vesk/common/reflection/function/functionregistrar.h>
#include <vesk/common/utility/basicstring.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

namespace VESK {
namespace Common {
namespace Reflection {
namespace Function {

// Member functions of value types (the vector, string and container datatypes) bound into a
// FunctionRegistrar, so that they are called by FunctionID with the value as the object
// (free functions, called without object, are bound by registerFreeFunction below):
//
//     FunctionID id = registerFunction(datatype->getFunctionRegistrar(), "GetLength",
//                                      &Math::Vec3<float>::getLength);
//     ...
//     datatype->callFunction(&length, id, &vector, noArguments);   // float length
//
// A target is a member function of the value type O, `R (O::*)(A...)` (const or not), or an
// adaptor function that takes the value first, `R (*)(O&, A...)` or `R (*)(O const&, A...)`,
// for value types whose own members cannot be bound (the standard library's may not have
// their address taken). Its parameters are the call's arguments: a Boolean is read as one
// byte, other scalars by value, every other type by const reference to the argument list's
// slot; a result returned by reference is copied out. A first parameter taken by value as a
// 32-bit integer is an index into the value, checked with BoundIndex<O> before the call.
//
// Every module that binds (veskcommon, veskcontrol, a host) compiles its own copies of these
// templates, hidden, so that its registration installs its own code.

namespace Binding {

/// Raises the assertion of an index outside a value: condition `condition`, message `message`
/// and the index. Out of line, so that the checks stay small in the invokers.
__attribute__((noinline, cold)) inline void reportIndexOutside(char const* condition, char const* message,
                                                              int64_t index) {
    VESK_ASSERT_COND(false, condition, message << index);
}

}  // namespace Binding

/// The indexes that the index argument of a bound function may take on a value of type T.
/// An index outside raises an assertion, and the call does not happen: the value stays as it
/// was and no result is written. A value without parts takes any index.
template <class T>
struct BoundIndex {
    template <class Index>
    static bool check(T const&, Index) {
        return true;
    }
};
/// The components of a vector of DIMENSION (2 or 3) components: condition "index < 2" or
/// "index < 3", message "vector component index out of range: " and the index. The fourth
/// component of a Vec3 is none.
template <unsigned int DIMENSION>
struct VectorComponentIndex {
    static_assert(DIMENSION == 2 || DIMENSION == 3, "Vec2 or Vec3");
    template <class V>
    static bool check(V const&, unsigned int index) {
        if (index < DIMENSION) {
            return true;
        }
        Binding::reportIndexOutside(DIMENSION == 2 ? "index < 2" : "index < 3", "vector component index out of range: ",
                                    index);
        return false;
    }
};
template <class C>
struct BoundIndex<Math::Vec2<C>> : VectorComponentIndex<2> {};
template <class C>
struct BoundIndex<Math::Vec3<C>> : VectorComponentIndex<3> {};
/// The elements of a container; a negative Integer32 index is outside too: condition "index
/// < size", message "container element index out of range: " and the index as given.
template <class E>
struct BoundIndex<Container::Vector<E>> {
    template <class Index>
    static bool check(Container::Vector<E> const& container, Index index) {
        if (static_cast<int64_t>(index) >= 0 && static_cast<uint64_t>(index) < container.size()) {
            return true;
        }
        Binding::reportIndexOutside("index < size", "container element index out of range: ", index);
        return false;
    }
};

/// Fills `out` (cleared first) with the full signature of a function returning R and taking
/// A...: the DatatypeID of R (GET_DATATYPE_ID(void) for none), then those of the A in order,
/// references and const dropped, each as getDatatypeID gives it in this module (the invalid
/// ID, after its assertion, for a type this module has not registered).
template <class R, class... A>
void makeFunctionSignature(Container::Vector<Datatype::DatatypeID>& out) {
    out.clear();
    out.reserve(1 + sizeof...(A));
    out.push_back(Datatype::getDatatypeID<typename std::decay<R>::type>());
    (out.push_back(Datatype::getDatatypeID<typename std::decay<A>::type>()), ...);
}

namespace Binding {

template <class... A>
struct TypeList {};

/// A bindable target's value type, result and parameters, and how it is called on a value.
template <class Target>
struct TargetTraits;

template <class R, class O, class... A>
struct TargetShape {
    typedef O Object;
    typedef R Result;
    typedef TypeList<A...> Parameters;
    static void makeSignature(Container::Vector<Datatype::DatatypeID>& out) { makeFunctionSignature<R, A...>(out); }
};
template <class R, class O, class... A>
struct TargetTraits<R (O::*)(A...)> : TargetShape<R, O, A...> {
    template <class... V>
    static R call(R (O::*target)(A...), O& object, V&&... arguments) {
        return (object.*target)(std::forward<V>(arguments)...);
    }
};
template <class R, class O, class... A>
struct TargetTraits<R (O::*)(A...) const> : TargetShape<R, O, A...> {
    template <class... V>
    static R call(R (O::*target)(A...) const, O& object, V&&... arguments) {
        return (object.*target)(std::forward<V>(arguments)...);
    }
};
template <class R, class O, class... A>
struct TargetTraits<R (*)(O&, A...)> : TargetShape<R, O, A...> {
    template <class... V>
    static R call(R (*target)(O&, A...), O& object, V&&... arguments) {
        return target(object, std::forward<V>(arguments)...);
    }
};
template <class R, class O, class... A>
struct TargetTraits<R (*)(O const&, A...)> : TargetShape<R, O, A...> {
    template <class... V>
    static R call(R (*target)(O const&, A...), O& object, V&&... arguments) {
        return target(object, std::forward<V>(arguments)...);
    }
};

/// Reads an argument of the parameter type P from its slot: by const reference, or by value
/// for a scalar (Read).
template <class P, bool SCALAR = std::is_arithmetic<typename std::decay<P>::type>::value>
struct Argument {
    typedef typename std::remove_reference<P>::type Value;
    typedef Value& Read;
    static_assert(std::is_reference<P>::value && std::is_const<Value>::value,
                  "bound functions take scalars by value and other values by const reference");
    static Read read(void* slot) { return *static_cast<Value*>(slot); }
};
template <class P>
struct Argument<P, true> {
    typedef typename std::decay<P>::type Value;
    typedef Value Read;
    static Read read(void* slot) {
        if constexpr (std::is_same<Value, bool>::value) {
            return *static_cast<unsigned char const*>(slot) != 0;  // one byte, whatever it holds
        } else {
            return *static_cast<Value const*>(slot);  // Integer32 and UnsignedInteger32 alike
        }
    }
};

/// Whether the parameter type P, in first place, is an index: a 32-bit integer by value.
template <class P>
constexpr bool isIndex() {
    return std::is_integral<P>::value && !std::is_same<P, bool>::value && sizeof(P) == 4;
}
template <class... A>
struct TakesIndex : std::false_type {};
template <class A0, class... A>
struct TakesIndex<A0, A...> : std::integral_constant<bool, isIndex<A0>()> {};

/// One call of a target of Parameters through an argument list.
template <class Target, bool WITH_RESULT, class Parameters = typename TargetTraits<Target>::Parameters>
struct Invocation;

template <class Target, bool WITH_RESULT, class... A>
struct Invocation<Target, WITH_RESULT, TypeList<A...>> {
    typedef TargetTraits<Target> Traits;
    typedef typename Traits::Object Object;
    typedef typename Traits::Result Result;

    static bool run(void* result, CFunction* function, void* object, FunctionArgumentList const& arguments) {
        if (arguments.size() != sizeof...(A) || object == nullptr) {
            return false;
        }
        Target target;
        std::memcpy(&target, function->mFunction, sizeof(target));
        return call(result, target, *static_cast<Object*>(object), arguments, std::index_sequence_for<A...>());
    }

    // Each argument is read where it is passed (a read has no side effect, so their order does
    // not matter); an index is read once more for its check.
    template <size_t... I>
    static bool call(void* result, Target target, Object& value, FunctionArgumentList const& arguments,
                     std::index_sequence<I...>) {
        if constexpr (TakesIndex<A...>::value) {
            if (!BoundIndex<Object>::check(value, readFirst<A...>(arguments))) {
                return false;
            }
        }
        if constexpr (WITH_RESULT && !std::is_void<Result>::value) {
            decltype(auto) answer = Traits::call(target, value, Argument<A>::read(arguments.getValuePtr(I))...);
            if (result != nullptr) {
                *static_cast<typename std::decay<Result>::type*>(result) = answer;
            }
        } else {
            Traits::call(target, value, Argument<A>::read(arguments.getValuePtr(I))...);
        }
        return true;
    }

    template <class A0, class... Rest>
    static typename Argument<A0>::Read readFirst(FunctionArgumentList const& arguments) {
        return Argument<A0>::read(arguments.getValuePtr(0));
    }
};

/// One call of a free function through an argument list.
template <bool WITH_RESULT, class R, class... A, size_t... I>
void callFree(void* result, R (*target)(A...), FunctionArgumentList const& arguments, std::index_sequence<I...>) {
    if constexpr (WITH_RESULT && !std::is_void<R>::value) {
        decltype(auto) answer = target(Argument<A>::read(arguments.getValuePtr(I))...);
        if (result != nullptr) {
            *static_cast<typename std::decay<R>::type*>(result) = answer;
        }
    } else {
        target(Argument<A>::read(arguments.getValuePtr(I))...);
    }
}

/// Whether `signature` holds the invalid ID: a type that this module has not registered,
/// after getDatatypeID's assertion.
inline bool hasUnregisteredType(Container::Vector<Datatype::DatatypeID> const& signature) {
    for (Datatype::DatatypeID id : signature) {
        if (id == Datatype::DatatypeID()) {
            return true;
        }
    }
    return false;
}

}  // namespace Binding

/// The invokers of a bound target (CFunction::Invoker): when `arguments` holds as many values
/// as the target takes and `object` (in-out, the value of the target's type) is not null,
/// they read the arguments, check an index argument (BoundIndex), call the target on the
/// value and answer true; otherwise they call nothing and answer false. WITH_RESULT assigns
/// the result to `*result` (out: a constructed value of the result type; a string assignment
/// for strings, the bit's value for an element of a Container[Boolean]) unless `result` is
/// null; the no-result form drops it. Neither looks at the list's datatypes: a list made
/// from the signature the function was found with (getFunctionID) fits.
template <class Target, bool WITH_RESULT>
__attribute__((visibility("hidden"))) bool invokeMember(void* result, CFunction* function, void* object,
                                                        FunctionArgumentList const& arguments) {
    return Binding::Invocation<Target, WITH_RESULT>::run(result, function, object, arguments);
}

/// Binds `target` (see above) into `registrar` under `name`, with the full signature of its
/// types (makeFunctionSignature), no classifier and no argument names, and answers its
/// FunctionID: the first declaration of `name` with that full signature, or a new one
/// (FunctionRegistrar::internalRegister). The entry under the ID, if any, is replaced: a
/// second module binding the same name and signature keeps the ID and installs its own code.
/// The registrar keeps a copy of the target (its sizeof bytes) and the two invokers of its
/// shape; there is no object blob, the value arrives with each call.
///
/// Answers the invalid ID, binding nothing, for a null `target` (the registrar's assertion
/// "functionpointer is a zero pointer") or a type of the signature that this module has not
/// registered (getDatatypeID's assertion). Out of memory throws as internalRegister does.
/// Start-up: registers under the registrar's lock, like every registration.
template <class Target>
FunctionID registerFunction(FunctionRegistrar& registrar, BasicString<char> const& name, Target target) {
    typedef Binding::TargetTraits<Target> Traits;
    FunctionRegistrar::Signature signature(registrar.mAllocator);
    Traits::makeSignature(signature);
    if (Binding::hasUnregisteredType(signature)) {
        return FunctionID();
    }
    CFunction::Invoker invoker = &invokeMember<Target, false>;
    // A target without result has nothing to assign: one invoker serves both forms.
    CFunction::Invoker resultInvoker =
        std::is_void<typename Traits::Result>::value ? invoker : &invokeMember<Target, true>;
    return registrar.internalRegister(name, invoker, resultInvoker, nullptr, 0, target != nullptr ? &target : nullptr,
                                      static_cast<unsigned int>(sizeof(target)), signature);
}

/// The invokers of a free function `R (*)(A...)`: when `arguments` holds as many values as
/// the function takes, they read them as registerFunction's targets do (scalars by value, a
/// Boolean as one byte, every other type by const reference to its slot), call the function
/// and answer true; otherwise they call nothing and answer false. `object` is ignored.
/// WITH_RESULT assigns the result to `*result` (out: a constructed value of the decayed
/// result type) unless `result` is null; the no-result form drops it.
template <bool WITH_RESULT, class R, class... A>
__attribute__((visibility("hidden"))) bool invokeFree(void* result, CFunction* function, void* /*object*/,
                                                      FunctionArgumentList const& arguments) {
    if (arguments.size() != sizeof...(A)) {
        return false;
    }
    R (*target)(A...);
    std::memcpy(&target, function->mFunction, sizeof(target));
    Binding::callFree<WITH_RESULT>(result, target, arguments, std::index_sequence_for<A...>());
    return true;
}

/// Binds the free function `function` into `registrar` under `name`, as registerFunction
/// binds a member: the full signature of its types (makeFunctionSignature), no classifier,
/// no argument names, the first declaration of `name` with that signature or a new one, an
/// entry under the ID replaced. It is called with any object (ignored), usually null:
///
///     int add(int a, int b) { return a + b; }
///     ...
///     FunctionID id = registerFreeFunction(server->getFunctionRegistrar(), "add", &add);
///
/// The parameters follow registerFunction's rule (scalars by value, other types by const
/// reference); the result is a value of a registered type or void. Answers the invalid ID,
/// binding nothing, for a null `function` ("functionpointer is a zero pointer") or a type
/// that this module has not registered (getDatatypeID's assertion). Out of memory throws
/// as internalRegister does. Registers under the registrar's lock.
template <class R, class... A>
FunctionID registerFreeFunction(FunctionRegistrar& registrar, BasicString<char> const& name, R (*function)(A...)) {
    FunctionRegistrar::Signature signature(registrar.mAllocator);
    makeFunctionSignature<R, A...>(signature);
    if (Binding::hasUnregisteredType(signature)) {
        return FunctionID();
    }
    CFunction::Invoker invoker = &invokeFree<false, R, A...>;
    // A function without result has nothing to assign: one invoker serves both forms.
    CFunction::Invoker resultInvoker = std::is_void<R>::value ? invoker : &invokeFree<true, R, A...>;
    return registrar.internalRegister(name, invoker, resultInvoker, nullptr, 0,
                                      function != nullptr ? &function : nullptr,
                                      static_cast<unsigned int>(sizeof(function)), signature);
}

}  // namespace Function
}  // namespace Reflection
}  // namespace Common
}  // namespace VESK

#endif

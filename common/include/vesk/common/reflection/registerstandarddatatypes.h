#ifndef VESK_COMMON_REFLECTION_REGISTERSTANDARDDATATYPES_H
#define VESK_COMMON_REFLECTION_REGISTERSTANDARDDATATYPES_H

#include <vesk/common/api.h>
#include <vesk/common/container/vector.h>
#include <vesk/common/math/vec2.h>
#include <vesk/common/math/vec3.h>
#include <vesk/common/memory/sharedptr.h>
#include <vesk/common/reflection/datatype/boundfunctions.h>
#include <vesk/common/reflection/datatype/datatypemanager.h>
#include <vesk/common/reflection/function/cfunction.h>
#include <vesk/common/reflection/function/registerfunction.h>
#include <vesk/common/utility/basicstring.h>

#include <cstdint>
#include <type_traits>

namespace VESK {
namespace Common {
namespace Reflection {

// The registration is split in two: veskcommon does the work once for every module
// (registerForModule: names, defaults, parse functions, the datatype objects, the order of
// the bindings), and each module hands it a table of what must be its own: the addresses of
// its pointers for the 42 types, its operator functions, and the bound member functions with
// their invokers. The table is constant data of the module, made by the templates below at
// compile time; no code of the registration itself is compiled into the module.
namespace StandardDatatypes {

static_assert(std::is_signed<char>::value, "Integer08 is char, which must be signed");

/// The number of built-in datatypes.
constexpr unsigned int DATATYPE_COUNT = 42;
/// The longest signature of a bound function: its result and two arguments ("SetElement").
constexpr unsigned int MAX_SIGNATURE = 3;
/// The signature entry of "void", the result of a function without result.
constexpr unsigned char VOID_TYPE = 0xFF;
/// What typeIndex answers for a type that is not built in.
constexpr unsigned char NOT_BUILT_IN = 0xFE;

/// The member functions bound to each kind of datatype, in binding order (the tables of
/// boundfunctions.h); a module's ModuleFunction lists follow the same order.
constexpr unsigned int VECTOR_FUNCTION_COUNT = 4;
constexpr char const* VECTOR_FUNCTION_NAMES[VECTOR_FUNCTION_COUNT] = {"GetComponent", "SetComponent", "GetLength",
                                                                      "GetDistance"};
constexpr unsigned int STRING_FUNCTION_COUNT = 1;
constexpr char const* STRING_FUNCTION_NAMES[STRING_FUNCTION_COUNT] = {"GetLength"};
constexpr char const* CONTAINER_FUNCTION_NAMES[BoundFunctions::CONTAINER_FUNCTION_COUNT] = {
    "Clear", "PushBack", "Size", "GetElement", "SetElement", "RemoveElement"};

template <class... T>
struct TypeList {};

// The 42 value types in ID order: the elements, then their containers.
#define VESK_STANDARD_ELEMENT_ENTRY(E) E,
#define VESK_STANDARD_CONTAINER_ENTRY(E) Container::Vector<E>,
template <class... Last>
struct StandardTypesEnding {
    typedef TypeList<VESK_DATATYPE_SERIALIZER_ELEMENTS(VESK_STANDARD_ELEMENT_ENTRY)
                         VESK_DATATYPE_SERIALIZER_ELEMENTS(VESK_STANDARD_CONTAINER_ENTRY) Last...>
        Types;
};
#undef VESK_STANDARD_CONTAINER_ENTRY
#undef VESK_STANDARD_ELEMENT_ENTRY
typedef StandardTypesEnding<>::Types StandardTypes;

template <class T, class... Types>
constexpr unsigned char indexIn(TypeList<Types...>) {
    bool const matches[] = {std::is_same<T, Types>::value...};
    for (unsigned int i = 0; i < sizeof...(Types); ++i) {
        if (matches[i]) {
            return static_cast<unsigned char>(i);
        }
    }
    return NOT_BUILT_IN;
}

/// The place of T (references and const dropped) among the 42 types, its ID in a fresh
/// manager; VOID_TYPE for void, NOT_BUILT_IN for any other type.
template <class T>
constexpr unsigned char typeIndex() {
    typedef typename std::decay<T>::type Type;
    if constexpr (std::is_void<Type>::value) {
        return VOID_TYPE;
    } else {
        return indexIn<Type>(StandardTypes());
    }
}

/// One member function as a module binds it: the bytes of its target (a member-function or
/// function pointer of the module), the module's two invokers (registerfunction.h) and the
/// full signature as type indexes (typeIndex), which veskcommon turns into this module's
/// DatatypeIDs when it binds.
struct ModuleFunction {
    void const* target;
    unsigned int targetSize;
    Function::CFunction::Invoker invoker;
    Function::CFunction::Invoker resultInvoker;
    unsigned char signature[MAX_SIGNATURE];
    unsigned int signatureLength;
};

/// What a module binds, in ID order of the types.
struct ModuleTable {
    void const* bindings[DATATYPE_COUNT];             ///< ModuleBinding<T> const* of each type
    ModuleFunction const* functions[DATATYPE_COUNT];  ///< its bound functions in order; null for none
};

/// Registers the 42 built-in datatypes into `manager` for the module described by `module`
/// (in; read during the call only): registerStandardDatatypes's work, compiled once in
/// veskcommon. Call it through registerStandardDatatypes, which hands over the caller's table.
VESKCOMMON_API void registerForModule(SharedPtr<Datatype::DatatypeManager> const& manager, ModuleTable const& module);

/// The module's copy of a bound target, which the registration copies into its entry.
template <auto TARGET>
struct __attribute__((visibility("hidden"))) BoundTarget {
    static constexpr decltype(TARGET) VALUE = TARGET;
};

template <class Target, class R, class... A>
constexpr ModuleFunction describeFunction(void const* target, Function::Binding::TypeList<A...>) {
    static_assert(1 + sizeof...(A) <= MAX_SIGNATURE, "a longer signature than the table holds");
    static_assert(((typeIndex<R>() != NOT_BUILT_IN) && ... && (typeIndex<A>() != NOT_BUILT_IN)),
                  "bound functions take and give built-in types only");
    // One invoker serves both forms: called without a place for the result, the with-result
    // invoker drops it, as the no-result form does; a function without result has none.
    Function::CFunction::Invoker invoker = &Function::invokeMember<Target, !std::is_void<R>::value>;
    return ModuleFunction{target, sizeof(Target), invoker, invoker, {typeIndex<R>(), typeIndex<A>()...},
                          1 + sizeof...(A)};
}

/// The entry of the member function (or adaptor) TARGET, as registerFunction would bind it.
template <auto TARGET>
constexpr ModuleFunction moduleFunction() {
    typedef decltype(TARGET) Target;
    typedef Function::Binding::TargetTraits<Target> Traits;
    return describeFunction<Target, typename Traits::Result>(&BoundTarget<TARGET>::VALUE,
                                                             typename Traits::Parameters());
}

/// The bound functions of T in this module: none for the basic types.
template <class T>
struct __attribute__((visibility("hidden"))) ModuleFunctions {
    static constexpr ModuleFunction const* LIST = nullptr;
};
template <class V>
struct __attribute__((visibility("hidden"))) VectorModuleFunctions {
    static constexpr ModuleFunction ENTRIES[VECTOR_FUNCTION_COUNT] = {
        moduleFunction<&V::getComponent>(), moduleFunction<&V::setComponent>(), moduleFunction<&V::getLength>(),
        moduleFunction<&V::getDistance>()};
    static constexpr ModuleFunction const* LIST = ENTRIES;
};
template <class C>
struct ModuleFunctions<Math::Vec2<C>> : VectorModuleFunctions<Math::Vec2<C>> {};
template <class C>
struct ModuleFunctions<Math::Vec3<C>> : VectorModuleFunctions<Math::Vec3<C>> {};
template <>
struct __attribute__((visibility("hidden"))) ModuleFunctions<BasicString<char>> {
    static constexpr ModuleFunction ENTRIES[STRING_FUNCTION_COUNT] = {
        moduleFunction<&BasicString<char>::getLength>()};
    static constexpr ModuleFunction const* LIST = ENTRIES;
};
template <>
struct __attribute__((visibility("hidden"))) ModuleFunctions<BasicString<wchar_t>> {
    static constexpr ModuleFunction ENTRIES[STRING_FUNCTION_COUNT] = {
        moduleFunction<&BoundFunctions::getWideLength>()};
    static constexpr ModuleFunction const* LIST = ENTRIES;
};
template <class E>
struct __attribute__((visibility("hidden"))) ModuleFunctions<Container::Vector<E>> {
    typedef BoundFunctions::ContainerFunctions<E> F;
    static constexpr ModuleFunction ENTRIES[BoundFunctions::CONTAINER_FUNCTION_COUNT] = {
        moduleFunction<&F::clear>(),      moduleFunction<&F::pushBack>(),   moduleFunction<&F::size>(),
        moduleFunction<&F::getElement>(), moduleFunction<&F::setElement>(), moduleFunction<&F::removeElement>()};
    static constexpr ModuleFunction const* LIST = ENTRIES;
};

/// The calling module's binding of T.
template <class T>
struct __attribute__((visibility("hidden"))) ThisModuleBinding {
    static constexpr Datatype::ModuleBinding<T> VALUE = Datatype::ModuleBinding<T>::thisModule();
};

template <class... T>
constexpr ModuleTable makeModuleTable(TypeList<T...>) {
    static_assert(sizeof...(T) == DATATYPE_COUNT, "one entry per built-in datatype");
    return ModuleTable{{&ThisModuleBinding<T>::VALUE...}, {ModuleFunctions<T>::LIST...}};
}

/// The calling module's table: constant data, one copy per module (hidden).
struct __attribute__((visibility("hidden"))) ThisModule {
    static constexpr ModuleTable TABLE = makeModuleTable(StandardTypes());
};

}  // namespace StandardDatatypes

/// Registers the 42 built-in datatypes into `manager` for the calling module, in ID order:
/// a fresh manager numbers them 0 to 41 (one that holds k other datatypes k to k + 41); in a
/// manager that another module filled, every type is bound to the existing object. Binds the
/// member functions of the vectors, strings and containers (boundfunctions.h) into each
/// datatype's registrar: the vector and string functions right after their datatype, the
/// container functions after the last container, one function over all 21 at a time. In a
/// manager that another module filled every binding keeps its FunctionID and installs this
/// module's code.
///
/// | IDs    | datatypes                                   | value types                              |
/// |--------|---------------------------------------------|------------------------------------------|
/// | 0      | "Boolean"                                   | bool                                     |
/// | 1-4    | "Integer08", "Integer16", ... "Integer64"   | char, short, int, int64_t                |
/// | 5-8    | "UnsignedInteger08" ... "UnsignedInteger64" | unsigned char/short/int, uint64_t        |
/// | 9, 10  | "Float", "Double"                           | float, double                            |
/// | 11-14  | "Vec2f", "Vec2d", "Vec2i32", "Vec2u32"      | Math::Vec2 of float, double, int, uint   |
/// | 15-18  | "Vec3f", "Vec3d", "Vec3i32", "Vec3u32"      | Math::Vec3 of the same                   |
/// | 19, 20 | "String", "WString"                         | BasicString<char>, BasicString<wchar_t>  |
/// | 21-41  | "Container[Boolean]" ... "Container[WString]" | Container::Vector of the types 0-20    |
///
/// Defaults: zero, false and empty; vectors of float -FLT_MAX, of double -DBL_MAX, of int
/// INT_MIN, of unsigned int 0, each with fourth Vec3 component 0; empty containers on the
/// allocator of ReflectionInterface's stored manager (of `manager` when none is stored).
/// Parse functions: the stringTo... functions (Container[WString] has none).
///
/// Inline, so that it binds the caller's own module pointers and code: it hands the caller's
/// table (StandardDatatypes::ThisModule: the addresses of its pointers, its operator
/// functions, its bound functions and their invokers) to veskcommon, which does the rest.
/// ReflectionInterface::init runs veskcommon's copy; every other module that asks
/// GET_DATATYPE_ID (veskcontrol, a host) calls it once after ReflectionInterface::init, with
/// the stored manager. It returns at once, reporting nothing, when the module already holds
/// the Boolean datatype. The registration's own reports are DatatypeManager::registerDatatype's;
/// a datatype object that cannot be allocated ends the run there. An empty `manager` raises
/// "!manager.isNull()" with "registerStandardDatatypes needs a datatype manager".
///
/// Start-up only, on the thread that starts the reflection layer.
inline void registerStandardDatatypes(SharedPtr<Datatype::DatatypeManager> const& manager) {
    StandardDatatypes::registerForModule(manager, StandardDatatypes::ThisModule::TABLE);
}

}  // namespace Reflection
}  // namespace Common
}  // namespace VESK

#endif

#ifndef VESK_COMMON_REFLECTION_DATATYPE_NFDATATYPE_H
#define VESK_COMMON_REFLECTION_DATATYPE_NFDATATYPE_H

#include <vesk/common/container/vector.h>
#include <vesk/common/debug/assert.h>
#include <vesk/common/math/vec2.h>
#include <vesk/common/math/vec3.h>
#include <vesk/common/memory/allocator.h>
#include <vesk/common/memory/sharedptr.h>
#include <vesk/common/reflection/datatype/datatype.h>
#include <vesk/common/reflection/datatype/datatypeid.h>
#include <vesk/common/utility/basicstring.h>

namespace VESK {
namespace Common {
namespace Reflection {
namespace Datatype {

/// Which operators the values of a non-basic type T have: Vec2 and Vec3 add, subtract and
/// compare for equality, the strings concatenate and compare, the containers compare; no
/// type multiplies, divides or orders. Other types have none.
template <class T>
struct NFOperatorSet {
    static constexpr bool ADDITION = false;
    static constexpr bool SUBSTRACTION = false;
    static constexpr bool EQUALITY = false;  ///< equal and unequal
};
template <class C>
struct NFOperatorSet<Math::Vec2<C>> {
    static constexpr bool ADDITION = true;
    static constexpr bool SUBSTRACTION = true;
    static constexpr bool EQUALITY = true;
};
template <class C>
struct NFOperatorSet<Math::Vec3<C>> {
    static constexpr bool ADDITION = true;
    static constexpr bool SUBSTRACTION = true;
    static constexpr bool EQUALITY = true;
};
template <class C>
struct NFOperatorSet<BasicString<C>> {
    static constexpr bool ADDITION = true;
    static constexpr bool SUBSTRACTION = false;
    static constexpr bool EQUALITY = true;
};
template <class E>
struct NFOperatorSet<Container::Vector<E>> {
    static constexpr bool ADDITION = false;
    static constexpr bool SUBSTRACTION = false;
    static constexpr bool EQUALITY = true;
};

/// The operator functions an NFDatatype points at: plain functions of each module, so that
/// no member function of a standard-library type has its address taken.
namespace NFOperators {
template <class T>
T add(T const& lhs, T const& rhs) {
    return lhs + rhs;
}
template <class T>
T substract(T const& lhs, T const& rhs) {
    return lhs - rhs;
}
template <class T>
bool equal(T const& lhs, T const& rhs) {
    return lhs == rhs;
}
template <class T>
bool unequal(T const& lhs, T const& rhs) {
    return !(lhs == rhs);
}
}  // namespace NFOperators

/// The operator functions one module installs into the datatype object of T: its own
/// NFOperators for the operators NFOperatorSet<T> names, null for the others.
template <class T>
struct NFOperatorFunctions {
    typedef T (*ArithmeticFunction)(T const& lhs, T const& rhs);
    typedef bool (*ComparisonFunction)(T const& lhs, T const& rhs);

    ArithmeticFunction add;
    ArithmeticFunction substract;
    ComparisonFunction equal;
    ComparisonFunction unequal;

    /// The calling module's functions (compiled into each module, hidden, so that each module
    /// names its own code).
    __attribute__((visibility("hidden"))) static constexpr NFOperatorFunctions thisModule() {
        NFOperatorFunctions functions{nullptr, nullptr, nullptr, nullptr};
        if constexpr (NFOperatorSet<T>::ADDITION) {
            functions.add = &NFOperators::add<T>;
        }
        if constexpr (NFOperatorSet<T>::SUBSTRACTION) {
            functions.substract = &NFOperators::substract<T>;
        }
        if constexpr (NFOperatorSet<T>::EQUALITY) {
            functions.equal = &NFOperators::equal<T>;
            functions.unequal = &NFOperators::unequal<T>;
        }
        return functions;
    }
};

/// The datatype object of a non-basic value type (the vectors, strings and containers):
/// Datatype<T> with the type's operators. Vec2 and Vec3 have addition and substraction
/// (integer components wrap at 32 bits, a Vec3 result has fourth component 0) and
/// equal/unequal (x, y and z; a NaN component makes values unequal); the strings
/// addition (concatenation) and equal/unequal; the containers equal/unequal (same size,
/// every element equal). The has-operations tell which exist; a call-operation applies
/// the operator to the value at `lhs` with the value at `rhs`:
///
///     if (datatype->hasAddition()) {
///         datatype->callAddition(sum, a, b);   // sum: a constructed value of the type
///     }
///
/// An arithmetic operation assigns the result into the constructed value at `result`; a
/// comparison writes one bool at `result`. A call-operation the type lacks raises (no
/// condition) "<operation> is not supported by datatype: <name>" ("callMultiplication is not
/// supported by datatype: Vec3f") and writes nothing; null pointers are ignored.
///
/// Made and bound as Datatype<T> (createInstance, attachInstance); each module that binds
/// installs its own operator functions (NFOperatorFunctions<T>::thisModule, handed over by
/// DatatypeManager::registerDatatype), which compute the same.
template <class T>
class NFDatatype : public Datatype<T> {
    typedef Datatype<T> Base;

public:
    typedef typename Base::ParseFunction ParseFunction;
    /// An arithmetic operator: lhs op rhs.
    typedef typename NFOperatorFunctions<T>::ArithmeticFunction ArithmeticFunction;
    /// A comparison: lhs op rhs.
    typedef typename NFOperatorFunctions<T>::ComparisonFunction ComparisonFunction;

    /// As Datatype<T>::createInstance, and installs the creating module's `operators`.
    static NFDatatype* createInstance(BasicString<char> const& name, DatatypeID id, T const& defaultValue,
                                      ParseFunction parseFunction, NFOperatorFunctions<T> const& operators,
                                      SharedPtr<Memory::Allocator> const& allocator) {
        NFDatatype* made = new (allocator) NFDatatype(defaultValue);
        if (made != nullptr) {
            made->identify(name, id, parseFunction);
            made->installOperators(operators);
        }
        return made;
    }
    /// As Datatype<T>::attachInstance, and installs the attaching module's functions for the
    /// operators T has (the null ones of `operators` leave theirs as they are).
    static NFDatatype* attachInstance(TypedDatatype<T>* existing, ParseFunction parseFunction,
                                      NFOperatorFunctions<T> const& operators) {
        NFDatatype* datatype = static_cast<NFDatatype*>(existing);
        if (datatype != nullptr) {
            datatype->attach(parseFunction);
            datatype->installOperators(operators);
        }
        return datatype;
    }

    bool hasAddition() override { return mAdditionFunction != nullptr; }
    bool hasSubstraction() override { return mSubstractionFunction != nullptr; }
    bool hasMultiplication() override { return mMultiplicationFunction != nullptr; }
    bool hasDivision() override { return mDivisionFunction != nullptr; }
    bool hasEqual() override { return mEqualFunction != nullptr; }
    bool hasUnequal() override { return mUnequalFunction != nullptr; }
    bool hasGreater() override { return mGreaterFunction != nullptr; }
    bool hasGreaterEqual() override { return mGreaterEqualFunction != nullptr; }
    bool hasSmaller() override { return mSmallerFunction != nullptr; }
    bool hasSmallerEqual() override { return mSmallerEqualFunction != nullptr; }

    void callAddition(void* result, void const* lhs, void const* rhs) override {
        callArithmetic(mAdditionFunction, "callAddition", result, lhs, rhs);
    }
    void callSubstraction(void* result, void const* lhs, void const* rhs) override {
        callArithmetic(mSubstractionFunction, "callSubstraction", result, lhs, rhs);
    }
    void callMultiplication(void* result, void const* lhs, void const* rhs) override {
        callArithmetic(mMultiplicationFunction, "callMultiplication", result, lhs, rhs);
    }
    void callDivision(void* result, void const* lhs, void const* rhs) override {
        callArithmetic(mDivisionFunction, "callDivision", result, lhs, rhs);
    }
    void callEqual(void* result, void const* lhs, void const* rhs) override {
        callComparison(mEqualFunction, "callEqual", result, lhs, rhs);
    }
    void callUnequal(void* result, void const* lhs, void const* rhs) override {
        callComparison(mUnequalFunction, "callUnequal", result, lhs, rhs);
    }
    void callGreater(void* result, void const* lhs, void const* rhs) override {
        callComparison(mGreaterFunction, "callGreater", result, lhs, rhs);
    }
    void callGreaterEqual(void* result, void const* lhs, void const* rhs) override {
        callComparison(mGreaterEqualFunction, "callGreaterEqual", result, lhs, rhs);
    }
    void callSmaller(void* result, void const* lhs, void const* rhs) override {
        callComparison(mSmallerFunction, "callSmaller", result, lhs, rhs);
    }
    void callSmallerEqual(void* result, void const* lhs, void const* rhs) override {
        callComparison(mSmallerEqualFunction, "callSmallerEqual", result, lhs, rhs);
    }

    /// False: T is not one of the basic types.
    bool isBasicDatatype() override { return false; }

protected:
    /// After the base: no operator.
    explicit NFDatatype(T const& defaultValue)
        : Base(defaultValue),
          mAdditionFunction(nullptr),
          mSubstractionFunction(nullptr),
          mMultiplicationFunction(nullptr),
          mDivisionFunction(nullptr),
          mEqualFunction(nullptr),
          mUnequalFunction(nullptr),
          mGreaterFunction(nullptr),
          mGreaterEqualFunction(nullptr),
          mSmallerFunction(nullptr),
          mSmallerEqualFunction(nullptr) {}

private:
    /// Points the operators T has at a module's functions.
    void installOperators(NFOperatorFunctions<T> const& operators) {
        if (operators.add != nullptr) {
            mAdditionFunction = operators.add;
        }
        if (operators.substract != nullptr) {
            mSubstractionFunction = operators.substract;
        }
        if (operators.equal != nullptr) {
            mEqualFunction = operators.equal;
        }
        if (operators.unequal != nullptr) {
            mUnequalFunction = operators.unequal;
        }
    }

    void callArithmetic(ArithmeticFunction function, char const* operation, void* result, void const* lhs,
                        void const* rhs) {
        if (function == nullptr) {
            VESK_ASSERT_ALWAYS(operation << " is not supported by datatype: " << this->mName);
            return;
        }
        if (result != nullptr && lhs != nullptr && rhs != nullptr) {
            *static_cast<T*>(result) = function(*static_cast<T const*>(lhs), *static_cast<T const*>(rhs));
        }
    }
    void callComparison(ComparisonFunction function, char const* operation, void* result, void const* lhs,
                        void const* rhs) {
        if (function == nullptr) {
            VESK_ASSERT_ALWAYS(operation << " is not supported by datatype: " << this->mName);
            return;
        }
        if (result != nullptr && lhs != nullptr && rhs != nullptr) {
            *static_cast<bool*>(result) = function(*static_cast<T const*>(lhs), *static_cast<T const*>(rhs));
        }
    }

    ArithmeticFunction mAdditionFunction;
    ArithmeticFunction mSubstractionFunction;
    ArithmeticFunction mMultiplicationFunction;
    ArithmeticFunction mDivisionFunction;
    ComparisonFunction mEqualFunction;
    ComparisonFunction mUnequalFunction;
    ComparisonFunction mGreaterFunction;
    ComparisonFunction mGreaterEqualFunction;
    ComparisonFunction mSmallerFunction;
    ComparisonFunction mSmallerEqualFunction;
};

}  // namespace Datatype
}  // namespace Reflection
}  // namespace Common
}  // namespace VESK

#endif

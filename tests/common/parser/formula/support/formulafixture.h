#ifndef VESK_TESTS_COMMON_PARSER_FORMULA_SUPPORT_FORMULAFIXTURE_H
#define VESK_TESTS_COMMON_PARSER_FORMULA_SUPPORT_FORMULAFIXTURE_H

// The base of the formula tests: the reflection layer started (the nodes report DatatypeIDs),
// nodes made from a counting allocator that must be empty again when the test ends, and a
// TestVariableAccessor to evaluate against.

#include "common/reflection/support/testreflectionlayer.h"
#include "support/countingallocator.h"
#include "support/formulatestnodes.h"

#include <vesk/common/memory/allocator.h>
#include <vesk/common/memory/sharedptr.h>
#include <vesk/common/parser/formula/atomicmathvalue.h>
#include <vesk/common/parser/formula/mathvalue.h>
#include <vesk/common/parser/formula/typedmathvalue.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace VeskTest {

typedef std::unique_ptr<VESK::Common::Parser::Formula::MathValue> Tree;

/// A value as the tests compare it: "true"/"false", decimal integers, floats with "%.9g"
/// ("inf", "-inf", "nan").
inline std::string text(bool value) {
    return value ? "true" : "false";
}
inline std::string text(float value) {
    char digits[32];
    std::snprintf(digits, sizeof(digits), "%.9g", static_cast<double>(value));
    return std::isnan(value) ? "nan" : digits;
}
template <class T>
std::string text(T value) {
    return std::to_string(value);
}

struct FormulaFixture : ::testing::Test {
    typedef VESK::Common::Parser::Formula::MathValue MathValue;

    FormulaFixture() : counting(new CountingAllocator()), allocator(counting) {}
    ~FormulaFixture() override { EXPECT_EQ(0u, counting->liveBlocks()) << "formula nodes left undeleted"; }

    template <class T>
    VESK::Common::Parser::Formula::AtomicMathValue<T>* constant(T const& value) {
        return new (allocator) VESK::Common::Parser::Formula::AtomicMathValue<T>(value);
    }
    template <class T>
    TestVariableMathValue<T>* variable(unsigned int id) {
        return TestVariableMathValue<T>::make(allocator, id);
    }
    template <class Node, class Left, class Right>
    Node* make(Left* left, Right* right) {
        return new (allocator) Node(left, right);
    }
    /// The value of `node`, a TypedMathValue<T>, evaluated against `variables`.
    template <class T>
    T evaluate(MathValue* node) {
        T result = T();
        static_cast<VESK::Common::Parser::Formula::TypedMathValue<T>*>(node)->getTypedValue(result, &variables);
        return result;
    }

    struct EqualityCase {
        char const* name;
        MathValue* left;  ///< taken over, as `right`
        MathValue* right;
        bool expected;
    };
    /// Expects isEqual to give `expected` for each pair, asked both ways; deletes the nodes.
    void expectEquality(std::vector<EqualityCase> const& cases) {
        for (EqualityCase const& c : cases) {
            SCOPED_TRACE(c.name);
            Tree left(c.left);
            Tree right(c.right);
            EXPECT_EQ(c.expected, left->isEqual(right.get()));
            EXPECT_EQ(c.expected, right->isEqual(left.get()));
        }
    }

    TestReflectionLayer layer;
    CountingAllocator* counting;
    VESK::Common::SharedPtr<VESK::Common::Memory::Allocator> allocator;
    TestVariableAccessor variables;
};

}  // namespace VeskTest

#endif

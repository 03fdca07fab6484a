#ifndef VESK_TESTS_COMMON_PARSER_FORMULA_SUPPORT_UNTYPEDFIXTURE_H
#define VESK_TESTS_COMMON_PARSER_FORMULA_SUPPORT_UNTYPEDFIXTURE_H

// The base of the tests of untyped formula nodes: constants of any built-in datatype made
// from a C++ value in the counting allocator, untyped variables, and nodes over a named
// datatype.
//
//     Tree sum(node<UntypedAdditionMathValue>("String", string("ab"), variable("String", 0)));

#include "common/parser/formula/support/formulafixture.h"

#include <vesk/common/parser/formula/untypedatomicmathvalue.h>
#include <vesk/common/reflection/datatype/datatypebase.h>
#include <vesk/common/utility/basicstring.h>

#include <string>

namespace VeskTest {

struct UntypedFixture : FormulaFixture {
    typedef VESK::Common::Parser::Formula::UntypedAtomicMathValue UntypedAtomicMathValue;
    typedef VESK::Common::Reflection::Datatype::DatatypeBase DatatypeBase;
    typedef VESK::Common::BasicString<char> String;

    DatatypeBase* datatype(char const* name) { return layer.manager->getDatatype(layer.id(name)); }

    /// A constant of datatype `name` holding a copy of `value` (of that datatype's C++ type).
    template <class T>
    UntypedAtomicMathValue* untyped(char const* name, T const& value) {
        return new (allocator) UntypedAtomicMathValue(datatype(name)->cloneValue(&value, allocator), layer.id(name));
    }
    UntypedAtomicMathValue* string(char const* value) { return untyped("String", String(value)); }

    /// Variable `id` of `variables` as a value of datatype `name`.
    TestUntypedVariableMathValue* variable(char const* name, unsigned int id) {
        return new (allocator) TestUntypedVariableMathValue(id, layer.id(name));
    }

    template <class Node>
    Node* node(char const* name, MathValue* left, MathValue* right) {
        return new (allocator) Node(layer.id(name), left, right);
    }

    /// The String `node` yields.
    std::string evaluateString(MathValue* node) {
        String result;
        node->getValue(&result, &variables);
        return result.getCString();
    }
    static std::string stringOf(void const* value) { return static_cast<String const*>(value)->getCString(); }
};

}  // namespace VeskTest

#endif

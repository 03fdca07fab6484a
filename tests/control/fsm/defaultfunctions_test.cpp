/*
 * Calls the built-in conversion and constructor functions of an FSM by name and argument types and
 * checks what they return. The fixture loads a small set with one FSM and keeps that FSM's
 * registrar, and its call template goes from signature to function ID to argument list to result.
 * The tests then cover the order of the declarations, the numeric edge cases, the text and vector
 * forms, and a call whose argument list has the wrong length.
 */
#include "control/support/loadedsets.h"
#include "fsm/defaultfunctions.h"
#include "fsm/fsm.h"
#include "support/testsupport.h"

#include <vesk/common/interface.h>
#include <vesk/common/reflection/function/functionargumentlist.h>
#include <vesk/control/memory/variabletypes.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

using namespace VESK::Control;
using VESK::Common::BasicString;
using VESK::Common::GetIDWrapperValue;
using VESK::Common::SharedPtr;
using VESK::Common::Math::Vec2;
using VESK::Common::Math::Vec3;
using VESK::Common::Reflection::Datatype::DatatypeID;
using VESK::Common::Reflection::Function::FunctionArgumentList;
using VESK::Common::Reflection::Function::FunctionDeclarationManager;
using VESK::Common::Reflection::Function::FunctionID;

namespace {

typedef BasicString<char> String;

// The registrar of the one FSM of a set without declarations of its own, whose functions are
// called by name and argument types as a formula calls them.
struct DefaultFunctionsTest : VeskTest::LoadedSets {
    // The base class has to be set up first, because loadText and manager are used right after it.
    // The registrar is a plain pointer into the loaded FSM, so it is good only while the manager
    // keeps that set.
    void SetUp() override {
        LoadedSets::SetUp();
        allocator = VESK::Common::Interface::getGlobalAllocator();
        FSMSetID const set = loadText("<fsmset name=\"s\" version=\"1\"><functions/><fsm name=\"A\"><states>"
                                      "<state name=\"S\"/></states><startstate>S</startstate><events/>"
                                      "<transitions/></fsm></fsmset>");
        declarations = manager->getFunctionDeclarations(set);
        registrar = &manager->getFSM(manager->getFSMID(set, "A"))->mFunctionRegistrar;
    }
    // The shared pointers are let go before the base class tears down, so the fixture holds no
    // allocator or declarations while that runs.
    void TearDown() override {
        declarations.reset();
        allocator.reset();
        LoadedSets::TearDown();
    }

    // R has to be named by the caller, while the argument types are deduced and form the
    // signature. A literal's type therefore picks the overload: 2.9f looks up ToInt for float, and
    // -5 looks up ToInt64 for int.
    template <class R, class... A>
    R call(char const* name, A const&... arguments) {
        FunctionDeclarationManager::Signature signature(allocator);
        // Only the arguments go into this signature. The full signatures read from the
        // declarations hold the result type in front of them.
        signature.assign({variableDatatypeIDOf<A>()...});
        FunctionID const id = registrar->getFunctionID(name, signature);
        // ASSERT_NE cannot be used in a function that returns a value, so a failed lookup is
        // reported with the name and the call still goes on.
        EXPECT_NE(FunctionID(), id) << name;
        FunctionArgumentList list(signature, allocator);
        // The comma fold runs from left to right, so the first argument gets index 0 and the
        // positions match the signature.
        unsigned int index = 0;
        (list.setValue(&arguments, index++), ...);
        // For the number types and bool, R() is zero, so the result has a defined value before the
        // call writes to it.
        R result = R();
        registrar->callFunction(&result, id, nullptr, list);
        return result;
    }

    SharedPtr<VESK::Common::Memory::Allocator> allocator;
    SharedPtr<FunctionDeclarationManager> declarations;
    FSMFunctionRegistrar* registrar = nullptr;
};

std::string text(String const& s) {
    return s.getCString();
}

}  // namespace

TEST_F(DefaultFunctionsTest, DeclarationsComeInTheSetsOrderThenTheRegistrationOrder) {
    std::string names;
    // Eighteen declarations, no more.
    for (auto it = declarations->getFunctionIterator(); !it.reachedEnd(); ++it) {
        EXPECT_GT(DefaultFunctions::COUNT, GetIDWrapperValue(it.getFunctionID()));
    }
    // Walking the IDs by number pins down which function each ID stands for. The number after the
    // slash counts the result type too, so Vec2f/3 is one result and two floats.
    for (uint32_t id = 0; id < DefaultFunctions::COUNT; ++id) {
        FunctionDeclarationManager::Signature signature(allocator);
        declarations->getFullSignature(signature, FunctionID(id));
        names += text(declarations->getFunctionName(FunctionID(id))) + "/" + std::to_string(signature.size()) + " ";
    }
    // The first ten entries, up to ToBool, are the set-wide ones. The eight after them begin with
    // ID 10, the ToInt that takes an int64_t.
    EXPECT_EQ("ToInt/2 ToInt/2 ToFloat/2 ToFloat/2 ToString/2 ToString/2 ToString/2 ToString/2 ToString/2 ToBool/2 "
              "ToInt/2 ToInt64/2 ToInt64/2 ToInt64/2 ToFloat/2 ToString/2 Vec2f/3 Vec3f/4 ",
              names);
    FunctionDeclarationManager::Signature signature(allocator);
    // The signature is still empty here, without even a result type, so the name alone must not
    // find one of the ToInt overloads.
    EXPECT_EQ(FunctionID(), declarations->getFunctionIDWithFullSignature("ToInt", signature));

    // A set without FSMs holds only the ten it declares in advance.
    FSMSetID const empty = loadText("<fsmset name=\"t\" version=\"1\"><functions/></fsmset>");
    uint32_t count = 0;
    for (auto it = manager->getFunctionIterator(empty); !it.reachedEnd(); ++it) {
        ++count;
    }
    EXPECT_EQ(DefaultFunctions::SET_WIDE_COUNT, count);
    declarations->getFullSignature(signature, FunctionID(10));
    EXPECT_EQ(variableDatatypeIDOf<int>(), signature[0]);
    EXPECT_EQ(variableDatatypeIDOf<int64_t>(), signature[1]);
}

TEST_F(DefaultFunctionsTest, NumbersConvertWithTheirEdgeCases) {
    float const nan = std::numeric_limits<float>::quiet_NaN();
    int const int32Min = std::numeric_limits<int>::min();
    int64_t const int64Min = std::numeric_limits<int64_t>::min();
    // Floats are cut towards zero, so 2.9 gives 2 and -2.9 gives -2. NaN and values beyond the
    // range, such as 3.0e9, give the smallest int. -2147483648.0f gives the same number, but as
    // its exact value.
    EXPECT_EQ(2, call<int>("ToInt", 2.9f));
    EXPECT_EQ(-2, call<int>("ToInt", -2.9f));
    EXPECT_EQ(int32Min, call<int>("ToInt", 3.0e9f));
    EXPECT_EQ(int32Min, call<int>("ToInt", nan));
    EXPECT_EQ(int32Min, call<int>("ToInt", -2147483648.0f));
    // Text is read past leading blanks up to the first character that does not fit, and gives 0
    // without digits. Text out of range stops at the nearest limit, unlike a float, which falls to
    // the minimum on either side.
    EXPECT_EQ(42, call<int>("ToInt", String("  42abc")));
    EXPECT_EQ(0, call<int>("ToInt", String("abc")));
    EXPECT_EQ(std::numeric_limits<int>::max(), call<int>("ToInt", String("99999999999")));
    // Narrowing keeps the low 32 bits: 4294967297 is 2^32 + 1, which leaves 1.
    EXPECT_EQ(1, call<int>("ToInt", (int64_t(1) << 32) + 1));

    EXPECT_EQ(-5, call<int64_t>("ToInt64", -5));
    EXPECT_EQ(-3, call<int64_t>("ToInt64", -3.5f));
    EXPECT_EQ(int64Min, call<int64_t>("ToInt64", 1.0e19f));
    EXPECT_EQ(int64Min, call<int64_t>("ToInt64", nan));
    EXPECT_EQ(int64_t(5000000000), call<int64_t>("ToInt64", String("5000000000")));
    EXPECT_EQ(int64Min, call<int64_t>("ToInt64", String("-99999999999999999999")));

    // 16777217 is 2^24 + 1, the first whole number a float cannot hold, and it rounds to the even
    // neighbour 16777216.
    EXPECT_EQ(16777216.0f, call<float>("ToFloat", 16777217));
    EXPECT_EQ(1.0e18f, call<float>("ToFloat", int64_t(1000000000000000000)));
    EXPECT_EQ(-0.25f, call<float>("ToFloat", String(" -2.5e-1x")));
    EXPECT_EQ(0.0f, call<float>("ToFloat", String("none")));
    // 1e39 lies above the largest float, about 3.4e38, so text overflows to infinity with its sign
    // kept.
    EXPECT_EQ(std::numeric_limits<float>::infinity(), call<float>("ToFloat", String("1e39")));
    EXPECT_EQ(-std::numeric_limits<float>::infinity(), call<float>("ToFloat", String("-1e300")));
}

TEST_F(DefaultFunctionsTest, TextsAndVectorsHaveTheirForms) {
    EXPECT_EQ("-17", text(call<String>("ToString", -17)));
    EXPECT_EQ("-5000000000", text(call<String>("ToString", int64_t(-5000000000))));
    EXPECT_EQ("1.500000", text(call<String>("ToString", 1.5f)));
    EXPECT_EQ("-123456792.000000", text(call<String>("ToString", -123456789.0f)));  // whole, past 15 characters
    EXPECT_EQ("1", text(call<String>("ToString", true)));
    EXPECT_EQ("0", text(call<String>("ToString", false)));
    EXPECT_EQ("(1.000000,2.000000)", text(call<String>("ToString", Vec2<float>(1.0f, 2.0f))));
    EXPECT_EQ("(1.000000,2.000000,3.000000)", text(call<String>("ToString", Vec3<float>(1.0f, 2.0f, 3.0f))));

    for (char const* yes : {"TRUE", "True", "1", "true"}) {
        EXPECT_TRUE(call<bool>("ToBool", String(yes))) << yes;
    }
    // Blanks are not trimmed here, although ToInt and ToFloat skip leading ones. Text outside the
    // accepted forms counts as false.
    for (char const* no : {" true", "yes", "0", "", "true "}) {
        EXPECT_FALSE(call<bool>("ToBool", String(no))) << no;
    }

    Vec2<float> const v2 = call<Vec2<float>>("Vec2f", 1.0f, 2.0f);
    EXPECT_EQ(1.0f, v2.mX);
    EXPECT_EQ(2.0f, v2.mY);
    // The old values 9 and 7 make sure that the assignment replaces all the components, including
    // mW, which Vec3f has no argument for and which must come out as 0.
    Vec3<float> v3(9.0f, 9.0f, 9.0f);
    v3.mW = 7.0f;
    v3 = call<Vec3<float>>("Vec3f", 1.0f, 2.0f, 3.0f);
    EXPECT_EQ(3.0f, v3.mZ);
    EXPECT_EQ(0.0f, v3.mW);
}

TEST_F(DefaultFunctionsTest, AListOfAnotherLengthCallsNothing) {
    FunctionDeclarationManager::Signature floatOnly(allocator);
    floatOnly.assign({variableDatatypeIDOf<float>()});
    FunctionDeclarationManager::Signature twoFloats(allocator);
    twoFloats.assign({variableDatatypeIDOf<float>(), variableDatatypeIDOf<float>()});
    FunctionID const vec2 = registrar->getFunctionID("Vec2f", twoFloats);
    ASSERT_NE(FunctionID(), vec2);
    // The list holds one float while the function found takes two. Both forms of callFunction,
    // with and without a result, must then return without running it, so the vector keeps 5 and 6.
    FunctionArgumentList list(floatOnly, allocator);
    Vec2<float> untouched(5.0f, 6.0f);
    registrar->callFunction(&untouched, vec2, nullptr, list);
    registrar->callFunction(vec2, nullptr, list);
    EXPECT_EQ(5.0f, untouched.mX);
    EXPECT_EQ(6.0f, untouched.mY);
}

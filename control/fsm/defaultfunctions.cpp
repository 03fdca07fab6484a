/*
 * Converts between numbers, text, booleans and float vectors, and makes these conversions known to
 * FSMs and their sets. Several routines share one formula name, such as "ToInt", and differ in
 * their argument type. registerAll hands the routines themselves to a registrar, while
 * declareSetWide only announces names and signatures. Both take the signature from the C++
 * function type, so changing a routine's parameters changes what formulas can call.
 */
#include <vesk/common/library.h>
#include <vesk/common/reflection/datatype/stringconversionfunctions.h>

#include "fsm/defaultfunctions.h"
#include "fsm/fsmfunctionregistrar.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace VESK {
namespace Control {
namespace DefaultFunctions {

using Common::BasicString;
using Common::Math::Vec2;
using Common::Math::Vec3;
using Common::Reflection::Datatype::DatatypeID;
using Common::Reflection::Function::FunctionDeclarationManager;

namespace {

// A number read by one of the datatypes' parse functions, which make the value on an
// allocator; 0 when the allocator has no room.
template <class T>
T parsed(T* (*parse)(BasicString<char> const&, Common::SharedPtr<Common::Memory::Allocator> const&),
         BasicString<char> const& text) {
    Common::SharedPtr<Common::Memory::Allocator> const& allocator = Common::Library::getTempAlloc();
    T* value = parse(text, allocator);
    if (value == nullptr) {
        return T();
    }
    // Copied out before the storage goes back to the allocator it came from. T is a plain number,
    // so no destructor needs to run.
    T const result = *value;
    allocator->free(value);
    return result;
}

template <class T>
BasicString<char> decimal(T value) {
    // The longest 64-bit value, -9223372036854775808, takes 20 characters, so to_chars cannot run
    // out of room and its error code is not read. It writes no terminator, hence the explicit
    // length.
    char digits[24];
    std::to_chars_result const written = std::to_chars(digits, digits + sizeof(digits), value);
    return BasicString<char>(digits, static_cast<unsigned int>(written.ptr - digits));
}

// "%f" of the value widened to double. The largest float has 39 digits before the point.
void appendFixed(BasicString<char>& text, float value) {
    // The longest text is a sign, 39 digits, the point and 6 decimals, 47 characters in all.
    char digits[64];
    std::to_chars_result const written =
        std::to_chars(digits, digits + sizeof(digits), static_cast<double>(value), std::chars_format::fixed, 6);
    text += BasicString<char>(digits, static_cast<unsigned int>(written.ptr - digits));
}

// "(x,y)" or "(x,y,z)" of `count` components.
BasicString<char> componentsText(float const* components, unsigned int count) {
    // The components 1 and -2.5 give "(1.000000,-2.500000)", without a blank after the comma.
    BasicString<char> text("(");
    for (unsigned int i = 0; i < count; ++i) {
        if (i > 0) {
            text += ',';
        }
        appendFixed(text, components[i]);
    }
    text += ')';
    return text;
}

// The integer that truncating `value` gives, or `outside` for NaN and values beyond I's
// range. The bounds are powers of two, which a float holds exactly.
template <class I>
I truncated(float value, I outside) {
    // For int, digits is 31 and the limit 2147483648. The lower bound is included because
    // -2147483648 is an int; the upper one is excluded because 2147483648 is not. The largest
    // float that passes is 2147483520.
    float const limit = std::ldexp(1.0f, std::numeric_limits<I>::digits);
    // Written as a negated range test so that NaN, which fails every comparison, lands here too.
    // Casting NaN to an integer would be undefined.
    if (!(value >= -limit && value < limit)) {
        return outside;
    }
    return static_cast<I>(value);
}

// Only the type of the function pointer is used: R and A are deduced from it and PlainFunction
// turns them into datatype IDs. The pointer is not stored, so a declaration carries no code to
// call.
template <class R, class... A>
void declare(FunctionDeclarationManager& declarations, char const* name, R (*)(A...)) {
    typedef PlainFunction<R, A...> Shape;
    DatatypeID ids[Shape::SIGNATURE_SIZE];
    Shape::fullSignature(ids);
    FunctionDeclarationManager::Signature signature(Common::Library::getTempAlloc());
    signature.assign(ids, ids + Shape::SIGNATURE_SIZE);
    declarations.createFunctionDeclaration(name, signature);
}

}  // namespace

int toIntFromFloat(float value) {
    // INT32_MIN is also the proper result for -2147483648.0f, so a caller cannot tell that input
    // from NaN or an overflow.
    return truncated<int>(value, std::numeric_limits<int>::min());
}

int toIntFromString(BasicString<char> const& text) {
    return parsed(&Common::Reflection::Datatype::stringToInt32, text);
}

int toIntFromInt64(int64_t value) {
    // Going through unsigned types makes the cut a plain modulo 2^32: 4294967297 gives 1,
    // 2147483648 gives -2147483648, and -1 stays -1.
    return static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

int64_t toInt64FromFloat(float value) {
    return truncated<int64_t>(value, std::numeric_limits<int64_t>::min());
}

int64_t toInt64FromString(BasicString<char> const& text) {
    return parsed(&Common::Reflection::Datatype::stringToInt64, text);
}

int64_t toInt64FromInt32(int value) {
    return value;
}

float toFloatFromInt32(int value) {
    // A float holds 24 significant bits, so integers beyond 16777216 may be rounded: 16777217
    // becomes 16777216.
    return static_cast<float>(value);
}

float toFloatFromInt64(int64_t value) {
    return static_cast<float>(value);
}

float toFloatFromString(BasicString<char> const& text) {
    double const value = parsed(&Common::Reflection::Datatype::stringToFloat64, text);
    // Narrowing a double beyond the float range is undefined; it means infinity here.
    float const infinity = std::numeric_limits<float>::infinity();
    if (value > std::numeric_limits<float>::max()) {
        return infinity;
    }
    if (value < -std::numeric_limits<float>::max()) {
        return -infinity;
    }
    // NaN fails both tests above and stays NaN. A value too small for a float, such as 1e-50,
    // becomes 0.
    return static_cast<float>(value);
}

BasicString<char> toStringFromInt32(int value) {
    return decimal(value);
}

BasicString<char> toStringFromInt64(int64_t value) {
    return decimal(value);
}

BasicString<char> toStringFromFloat(float value) {
    BasicString<char> text;
    appendFixed(text, value);
    return text;
}

BasicString<char> toStringFromBool(bool value) {
    // Digits rather than words; toBool reads "1" back as true and "0" as false.
    return BasicString<char>(value ? "1" : "0");
}

BasicString<char> toStringFromVec2f(Vec2<float> const& value) {
    float const components[2] = {value.mX, value.mY};
    return componentsText(components, 2);
}

BasicString<char> toStringFromVec3f(Vec3<float> const& value) {
    float const components[3] = {value.mX, value.mY, value.mZ};
    return componentsText(components, 3);
}

bool toBool(BasicString<char> const& text) {
    return Common::Reflection::Datatype::textToBool(text);
}

Vec2<float> makeVec2f(float x, float y) {
    return Vec2<float>(x, y);
}

Vec3<float> makeVec3f(float x, float y, float z) {
    return Vec3<float>(x, y, z);
}

// A routine added or removed here also changes COUNT in the header.
void registerAll(FSMFunctionRegistrar& registrar) {
    registrar.registerPlain("ToInt", &toIntFromFloat);
    registrar.registerPlain("ToInt", &toIntFromString);
    registrar.registerPlain("ToInt", &toIntFromInt64);
    registrar.registerPlain("ToInt64", &toInt64FromFloat);
    registrar.registerPlain("ToInt64", &toInt64FromString);
    registrar.registerPlain("ToInt64", &toInt64FromInt32);
    registrar.registerPlain("ToFloat", &toFloatFromInt32);
    registrar.registerPlain("ToFloat", &toFloatFromInt64);
    registrar.registerPlain("ToFloat", &toFloatFromString);
    registrar.registerPlain("ToString", &toStringFromInt32);
    registrar.registerPlain("ToString", &toStringFromInt64);
    registrar.registerPlain("ToString", &toStringFromFloat);
    registrar.registerPlain("ToString", &toStringFromBool);
    registrar.registerPlain("ToString", &toStringFromVec2f);
    registrar.registerPlain("ToString", &toStringFromVec3f);
    registrar.registerPlain("ToBool", &toBool);
    registrar.registerPlain("Vec2f", &makeVec2f);
    registrar.registerPlain("Vec3f", &makeVec3f);
}

// Leaves out the eight routines that involve Integer64 or build a vector; those are declared when
// an FSM's registerAll finds them missing. The number of calls here must match SET_WIDE_COUNT.
void declareSetWide(FunctionDeclarationManager& declarations) {
    declare(declarations, "ToInt", &toIntFromFloat);
    declare(declarations, "ToInt", &toIntFromString);
    declare(declarations, "ToFloat", &toFloatFromInt32);
    declare(declarations, "ToFloat", &toFloatFromString);
    declare(declarations, "ToString", &toStringFromInt32);
    declare(declarations, "ToString", &toStringFromFloat);
    declare(declarations, "ToString", &toStringFromBool);
    declare(declarations, "ToString", &toStringFromVec2f);
    declare(declarations, "ToString", &toStringFromVec3f);
    declare(declarations, "ToBool", &toBool);
}

}  // namespace DefaultFunctions
}  // namespace Control
}  // namespace VESK

#ifndef VESK_CONTROL_FSM_DEFAULTFUNCTIONS_H
#define VESK_CONTROL_FSM_DEFAULTFUNCTIONS_H

#include <vesk/common/math/vec2.h>
#include <vesk/common/math/vec3.h>
#include <vesk/common/reflection/function/functiondeclarationmanager.h>
#include <vesk/common/utility/basicstring.h>

#include <cstdint>

namespace VESK {
namespace Control {

class FSMFunctionRegistrar;

/// The conversion functions every FSM carries, so that its formulas and commands convert
/// between the scalar datatypes and make float vectors without the host registering
/// anything. Plain routines without state: any thread may call them.
namespace DefaultFunctions {

/// The number of functions every FSM registers, and of those every set declares in advance.
constexpr unsigned int COUNT = 18;
constexpr unsigned int SET_WIDE_COUNT = 10;

/// Registers the 18 functions in `registrar`, in their fixed order ("ToInt" (Float),
/// (String), (Integer64), "ToInt64" (Float), (String), (Integer32), "ToFloat" (Integer32),
/// (Integer64), (String), "ToString" (Integer32), (Integer64), (Float), (Boolean), (Vec2f),
/// (Vec3f), "ToBool", "Vec2f", "Vec3f"). Declarations missing from the registrar's manager
/// are made in that order.
void registerAll(FSMFunctionRegistrar& registrar);
/// Declares the ten that every set knows before its own functions, in the set's order:
/// "ToInt" (Float), (String), "ToFloat" (Integer32), (String), "ToString" (Integer32),
/// (Float), (Boolean), (Vec2f), (Vec3f), "ToBool".
void declareSetWide(Common::Reflection::Function::FunctionDeclarationManager& declarations);

/// Truncation toward zero; NaN and values outside the 32-bit range give INT32_MIN.
int toIntFromFloat(float value);
/// Blanks, a sign and decimal digits up to the first other character, saturating at the
/// 32-bit limits; 0 without digits.
int toIntFromString(Common::BasicString<char> const& text);
/// The low 32 bits.
int toIntFromInt64(int64_t value);
/// Truncation toward zero; NaN and values outside the 64-bit range give INT64_MIN.
int64_t toInt64FromFloat(float value);
/// As toIntFromString, saturating at the 64-bit limits.
int64_t toInt64FromString(Common::BasicString<char> const& text);
int64_t toInt64FromInt32(int value);
float toFloatFromInt32(int value);
float toFloatFromInt64(int64_t value);
/// Decimal floating-point text read as a double (C locale, 0 without a number), rounded to
/// float; beyond the float range ±infinity.
float toFloatFromString(Common::BasicString<char> const& text);
Common::BasicString<char> toStringFromInt32(int value);
Common::BasicString<char> toStringFromInt64(int64_t value);
/// The value widened to double, with six decimals ("%f"), whole however long.
Common::BasicString<char> toStringFromFloat(float value);
/// "0" or "1".
Common::BasicString<char> toStringFromBool(bool value);
/// "(x,y)", each component as toStringFromFloat writes it.
Common::BasicString<char> toStringFromVec2f(Common::Math::Vec2<float> const& value);
/// "(x,y,z)", each component as toStringFromFloat writes it.
Common::BasicString<char> toStringFromVec3f(Common::Math::Vec3<float> const& value);
/// Whether the text with A-Z lowered is "1" or "true"; nothing is trimmed.
bool toBool(Common::BasicString<char> const& text);
Common::Math::Vec2<float> makeVec2f(float x, float y);
/// The fourth word is 0.
Common::Math::Vec3<float> makeVec3f(float x, float y, float z);

}  // namespace DefaultFunctions
}  // namespace Control
}  // namespace VESK

#endif

/*
 * Turns the text form of a default value into a typed object that lies in memory of the caller's
 * allocator. The exported parse functions are thin: single values run through valueFromText and
 * fromText, while containers run through containerFromText, which takes off the braces, cuts the
 * rest and hands each piece to the same fromText. String elements are cut by a rule of their own
 * because they may contain the separator. makeValue does the allocation for all of them, so the
 * null result and the cleanup after an exception are settled in one place. No state is kept
 * between calls, and the caller owns what it receives.
 */
#include <vesk/common/debug/assert.h>
#include <vesk/common/library.h>
#include <vesk/common/reflection/datatype/stringconversionfunctions.h>
#include <vesk/common/utility/lowercase.h>

#include "utility/numberscan.h"

#include <new>

namespace VESK {
namespace Common {
namespace Reflection {
namespace Datatype {

// The narrow string type of all texts here; the wide one is spelled out at its single use.
typedef BasicString<char> String;

namespace {

// --- One element from its text ---------------------------------------------------------

// The 8- and 16-bit types keep the low bits of the saturated 32-bit reading.
template <class T>
T cutInt32(String const& text) {
    // The step through unsigned int makes the cut a plain modulo: "300" read as unsigned char
    // gives 44 (300 - 256), "-1" gives 255, and "70000" as unsigned short gives 4464 (70000 -
    // 65536).
    return static_cast<T>(static_cast<unsigned int>(Text::toInt32(text.getCString())));
}

// The sscanf forms of a vector, "x y", "(x,y)" and "(x/y)", tried in turn until one reads
// every component into `values`.
template <class T, bool (*Scan)(char const*&, T&)>
void scanComponents(String const& text, T* values, unsigned int count) {
    // Each try starts again at the first component, so a form that reads everything overwrites
    // what an earlier one may have left. For "(1/2)" the plain form stops at the parenthesis, the
    // comma form does not get both components, and the slash form reads 1 and 2.
    char const* chars = text.getCString();
    // A text that does not open with a parenthesis ends here even when components are missing, as
    // the other two forms both need one. This also covers the empty text. Past this line chars + 1
    // is known to lie inside the text.
    if (Text::scanList<T, Scan>(chars, values, count, 0) == count || chars[0] != '(') {
        return;
    }
    if (Text::scanList<T, Scan>(chars + 1, values, count, ',') == count) {
        return;
    }
    // The count of the last form is not looked at: there is nothing left to try, and components it
    // does not write keep what they held.
    Text::scanList<T, Scan>(chars + 1, values, count, '/');
}

template <class T, bool (*Scan)(char const*&, T&)>
Math::Vec2<T> scanVec2(String const& text) {
    // The zeros are the result for components that no form fills. Without them an unreadable text
    // would give a vector of indeterminate values.
    T values[2] = {0, 0};
    scanComponents<T, Scan>(text, values, 2);
    return Math::Vec2<T>(values[0], values[1]);
}

template <class T, bool (*Scan)(char const*&, T&)>
Math::Vec3<T> scanVec3(String const& text) {
    T values[3] = {0, 0, 0};
    scanComponents<T, Scan>(text, values, 3);
    return Math::Vec3<T>(values[0], values[1], values[2]);
}

// Declared without a general body on purpose of use: a type lacking a specialization below cannot
// be built, instead of being converted by a wrong rule. The specializations have to stand before
// the templates further down that instantiate them.
template <class T>
T fromText(String const& text);

template <>
bool fromText<bool>(String const& text) {
    return textToBool(text);
}
template <>
char fromText<char>(String const& text) {
    // The text is taken as a number, not as a character: "65" gives the char with the value 65.
    return cutInt32<char>(text);
}
template <>
unsigned char fromText<unsigned char>(String const& text) {
    return cutInt32<unsigned char>(text);
}
template <>
short fromText<short>(String const& text) {
    return cutInt32<short>(text);
}
template <>
unsigned short fromText<unsigned short>(String const& text) {
    return cutInt32<unsigned short>(text);
}
template <>
int fromText<int>(String const& text) {
    // Out-of-range text ends at the nearest limit here, whereas the narrower types wrap:
    // "3000000000" gives 2147483647.
    return Text::toInt32(text.getCString());
}
template <>
unsigned int fromText<unsigned int>(String const& text) {
    // Through the 64-bit reading: the 32-bit one would saturate above 2147483647.
    return Text::toUInt32(text.getCString());
}
template <>
int64_t fromText<int64_t>(String const& text) {
    return Text::toInt64(text.getCString());
}
template <>
uint64_t fromText<uint64_t>(String const& text) {
    return Text::toUInt64(text.getCString());
}
template <>
float fromText<float>(String const& text) {
    // The number is read in double precision and then rounded to float. Components of a float
    // vector take another path, through Text::scanFloat.
    return static_cast<float>(Text::toDouble(text.getCString()));
}
template <>
double fromText<double>(String const& text) {
    return Text::toDouble(text.getCString());
}
template <>
Math::Vec2<float> fromText<Math::Vec2<float>>(String const& text) {
    return scanVec2<float, Text::scanFloat>(text);
}
template <>
Math::Vec2<double> fromText<Math::Vec2<double>>(String const& text) {
    return scanVec2<double, Text::scanDouble>(text);
}
template <>
Math::Vec2<int> fromText<Math::Vec2<int>>(String const& text) {
    // Signed vector components have a reader of their own, so a change to Text::toInt32 does not
    // reach them.
    return scanVec2<int, Text::scanInt32AnyBase>(text);
}
template <>
Math::Vec2<unsigned int> fromText<Math::Vec2<unsigned int>>(String const& text) {
    return scanVec2<unsigned int, Text::scanUInt32>(text);
}
template <>
Math::Vec3<float> fromText<Math::Vec3<float>>(String const& text) {
    return scanVec3<float, Text::scanFloat>(text);
}
template <>
Math::Vec3<double> fromText<Math::Vec3<double>>(String const& text) {
    return scanVec3<double, Text::scanDouble>(text);
}
template <>
Math::Vec3<int> fromText<Math::Vec3<int>>(String const& text) {
    return scanVec3<int, Text::scanInt32AnyBase>(text);
}
template <>
Math::Vec3<unsigned int> fromText<Math::Vec3<unsigned int>>(String const& text) {
    return scanVec3<unsigned int, Text::scanUInt32>(text);
}

// --- Values in the caller's allocator --------------------------------------------------

// Exactly sizeof(T) bytes of `allocator`, constructed by `construct(block)`; null when the
// allocator gives none. What the construction throws frees the block and passes on.
template <class T, class Construct>
T* makeValue(SharedPtr<Memory::Allocator> const& allocator, Construct construct) {
    // A missing allocator and a refused allocation look the same to the caller: both give null,
    // and construct is not called.
    void* block = allocator.isNull() ? nullptr : allocator->alloc(static_cast<unsigned int>(sizeof(T)));
    if (block == nullptr) {
        return nullptr;
    }
    // construct must either return a finished object or leave nothing alive in the block, because
    // no destructor is run here when it throws.
    try {
        return construct(block);
    } catch (...) {
        // Placement new with a caller's block releases nothing by itself, so without this the
        // block would leak on an exception.
        allocator->free(block);
        throw;
    }
}

template <class T>
T* valueFromText(String const& text, SharedPtr<Memory::Allocator> const& allocator) {
    // The value is parsed into a temporary and the object in the block is made from that. The
    // lambda may capture by reference because makeValue calls it before returning. For an int and
    // the text "12", the block holds one int with the value 12.
    return makeValue<T>(allocator, [&](void* block) { return new (block) T(fromText<T>(text)); });
}

// The text between the braces of a container text; a text without them is reported and
// taken as if it had them.
String innerText(String const& string) {
    // The length test comes first in the condition, so that an empty text is reported without
    // indexing into it. A lone "{" is reported too, as its last character is not a closing brace.
    unsigned int length = string.getLength();
    VESK_ASSERT_COND(length > 0 && string[0] == '{' && string[length - 1] == '}',
                     "string[0] == '{' && string[string.getLength()-1] == '}'",
                     "default value of a vector has to have to form \"{a;b;c;d}\"");
    // "{1;2}" has length 5, so three characters from position 1 remain: "1;2". Below two
    // characters the unsigned length - 2 would wrap around to a huge count, hence the empty string
    // for them.
    return length < 2 ? String() : string.substr(1, length - 2);
}

template <class E>
void appendContainerElements(Container::Vector<E>& elements, String const& inner) {
    // The pieces are needed only during this call and therefore sit in the temporary allocator;
    // the elements themselves go into the memory of the target container.
    Container::Vector<String> tokens(Library::getTempAlloc());
    // splitString drops empty pieces, so "1;;2" yields two elements and an empty inner text yields
    // none. A zero element has to be written out as "0".
    splitString(tokens, inner, ';');
    for (String const& token : tokens) {
        elements.push_back(fromText<E>(token));
    }
}

// Cut at every "\";\"": the quotes that open and close the elements of a string container
// go with the separator, except the first and the last, which are removed after the check.
// An empty inner text holds no element. `tokens` is the new, empty container.
void appendQuotedElements(Container::Vector<String>& tokens, String const& inner) {
    // Trace for the inner text "a";"b" with its quotes, 7 characters: the separator is found at 2,
    // the first piece is the opening quote and a, and the scan goes on at 5. The rest is b with
    // its closing quote. Removing one character at each outer end then leaves a and b.
    char const* chars = inner.getCString();
    unsigned int length = inner.getLength();
    unsigned int start = 0;
    // Written as i + 3 <= length because the unsigned length - 3 would wrap around for texts
    // shorter than a separator. The index advances in the body, by one or by three.
    for (unsigned int i = 0; i + 3 <= length;) {
        if (chars[i] == '"' && chars[i + 1] == ';' && chars[i + 2] == '"') {
            tokens.push_back(String(chars + start, i - start));
            // The whole separator is skipped, so its second quote cannot also begin the next
            // separator. In the characters ";";" only the first three are a cut.
            i += 3;
            start = i;
        } else {
            ++i;
        }
    }
    // What follows the last separator is an element even if it is empty, so a text with n cuts
    // gives n + 1 pieces.
    if (length > 0) {
        tokens.push_back(String(chars + start, length - start));
    }

    // The outer quotes must be present before anything is removed. Both lengths are tested ahead
    // of the indexing, since a cut at the very start or end leaves an empty piece.
    bool quoted = tokens.size() >= 2 && tokens.front().getLength() > 0 && tokens.front()[0] == '"' &&
                  tokens.back().getLength() > 0 && tokens.back()[tokens.back().getLength() - 1] == '"';
    VESK_ASSERT_COND(quoted,
                     "tokens.size() >= 2 && tokens[0] == '\\\"' && lastToken[lastToken.getLength() - 1] == "
                     "'\\\"'",
                     "first or last element in the last does not contain necessary \"");
    // front() and back() need an element, and an empty inner text has produced none.
    if (tokens.empty()) {
        return;
    }
    // One character goes from the front of the first piece and one from the back of the last,
    // whatever they are: the check above reports but does not change the pieces.
    String& first = tokens.front();
    if (first.getLength() > 0) {
        first = first.substr(1, first.getLength() - 1);
    }
    // With a single element this is the same string as the first one, already shortened. Its
    // length is therefore tested again: a piece of one character is empty by now.
    String& lastToken = tokens.back();
    if (lastToken.getLength() > 0) {
        lastToken = lastToken.substr(0, lastToken.getLength() - 1);
    }
}

// Strings cannot share the general version: splitString would cut inside an element that contains
// a semicolon and would drop empty strings. Here only a semicolon between two quotes separates.
template <>
void appendContainerElements<String>(Container::Vector<String>& elements, String const& inner) {
    appendQuotedElements(elements, inner);
}

template <class E>
Container::Vector<E>* containerFromText(String const& text, SharedPtr<Memory::Allocator> const& allocator) {
    typedef Container::Vector<E> Value;
    return makeValue<Value>(allocator, [&](void* block) {
        // The container receives the caller's allocator as well, so its element storage comes from
        // the same place as the container object.
        Value* value = new (block) Value(allocator);
        // An empty text is a valid way to write an empty container. It returns before innerText,
        // which would report the absent braces, and the result is not null.
        if (text.isEmpty()) {
            return value;
        }
        // From here on a finished container exists in the block, which makeValue does not know
        // about, so this level has to end its life on an exception.
        try {
            appendContainerElements(*value, innerText(text));
        } catch (...) {
            // The destructor releases the elements and their storage first; the rethrow then lets
            // makeValue free the block. In the reverse order the destructor would work on freed
            // memory.
            value->~Value();
            throw;
        }
        return value;
    });
}

}  // namespace

// Appends the non-empty pieces of text to tokens, which is not cleared. Runs of separators count
// as one, and those at the ends yield nothing: ",a,,b," cut at the comma gives a and b.
void splitString(Container::Vector<String>& tokens, String const& text, char separator) {
    char const* chars = text.getCString();
    unsigned int length = text.getLength();
    unsigned int i = 0;
    for (;;) {
        while (i < length && chars[i] == separator) {
            ++i;
        }
        // The only way out. It serves the empty text, a text of nothing but separators, and the
        // round that follows the last piece.
        if (i == length) {
            return;
        }
        // At this point chars[i] exists and is not a separator, so each piece has at least one
        // character and the loop always moves forward.
        unsigned int start = i;
        while (i < length && chars[i] != separator) {
            ++i;
        }
        tokens.push_back(String(chars + start, i - start));
    }
}

bool textToBool(String const& text) {
    // Lower-casing first makes "TRUE" and "True" equal to "true". Everything other than that word
    // and "1" is false, including "yes" and "2", and nothing is reported.
    String lowered = toLowerCase(text);
    return lowered == "1" || lowered == "true";
}

// --- The parse functions of the datatypes ----------------------------------------------

bool* stringToBool(String const& text, SharedPtr<Memory::Allocator> const& allocator) {
    // Unrecognised text gives an allocated false. A null result comes from makeValue and means
    // that there was no allocator or no block, not that the text was unreadable.
    return valueFromText<bool>(text, allocator);
}
char* stringToInt08(String const& text, SharedPtr<Memory::Allocator> const& allocator) {
    return valueFromText<char>(text, allocator);
}
short* stringToInt16(String const& text, SharedPtr<Memory::Allocator> const& allocator) {
    return valueFromText<short>(text, allocator);
}
int* stringToInt32(String const& text, SharedPtr<Memory::Allocator> const& allocator) {
    return valueFromText<int>(text, allocator);
}
int64_t* stringToInt64(String const& text, SharedPtr<Memory::Allocator> const& allocator) {
    return valueFromText<int64_t>(text, allocator);
}
unsigned char* stringToUInt08(String const& text, SharedPtr<Memory::Allocator> const& allocator) {
    return valueFromText<unsigned char>(text, allocator);
}
unsigned short* stringToUInt16(String const& text, SharedPtr<Memory::Allocator> const& allocator) {
    return valueFromText<unsigned short>(text, allocator);
}
unsigned int* stringToUInt32(String const& text, SharedPtr<Memory::Allocator> const& allocator) {
    return valueFromText<unsigned int>(text, allocator);
}
uint64_t* stringToUInt64(String const& text, SharedPtr<Memory::Allocator> const& allocator) {
    return valueFromText<uint64_t>(text, allocator);
}
float* stringToFloat32(String const& text, SharedPtr<Memory::Allocator> const& allocator) {
    return valueFromText<float>(text, allocator);
}
double* stringToFloat64(String const& text, SharedPtr<Memory::Allocator> const& allocator) {
    return valueFromText<double>(text, allocator);
}

// The vector functions accept the same three notations for all component types, as scanComponents
// chooses the form and only the component reader differs.
Math::Vec2<float>* stringToVec2f(String const& text, SharedPtr<Memory::Allocator> const& allocator) {
    return valueFromText<Math::Vec2<float>>(text, allocator);
}
Math::Vec2<double>* stringToVec2d(String const& text, SharedPtr<Memory::Allocator> const& allocator) {
    return valueFromText<Math::Vec2<double>>(text, allocator);
}
Math::Vec2<int>* stringToVec2i32(String const& text, SharedPtr<Memory::Allocator> const& allocator) {
    return valueFromText<Math::Vec2<int>>(text, allocator);
}
Math::Vec2<unsigned int>* stringToVec2u32(String const& text, SharedPtr<Memory::Allocator> const& allocator) {
    return valueFromText<Math::Vec2<unsigned int>>(text, allocator);
}
Math::Vec3<float>* stringToVec3f(String const& text, SharedPtr<Memory::Allocator> const& allocator) {
    return valueFromText<Math::Vec3<float>>(text, allocator);
}
Math::Vec3<double>* stringToVec3d(String const& text, SharedPtr<Memory::Allocator> const& allocator) {
    return valueFromText<Math::Vec3<double>>(text, allocator);
}
Math::Vec3<int>* stringToVec3i32(String const& text, SharedPtr<Memory::Allocator> const& allocator) {
    return valueFromText<Math::Vec3<int>>(text, allocator);
}
Math::Vec3<unsigned int>* stringToVec3u32(String const& text, SharedPtr<Memory::Allocator> const& allocator) {
    return valueFromText<Math::Vec3<unsigned int>>(text, allocator);
}

// The text is copied as it stands: quotes, braces and blanks stay, unlike in a string container.
// An empty text gives an empty string object, not null.
String* stringToString(String const& text, SharedPtr<Memory::Allocator> const& allocator) {
    // Only the String object itself is placed in the block; no allocator is passed on for its
    // characters.
    return makeValue<String>(allocator, [&](void* block) { return new (block) String(text); });
}
// Built from the zero-terminated characters without a length, so the wide string ends at the first
// zero character of text.
BasicString<wchar_t>* stringToWString(String const& text, SharedPtr<Memory::Allocator> const& allocator) {
    return makeValue<BasicString<wchar_t>>(
        allocator, [&](void* block) { return new (block) BasicString<wchar_t>(text.getCString()); });
}

// "{1;0;TRUE}" gives true, false, true, since each piece is read by the same rule as a single
// bool.
Container::Vector<bool>* stringToVectorBool(String const& text, SharedPtr<Memory::Allocator> const& allocator) {
    return containerFromText<bool>(text, allocator);
}
// Elements wrap like single values: "{65;300}" gives the values 65 and 44.
Container::Vector<char>* stringToVectorInt08(String const& text, SharedPtr<Memory::Allocator> const& allocator) {
    return containerFromText<char>(text, allocator);
}
Container::Vector<short>* stringToVectorInt16(String const& text, SharedPtr<Memory::Allocator> const& allocator) {
    return containerFromText<short>(text, allocator);
}
Container::Vector<int>* stringToVectorInt32(String const& text, SharedPtr<Memory::Allocator> const& allocator) {
    return containerFromText<int>(text, allocator);
}
Container::Vector<int64_t>* stringToVectorInt64(String const& text, SharedPtr<Memory::Allocator> const& allocator) {
    return containerFromText<int64_t>(text, allocator);
}
Container::Vector<unsigned char>* stringToVectorUInt08(String const& text,
                                                       SharedPtr<Memory::Allocator> const& allocator) {
    return containerFromText<unsigned char>(text, allocator);
}
Container::Vector<unsigned short>* stringToVectorUInt16(String const& text,
                                                        SharedPtr<Memory::Allocator> const& allocator) {
    return containerFromText<unsigned short>(text, allocator);
}
Container::Vector<unsigned int>* stringToVectorUInt32(String const& text,
                                                      SharedPtr<Memory::Allocator> const& allocator) {
    return containerFromText<unsigned int>(text, allocator);
}
Container::Vector<uint64_t>* stringToVectorUInt64(String const& text, SharedPtr<Memory::Allocator> const& allocator) {
    return containerFromText<uint64_t>(text, allocator);
}
Container::Vector<float>* stringToVectorFloat32(String const& text, SharedPtr<Memory::Allocator> const& allocator) {
    return containerFromText<float>(text, allocator);
}
Container::Vector<double>* stringToVectorFloat64(String const& text, SharedPtr<Memory::Allocator> const& allocator) {
    return containerFromText<double>(text, allocator);
}
// Elements are cut at semicolons only, which leaves commas, slashes and blanks free for use inside
// an element: "{(1,2);3 4}" becomes the pieces "(1,2)" and "3 4".
Container::Vector<Math::Vec2<float>>* stringToVectorVec2f(String const& text,
                                                          SharedPtr<Memory::Allocator> const& allocator) {
    return containerFromText<Math::Vec2<float>>(text, allocator);
}
Container::Vector<Math::Vec2<double>>* stringToVectorVec2d(String const& text,
                                                           SharedPtr<Memory::Allocator> const& allocator) {
    return containerFromText<Math::Vec2<double>>(text, allocator);
}
Container::Vector<Math::Vec2<int>>* stringToVectorVec2i32(String const& text,
                                                          SharedPtr<Memory::Allocator> const& allocator) {
    return containerFromText<Math::Vec2<int>>(text, allocator);
}
Container::Vector<Math::Vec2<unsigned int>>* stringToVectorVec2u32(String const& text,
                                                                   SharedPtr<Memory::Allocator> const& allocator) {
    return containerFromText<Math::Vec2<unsigned int>>(text, allocator);
}
Container::Vector<Math::Vec3<float>>* stringToVectorVec3f(String const& text,
                                                          SharedPtr<Memory::Allocator> const& allocator) {
    return containerFromText<Math::Vec3<float>>(text, allocator);
}
Container::Vector<Math::Vec3<double>>* stringToVectorVec3d(String const& text,
                                                           SharedPtr<Memory::Allocator> const& allocator) {
    return containerFromText<Math::Vec3<double>>(text, allocator);
}
Container::Vector<Math::Vec3<int>>* stringToVectorVec3i32(String const& text,
                                                          SharedPtr<Memory::Allocator> const& allocator) {
    return containerFromText<Math::Vec3<int>>(text, allocator);
}
Container::Vector<Math::Vec3<unsigned int>>* stringToVectorVec3u32(String const& text,
                                                                   SharedPtr<Memory::Allocator> const& allocator) {
    return containerFromText<Math::Vec3<unsigned int>>(text, allocator);
}
// Each element is written in quotes, as in {"a;b";"c"}, which gives a;b and c. The semicolon
// inside the first element has no quote on either side and does not cut.
Container::Vector<String>* stringToVectorString(String const& text, SharedPtr<Memory::Allocator> const& allocator) {
    return containerFromText<String>(text, allocator);
}

}  // namespace Datatype
}  // namespace Reflection
}  // namespace Common
}  // namespace VESK

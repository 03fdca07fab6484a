/*
 * Reads tokens and field values from the characters that Parser delivers and writes them into the
 * members of a node. Names and numbers are read one byte too far and then stepped back, so the
 * byte that ended them is there for the next reader. parseMemberDescription looks up each field
 * name and readValue picks the reader for its type; fields that hold nodes go back to the node
 * parsers, which makes the reading recursive. Errors leave through Parser::throwError, which adds
 * the current position.
 */
#include <vesk/common/parser/vrml2/geometrynode.h>
#include <vesk/common/parser/vrml2/parseinterface.h>
#include <vesk/common/parser/vrml2/parser.h>
#include <vesk/common/parser/vrml2/scenenode.h>

#include "parser/vrml2/nodehelpers.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace VESK {
namespace Common {
namespace Parser {
namespace VRML2 {

namespace {

// Commas count as blanks, so "1,2 3" reads like "1 2 3".
bool isSeparator(char c) { return c == ',' || c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// Bytes that end a name; compared as unsigned so that bytes above 0x7F stay name bytes.
bool endsName(char c) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F) {
        return true;
    }
    // Digits, '+' and '-' are missing here, so they may stand in a name, even as its first byte.
    switch (c) {
        case '"':
        case '\'':
        case '#':
        case ',':
        case '.':
        case '[':
        case ']':
        case '\\':
        case '{':
        case '}':
            return true;
        default:
            return false;
    }
}

// Numbers in the text are written with '.' whatever the host's locale says.
locale_t cLocale() {
    // Made on the first call and kept for the life of the process, so no caller may free it. It is
    // null if newlocale fails.
    static locale_t const locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

float toFloat(char const* text, char** end) {
    // Without a "C" locale the host's own locale decides, and it may expect a decimal sign other
    // than '.'.
    locale_t locale = cLocale();
    return locale != static_cast<locale_t>(nullptr) ? strtof_l(text, end, locale) : std::strtof(text, end);
}

// Kept out of readValue, whose frame is on the stack once per level of nested nodes.
__attribute__((noinline)) void reportUnhandledType(int type) { VESK_ASSERT_ALWAYS("unhandled typeID: " << type); }

// Takes ownership of `node`. A field given twice keeps the later node, and a skipped node, which
// is null, empties the field. The new node is parsed before this is called, so a parse error
// leaves the old one in place.
template <class T>
void replaceNode(T** target, T* node) {
    delete *target;
    *target = node;
}

template <class T>
void appendNode(Container::Vector<T*>* list, T* node) {
    if (node == nullptr) {
        return;  // skipped
    }
    // push_back may throw while the list grows; the holder then deletes the node.
    Detail::NodeHolder<T> holder(node);
    list->push_back(node);
    holder.release();
}

}  // namespace

ParseInterface::ParseInterface(Parser* parser) : mParser(parser), mNameBuffer(), mNumberBuffer() {}

// Tells whether anything was skipped, which readList needs to know. A comment counts, as it reads
// as a line feed. Reaching the end of the file here is an error, so the top level asks
// atEndOfFile() first.
bool ParseInterface::skipWhitespace() {
    bool skipped = false;
    while (isSeparator(mParser->readNextChar(false))) {
        skipped = true;
    }
    mParser->gotoPrevChar();
    return skipped;
}

// Consumes `c` if it comes next. Otherwise that byte stays unread, but the blanks in front of it
// are gone in both cases.
bool ParseInterface::expectChar(char c) {
    skipWhitespace();
    if (mParser->readNextChar(false) == c) {
        return true;
    }
    mParser->gotoPrevChar();
    return false;
}

bool ParseInterface::readKeyword(char const* keyword) {
    skipWhitespace();
    // Raw reads: no keyword holds '#', so a comment differs at its first byte anyway, and
    // every byte read is one byte to step back over.
    for (unsigned int matched = 0; keyword[matched] != 0; ++matched) {
        if (mParser->readNextChar(true) != keyword[matched]) {
            // The differing byte was read too, hence `<=`. For "TRUE" against "TRANS" the third
            // byte differs with matched at 2, so three bytes are put back.
            for (unsigned int i = 0; i <= matched; ++i) {
                mParser->gotoPrevChar();
            }
            return false;
        }
    }
    return true;
}

// The result points into mNameBuffer and holds until the next readName(), so a caller that reads
// on has to copy it.
char const* ParseInterface::readName() {
    skipWhitespace();
    char c = mParser->readNextChar(false);
    if (endsName(c)) {
        throwParseError(BasicString<char>("invalid character '") + c + "' in name");
    }
    unsigned int length = 0;
    do {
        // The terminator goes behind the last byte, so the buffer needs MAX_NAME_LENGTH + 1 bytes.
        // The message spells the limit out and has to change with the constant.
        if (length == MAX_NAME_LENGTH) {
            throwParseError("name is longer than 1023 characters");
        }
        mNameBuffer[length++] = c;
        c = mParser->readNextChar(false);
    } while (!endsName(c));
    mParser->gotoPrevChar();
    mNameBuffer[length] = 0;
    return mNameBuffer;
}

// Collects the bytes found in `allowed` without checking their order; whether they form a number
// is for the caller to find out. The text may be empty, for instance in front of a letter.
unsigned int ParseInterface::readNumberText(char const* allowed) {
    skipWhitespace();
    unsigned int length = 0;
    for (;;) {
        char c = mParser->readNextChar(false);
        // strchr also finds the terminator of `allowed`, so a zero byte is ruled out first.
        if (c == 0 || std::strchr(allowed, c) == nullptr) {
            break;
        }
        if (length == MAX_NUMBER_LENGTH) {
            throwParseError("number is longer than 255 characters");
        }
        mNumberBuffer[length++] = c;
    }
    mParser->gotoPrevChar();
    mNumberBuffer[length] = 0;
    return length;
}

void ParseInterface::readFloat(float* value) {
    readNumberText("0123456789.-+eE");
    // If no number can be read, `end` stays at the start of the buffer, which also covers empty
    // text. As for the range, "1e38" fits a float while "1e39" becomes infinity and is refused.
    char* end = nullptr;
    float number = toFloat(mNumberBuffer, &end);
    // A number beyond the float range reads as infinity, which no geometry can use.
    if (end == mNumberBuffer || !std::isfinite(number)) {
        throwParseError(BasicString<char>("Constant '") + mNumberBuffer + "' is no valid float value!");
    }
    *value = number;
}

void ParseInterface::readInt(int* value) {
    readNumberText("0123456789-+");
    char* end = nullptr;
    // strtoll stops at the long long limits by itself, so even a very long row of digits ends up
    // in the clamp below.
    long long number = std::strtoll(mNumberBuffer, &end, 10);
    if (end == mNumberBuffer) {
        throwParseError(BasicString<char>("Constant '") + mNumberBuffer + "' is no valid integer value!");
    }
    // Out-of-range values are clamped rather than refused: 3000000000 becomes 2147483647 with a
    // 32-bit int.
    if (number > INT_MAX) {
        number = INT_MAX;
    } else if (number < INT_MIN) {
        number = INT_MIN;
    }
    *value = static_cast<int>(number);
}

// Reads raw bytes, so a '#' inside the quotes is text and not a comment. A string that is not
// closed runs on to the end-of-file error.
void ParseInterface::readString(BasicString<char>* value) {
    if (!expectChar('"')) {
        throwParseError("string must begin with '\"'");
    }
    *value = BasicString<char>();
    for (;;) {
        char c = mParser->readNextChar(true);
        if (c == '"') {
            return;
        }
        // The byte after a backslash is taken as it is, so \" does not end the string and \n gives
        // the letter n.
        if (c == '\\') {
            c = mParser->readNextChar(true);
        }
        *value += c;
    }
}

// Accepts a single element without brackets, or a bracketed list that may be empty. readElement
// appends to the target, so whatever the list already holds stays in front.
template <class ReadElement>
void ParseInterface::readList(ReadElement readElement) {
    if (!expectChar('[')) {
        readElement();
        return;
    }
    if (expectChar(']')) {
        return;
    }
    readElement();
    for (;;) {
        // Asked before expectChar(']'), which skips blanks itself and would lose the answer. In
        // "[1 2]" a blank follows the 1, so another element may come; after the 2 there is none,
        // which is fine because ']' follows.
        bool separated = skipWhitespace();
        if (expectChar(']')) {
            return;
        }
        if (!separated) {
            throwParseError("elements in a multi field must be seperated by whitespace");
        }
        readElement();
    }
}

void ParseInterface::readStringList(Container::Vector<BasicString<char>>* list) {
    readList([&]() {
        BasicString<char> text;
        readString(&text);
        // Charged before the append, so the budget bounds how far a list can grow.
        mParser->chargeBudgets(0, 1);
        list->push_back(text);
    });
}

void ParseInterface::readSceneNodeList(Container::Vector<SceneNode*>* list) {
    // No charge here: the node parser has already charged for the node, whether it was read or
    // copied by USE.
    readList([&]() { appendNode(list, mParser->mSceneNodeParser.parseNode(this)); });
}

void ParseInterface::readGeometryNodeList(Container::Vector<GeometryNode*>* list) {
    readList([&]() { appendNode(list, mParser->mGeometryNodeParser.parseNode(this)); });
}

void ParseInterface::readVec3(Math::Vec3<float>* value) {
    // Read into locals first, so *value stays unchanged unless the three numbers are all valid.
    float x;
    float y;
    float z;
    readFloat(&x);
    readFloat(&y);
    readFloat(&z);
    *value = Math::Vec3<float>(x, y, z);
}

// Reads fields in whatever order they come until the closing brace. It returns true or throws; an
// unknown field is an error even with node skipping on, which covers whole nodes and not fields.
bool ParseInterface::parseMemberDescription(MemberDescription& description) {
    if (!expectChar('{')) {
        throwParseError("memberdescription must begin with a '{'");
    }
    while (!expectChar('}')) {
        char const* name = readName();
        MemberEntry const* entry = description.findMember(name);
        if (entry == nullptr) {
            throwUnknownField(name);
        }
        readValue(*entry);
    }
    return true;
}

// mTarget is untyped, so mType has to name the real type of the member behind it; a wrong pairing
// writes through a pointer of the wrong type.
void ParseInterface::readValue(MemberEntry const& entry) {
    void* target = entry.mTarget;
    switch (entry.mType) {
        case FIELD_SFBOOL:
            skipWhitespace();
            if (readKeyword("FALSE")) {
                *static_cast<bool*>(target) = false;
            } else if (readKeyword("TRUE")) {
                *static_cast<bool*>(target) = true;
            } else {
                throwParseError("bool wanted but not found while parsing!");
            }
            break;
        case FIELD_SFVEC3F:
        case FIELD_SFVEC3F_ALT:
            readVec3(static_cast<Math::Vec3<float>*>(target));
            break;
        case FIELD_MFVEC3F:
        case FIELD_MFVEC3F_ALT: {
            Container::Vector<Math::Vec3<float>>* list = static_cast<Container::Vector<Math::Vec3<float>>*>(target);
            readList([&]() {
                Math::Vec3<float> point;
                readVec3(&point);
                mParser->chargeBudgets(0, 1);
                list->push_back(point);
            });
            break;
        }
        case FIELD_SFROTATION: {
            Rotation* rotation = static_cast<Rotation*>(target);
            readVec3(&rotation->mAxis);
            readFloat(&rotation->mAngle);
            break;
        }
        case FIELD_SFVEC4F: {
            // The target has to be four floats in a row.
            float* values = static_cast<float*>(target);
            for (int i = 0; i < 4; ++i) {
                readFloat(&values[i]);
            }
            break;
        }
        case FIELD_SFINT32:
            readInt(static_cast<int*>(target));
            break;
        case FIELD_MFINT32: {
            Container::Vector<int>* list = static_cast<Container::Vector<int>*>(target);
            readList([&]() {
                int value;
                readInt(&value);
                mParser->chargeBudgets(0, 1);
                list->push_back(value);
            });
            break;
        }
        case FIELD_SFFLOAT:
            readFloat(static_cast<float*>(target));
            break;
        case FIELD_SFSTRING:
            readString(static_cast<BasicString<char>*>(target));
            break;
        case FIELD_MFSTRING:
            readStringList(static_cast<Container::Vector<BasicString<char>>*>(target));
            break;
        case FIELD_SFSCENENODE:
            replaceNode(static_cast<SceneNode**>(target), mParser->mSceneNodeParser.parseNode(this));
            break;
        case FIELD_MFSCENENODE:
            readSceneNodeList(static_cast<Container::Vector<SceneNode*>*>(target));
            break;
        case FIELD_SFGEOMETRYNODE:
            replaceNode(static_cast<GeometryNode**>(target), mParser->mGeometryNodeParser.parseNode(this));
            break;
        case FIELD_MFGEOMETRYNODE:
            readGeometryNodeList(static_cast<Container::Vector<GeometryNode*>*>(target));
            break;
        case FIELD_SFPROPERTYNODE:
            replaceNode(static_cast<GeometricProperty**>(target), mParser->mPropertyNodeParser.parseNode(this));
            break;
        default:
            reportUnhandledType(static_cast<int>(entry.mType));
            break;
    }
}

// Does not return. The readers rely on this and have no return of their own after an error.
void ParseInterface::throwParseError(BasicString<char> const& message) { mParser->throwError(message); }

void ParseInterface::throwUnknownField(char const* name) {
    throwParseError(BasicString<char>("field '") + name + "' not found in memberdescription");
}

void ParseInterface::loadInlineFile(Container::Vector<SceneNode*>& children, BasicString<char> const& url) {
    mParser->loadInlineFile(children, url);
}

}  // namespace VRML2
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

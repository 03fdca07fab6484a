#ifndef VESK_COMMON_PARSER_VRML2_PARSEINTERFACE_H
#define VESK_COMMON_PARSER_VRML2_PARSEINTERFACE_H

#include <vesk/common/api.h>
#include <vesk/common/container/vector.h>
#include <vesk/common/parser/vrml2/memberdescription.h>
#include <vesk/common/utility/basicstring.h>

namespace VESK {
namespace Common {
namespace Parser {
namespace VRML2 {

class Parser;
class SceneNode;
class GeometryNode;

/// The parsing context of a VRML2 Parser, handed to the node parsers and to every node's
/// parseFields: it reads the tokens of the text (names, keywords, numbers, strings,
/// brackets and braces) and reads a node body against the node's MemberDescription.
///
/// Separators are ',', space, line feed, carriage return and TAB; a comment ('#' to the end
/// of the line) reads as a line break wherever it stands. Every failure, the end of the
/// file inside a statement included, throws a VRML2ParserException (as a pointer) that
/// carries the reader's current line and column and the file name.
///
/// A ParseInterface lives inside its Parser and is used by the parser's thread only.
class VESKCOMMON_API ParseInterface {
public:
    /// Longest name that readName accepts, in characters.
    static constexpr unsigned int MAX_NAME_LENGTH = 1023;
    /// Longest number text that readFloat and readInt accept, in characters.
    static constexpr unsigned int MAX_NUMBER_LENGTH = 255;

    explicit ParseInterface(Parser* parser);

    ParseInterface(ParseInterface const&) = delete;
    ParseInterface& operator=(ParseInterface const&) = delete;

    /// Skips separators and comments; true when at least one was skipped.
    bool skipWhitespace();
    /// True, and `c` consumed, when `c` is the next character after separators; otherwise
    /// nothing but the separators is consumed.
    bool expectChar(char c);
    /// True, and the keyword consumed, when the next characters after separators spell
    /// `keyword`; what follows it is not examined ("TRUEx" matches "TRUE").
    bool readKeyword(char const* keyword);
    /// The next name (a node type, a DEF name or a field name). The text lives in the
    /// context's buffer until the next readName. A name ends in front of the first byte of
    /// 0x01 to 0x20, '"', '\'', '#', ',', '.', '[', ']', '\\', '{', '}' or 0x7F; a name that
    /// would start with one of them fails, as does one longer than MAX_NAME_LENGTH.
    char const* readName();
    /// A float: the longest leading number (C locale) of the run of "0123456789.-+eE"
    /// characters that follows; the rest of the run is dropped ("1e" reads 1). A run
    /// without a leading number, or whose number lies beyond the float range ("1e39"),
    /// fails with "Constant '<run>' is no valid float value!".
    void readFloat(float* value);
    /// An integer, read like readFloat from the characters "0123456789-+"; values beyond
    /// the 32-bit range saturate.
    void readInt(int* value);
    /// A string in double quotes; a backslash takes the next character literally. `value`
    /// is replaced.
    void readString(BasicString<char>* value);
    /// One string, or a bracketed list of strings, appended to `list`.
    void readStringList(Container::Vector<BasicString<char>>* list);
    /// One scene-node statement, or a bracketed list of them, appended to `list` (which
    /// owns them); nodes skipped under node skipping are not appended.
    void readSceneNodeList(Container::Vector<SceneNode*>* list);
    /// As readSceneNodeList for geometry nodes.
    void readGeometryNodeList(Container::Vector<GeometryNode*>* list);

    /// Reads one node body, '{', then fields (name and value, in any order, any number of
    /// times) and '}', into the targets of `description`. A later single value replaces an
    /// earlier one (a replaced node is deleted); a later list appends. An entry of a kind
    /// the reader does not handle raises an assertion and reads no value. Answers true.
    bool parseMemberDescription(MemberDescription& description);

    /// Throws a VRML2ParserException with `message` at the reader's current position.
    [[noreturn]] void throwParseError(BasicString<char> const& message);

    /// Reads the VRML file `url` (relative to the directory of the file being read) with a
    /// new parser of the same settings and appends its root group to `children`. A failure
    /// is thrown as a VRML2ParserException with the cause as its inner exception; so is an
    /// Inline that includes itself, directly or through other files.
    void loadInlineFile(Container::Vector<SceneNode*>& children, BasicString<char> const& url);

private:
    template <class>
    friend class NodeParser;

    template <class ReadElement>
    void readList(ReadElement readElement);
    void readValue(MemberEntry const& entry);
    void readVec3(Math::Vec3<float>* value);
    unsigned int readNumberText(char const* allowed);
    // Out of line: parseMemberDescription is on the stack once per level of nested nodes.
    [[noreturn]] __attribute__((noinline)) void throwUnknownField(char const* name);

    Parser* mParser;
    char mNameBuffer[MAX_NAME_LENGTH + 1];
    char mNumberBuffer[MAX_NUMBER_LENGTH + 1];
};

}  // namespace VRML2
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

#endif

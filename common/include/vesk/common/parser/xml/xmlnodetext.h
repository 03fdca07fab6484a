#ifndef VESK_COMMON_PARSER_XML_XMLNODETEXT_H
#define VESK_COMMON_PARSER_XML_XMLNODETEXT_H

#include <vesk/common/math/vec2.h>
#include <vesk/common/math/vec3.h>
#include <vesk/common/parser/xml/xmlnode.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace Parser {
namespace XML {

/// An element whose content is text (type NODETYPE_TEXT), with readers that convert the
/// text. None reports a failure: conversion stops at the first character it cannot use and
/// yields what it read (0 when nothing). Integers that do not fit saturate; all text is read
/// in the C locale.
class VESKCOMMON_API XMLNodeText : public XMLNode {
public:
    /// name and text are stored, not copied; `allocator` provides the attribute map's
    /// storage and must outlive the node.
    XMLNodeText(XMLNode* parent, char const* name, char const* text, SharedPtr<Memory::Allocator> const& allocator);
    XMLNodeText(XMLNode* parentNode, char const* nodeName, char const* nodeText, Memory::Allocator* allocator)
        : XMLNode(NODETYPE_TEXT, parentNode, nodeName, nodeText, allocator) {}

    /// As atoi.
    int getInt32() const;
    /// As the 64-bit atoi.
    int64_t getInt64() const;
    /// The low 32 bits of the 64-bit atoi ("-1" gives 4294967295).
    unsigned int getUInt32() const;
    /// As sscanf's 64-bit unsigned "%u" (a minus sign negates modulo 2^64); 0 without digits.
    uint64_t getUInt64() const;
    /// As atof, narrowed to float.
    float getFloat32() const;
    /// As atof.
    double getFloat64() const;
    /// Vectors written "x/y/z" or "x/y": each component may have leading blanks, and each
    /// '/' must follow its number directly, as sscanf with "%f/%f/%f" reads them ("%d" and
    /// "%u" for the integer forms). Components the text does not supply stay 0, so
    /// "1.5 /2/3" gives (1.5, 0, 0).
    Math::Vec3<float> getVec3f() const;
    Math::Vec3<int> getVec3i32() const;
    Math::Vec3<unsigned int> getVec3u32() const;
    Math::Vec2<float> getVec2f() const;
    Math::Vec2<int> getVec2i32() const;
    Math::Vec2<unsigned int> getVec2u32() const;
    /// "1" is true, "0" false; otherwise true exactly when the text begins with "true" in
    /// any case ("TRUE", "trueish"), so shorter texts are false.
    bool getBool() const;
};

}  // namespace XML
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

#endif

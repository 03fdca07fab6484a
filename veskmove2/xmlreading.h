#ifndef VESK_VESKMOVE2_XMLREADING_H
#define VESK_VESKMOVE2_XMLREADING_H

#include <vesk/common/math/vec2.h>

namespace VESK {
namespace Common {
namespace Parser {
namespace XML {
class XMLNodeElements;
}
}  // namespace Parser
}  // namespace Common

namespace VeskMove2 {

/// Readers of the configuration's required children: each takes the child `name` at the
/// cursor of `parent` as XMLNodeElements::getNext... of its type does and answers true; when
/// the child at the cursor is not one of that name and kind, it raises the tree reader's
/// missing-tag assertion for `parent` ("In <place> the tag '<name>' is required !") and
/// answers false, `out` unchanged.
bool readRequired(Common::Parser::XML::XMLNodeElements* parent, char const* name, int& out);
bool readRequired(Common::Parser::XML::XMLNodeElements* parent, char const* name, unsigned int& out);
bool readRequired(Common::Parser::XML::XMLNodeElements* parent, char const* name, float& out);
bool readRequired(Common::Parser::XML::XMLNodeElements* parent, char const* name, char const*& out);
bool readRequired(Common::Parser::XML::XMLNodeElements* parent, char const* name, Common::Math::Vec2<float>& out);

}  // namespace VeskMove2
}  // namespace VESK

#endif

#ifndef VESK_COMMON_PARSER_XML_XMLTREEREADER_H
#define VESK_COMMON_PARSER_XML_XMLTREEREADER_H

#include <vesk/common/api.h>

#include <sstream>

namespace VESK {
namespace Common {
namespace Parser {
namespace XML {

class XMLNode;
class XMLNodeElements;

/// Helpers of the readers of the kit's XML formats: take required and optional child
/// elements with the cursor of XMLNodeElements, and report a missing element or attribute
/// in one wording that names its place as a chain of element names, 'root'->'child'.
/// A report is an assertion, not an exception: the reader then gives up along its own
/// failure path.
namespace XMLTreeReader {

/// out = node->getNextElements(name); when that is null, reports the missing tag with
/// PrintTagNameError and answers false.
VESKCOMMON_API bool ReadNodeElementsReq(XMLNodeElements*& out, XMLNodeElements* node, char const* name);
/// out = node->getNextElements(name); answers whether it is not null. Reports nothing.
VESKCOMMON_API bool ReadNodeElementsOpt(XMLNodeElements*& out, XMLNodeElements* node, char const* name);

/// Takes the required child `name` at the cursor of `node` as the XMLNodeElements::getNext...
/// reader of T does and answers true. When the child at the cursor is not an element of that
/// name holding a T, reports the missing tag with PrintTagNameError and answers false, `out`
/// unchanged. T is one of: char const* (the element's text, owned by the tree), int,
/// unsigned int, int64_t, uint64_t, float, double, bool, and Math::Vec2 / Math::Vec3 of
/// float, int and unsigned int.
template <typename T>
VESKCOMMON_API bool readRequired(XMLNodeElements* node, char const* name, T& out);

/// Replaces the text of `stream` by the node's place: each element name from the root down
/// to `node` in single quotes, joined by "->" ('a'->'b'->'c'); empty for a null node.
VESKCOMMON_API void CreateNamedNodeHierarchy(std::stringstream& stream, XMLNode const* node);

/// Raises the assertion "In <place of node> the tag '<name>' is required !"; `node` is the
/// element the child is missing from.
VESKCOMMON_API void PrintTagNameError(XMLNode const* node, char const* name);
/// The same for a missing attribute: "In <place> the attribute '<name>' is required !".
VESKCOMMON_API void PrintAttribNameError(XMLNode const* node, char const* name);

}  // namespace XMLTreeReader
}  // namespace XML
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

#endif

/*
 * Fetches child elements of a node by tag name and reports the required ones that could not be
 * read. A typed read goes through readRequired, which lets the type of the output variable select
 * a takeNext overload and so the matching getter of the node. On failure the node's path from the
 * root is built by following parent links, put into the message, and the read returns false.
 * Optional reads fail silently.
 */
#include <vesk/common/parser/xml/xmltreereader.h>

#include <vesk/common/debug/assert.h>
#include <vesk/common/parser/xml/xmlnodeelements.h>

#include <string>

namespace VESK {
namespace Common {
namespace Parser {
namespace XML {
namespace XMLTreeReader {

namespace {

// One reader per element type, so that readRequired<T> is one body for all of them.
bool takeNext(XMLNodeElements* node, char const* name, char const*& out) { return node->getNextText(out, name); }
// A non-const reference binds only to its exact type, so an element type without an overload here
// fails to compile instead of being converted.
bool takeNext(XMLNodeElements* node, char const* name, int& out) { return node->getNextInt32(out, name); }
bool takeNext(XMLNodeElements* node, char const* name, unsigned int& out) { return node->getNextUInt32(out, name); }
bool takeNext(XMLNodeElements* node, char const* name, int64_t& out) { return node->getNextInt64(out, name); }
bool takeNext(XMLNodeElements* node, char const* name, uint64_t& out) { return node->getNextUInt64(out, name); }
bool takeNext(XMLNodeElements* node, char const* name, float& out) { return node->getNextFloat32(out, name); }
bool takeNext(XMLNodeElements* node, char const* name, double& out) { return node->getNextFloat64(out, name); }
bool takeNext(XMLNodeElements* node, char const* name, bool& out) { return node->getNextBool(out, name); }
bool takeNext(XMLNodeElements* node, char const* name, Math::Vec2<float>& out) { return node->getNextVec2f(out, name); }
bool takeNext(XMLNodeElements* node, char const* name, Math::Vec2<int>& out) { return node->getNextVec2i32(out, name); }
bool takeNext(XMLNodeElements* node, char const* name, Math::Vec2<unsigned int>& out) {
    return node->getNextVec2u32(out, name);
}
bool takeNext(XMLNodeElements* node, char const* name, Math::Vec3<float>& out) { return node->getNextVec3f(out, name); }
bool takeNext(XMLNodeElements* node, char const* name, Math::Vec3<int>& out) { return node->getNextVec3i32(out, name); }
bool takeNext(XMLNodeElements* node, char const* name, Math::Vec3<unsigned int>& out) {
    return node->getNextVec3u32(out, name);
}

// Gives the path as a string, so that it can be used inside the message expressions below.
std::string hierarchyOf(XMLNode const* node) {
    std::stringstream place;
    CreateNamedNodeHierarchy(place, node);
    return place.str();
}

}  // namespace

// `node` must not be null. `out` is overwritten even on failure and is then null, so a previous
// value does not survive.
bool ReadNodeElementsReq(XMLNodeElements*& out, XMLNodeElements* node, char const* name) {
    out = node->getNextElements(name);
    if (out == nullptr) {
        PrintTagNameError(node, name);
        return false;
    }
    return true;
}

// For a tag that may be absent: `out` becomes null and false is returned, with no message.
bool ReadNodeElementsOpt(XMLNodeElements*& out, XMLNodeElements* node, char const* name) {
    out = node->getNextElements(name);
    return out != nullptr;
}

// The takeNext overloads must stand above this template: argument-dependent lookup does not search
// their namespace for these parameters, so one added below would not be found. A false from the
// getter is reported as a required tag, whatever its cause.
template <typename T>
bool readRequired(XMLNodeElements* node, char const* name, T& out) {
    if (takeNext(node, name, out)) {
        return true;
    }
    PrintTagNameError(node, name);
    return false;
}

// The template's body is in this source file, so other source files can link only to the types
// listed here. A new element type needs both a takeNext overload and a line in this list.
template VESKCOMMON_API bool readRequired(XMLNodeElements*, char const*, char const*&);
template VESKCOMMON_API bool readRequired(XMLNodeElements*, char const*, int&);
template VESKCOMMON_API bool readRequired(XMLNodeElements*, char const*, unsigned int&);
template VESKCOMMON_API bool readRequired(XMLNodeElements*, char const*, int64_t&);
template VESKCOMMON_API bool readRequired(XMLNodeElements*, char const*, uint64_t&);
template VESKCOMMON_API bool readRequired(XMLNodeElements*, char const*, float&);
template VESKCOMMON_API bool readRequired(XMLNodeElements*, char const*, double&);
template VESKCOMMON_API bool readRequired(XMLNodeElements*, char const*, bool&);
template VESKCOMMON_API bool readRequired(XMLNodeElements*, char const*, Math::Vec2<float>&);
template VESKCOMMON_API bool readRequired(XMLNodeElements*, char const*, Math::Vec2<int>&);
template VESKCOMMON_API bool readRequired(XMLNodeElements*, char const*, Math::Vec2<unsigned int>&);
template VESKCOMMON_API bool readRequired(XMLNodeElements*, char const*, Math::Vec3<float>&);
template VESKCOMMON_API bool readRequired(XMLNodeElements*, char const*, Math::Vec3<int>&);
template VESKCOMMON_API bool readRequired(XMLNodeElements*, char const*, Math::Vec3<unsigned int>&);

// Builds the path from the inside out, since nodes link upwards: for c inside b inside a it goes
// from 'c' to 'b'->'c' to 'a'->'b'->'c'. A null node gives an empty path.
void CreateNamedNodeHierarchy(std::stringstream& stream, XMLNode const* node) {
    std::string place;
    if (node != nullptr) {
        place = std::string("'") + node->name + "'";
        for (XMLNode const* ancestor = node->parent; ancestor != nullptr; ancestor = ancestor->parent) {
            place = std::string("'") + ancestor->name + "'->" + place;
        }
    }
    // Replaces whatever the stream held before; the path is not appended.
    stream.str(place);
}

// `node` is the parent that was searched and `name` the child tag, as in: In 'a'->'b' the tag 'c'
// is required !
void PrintTagNameError(XMLNode const* node, char const* name) {
    VESK_ASSERT_ALWAYS("In " << hierarchyOf(node) << " the tag '" << name << "' is required !");
}

// Here the last name in the path is the element that should carry the attribute itself.
void PrintAttribNameError(XMLNode const* node, char const* name) {
    VESK_ASSERT_ALWAYS("In " << hierarchyOf(node) << " the attribute '" << name << "' is required !");
}

}  // namespace XMLTreeReader
}  // namespace XML
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

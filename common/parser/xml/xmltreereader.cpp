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

std::string hierarchyOf(XMLNode const* node) {
    std::stringstream place;
    CreateNamedNodeHierarchy(place, node);
    return place.str();
}

}  // namespace

bool ReadNodeElementsReq(XMLNodeElements*& out, XMLNodeElements* node, char const* name) {
    out = node->getNextElements(name);
    if (out == nullptr) {
        PrintTagNameError(node, name);
        return false;
    }
    return true;
}

bool ReadNodeElementsOpt(XMLNodeElements*& out, XMLNodeElements* node, char const* name) {
    out = node->getNextElements(name);
    return out != nullptr;
}

void CreateNamedNodeHierarchy(std::stringstream& stream, XMLNode const* node) {
    std::string place;
    if (node != nullptr) {
        place = std::string("'") + node->name + "'";
        for (XMLNode const* ancestor = node->parent; ancestor != nullptr; ancestor = ancestor->parent) {
            place = std::string("'") + ancestor->name + "'->" + place;
        }
    }
    stream.str(place);
}

void PrintTagNameError(XMLNode const* node, char const* name) {
    VESK_ASSERT_ALWAYS("In " << hierarchyOf(node) << " the tag '" << name << "' is required !");
}

void PrintAttribNameError(XMLNode const* node, char const* name) {
    VESK_ASSERT_ALWAYS("In " << hierarchyOf(node) << " the attribute '" << name << "' is required !");
}

}  // namespace XMLTreeReader
}  // namespace XML
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

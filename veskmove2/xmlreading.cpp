/*
 * Reads required child elements into typed outputs. Each readRequired overload lets the parent's
 * getNext function for its type do the reading and hands the outcome to reported(), which raises
 * the error for a failed read and passes the result through.
 */
#include <vesk/common/parser/xml/xmlnodeelements.h>
#include <vesk/common/parser/xml/xmltreereader.h>

#include "xmlreading.h"

namespace VESK {
namespace VeskMove2 {

using Common::Parser::XML::XMLNodeElements;

namespace {

// The read is an argument of this call, so it has already run, and already dereferenced `parent`,
// which must therefore not be null.
bool reported(bool taken, XMLNodeElements* parent, char const* name) {
    if (!taken) {
        Common::Parser::XML::XMLTreeReader::PrintTagNameError(parent, name);
    }
    return taken;
}

}  // namespace

bool readRequired(XMLNodeElements* parent, char const* name, int& out) {
    return reported(parent->getNextInt32(out, name), parent, name);
}

bool readRequired(XMLNodeElements* parent, char const* name, unsigned int& out) {
    return reported(parent->getNextUInt32(out, name), parent, name);
}

bool readRequired(XMLNodeElements* parent, char const* name, float& out) {
    return reported(parent->getNextFloat32(out, name), parent, name);
}

bool readRequired(XMLNodeElements* parent, char const* name, char const*& out) {
    return reported(parent->getNextText(out, name), parent, name);
}

bool readRequired(XMLNodeElements* parent, char const* name, Common::Math::Vec2<float>& out) {
    return reported(parent->getNextVec2f(out, name), parent, name);
}

}  // namespace VeskMove2
}  // namespace VESK

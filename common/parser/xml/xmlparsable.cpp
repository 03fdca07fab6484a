#include <vesk/common/parser/xml/xmlparsable.h>

namespace VESK {
namespace Common {
namespace Parser {
namespace XML {

XMLParsable::XMLParsable() {}

XMLParsable::XMLParsable(XMLParsable const&) {}

XMLParsable& XMLParsable::operator=(XMLParsable const&) {
    return *this;
}

XMLParsable::~XMLParsable() {}

void XMLParsable::writeToXML(XMLTreeBuilder*) {}

}  // namespace XML
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

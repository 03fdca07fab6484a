#ifndef VESK_COMMON_PARSER_XML_XMLPARSABLE_H
#define VESK_COMMON_PARSER_XML_XMLPARSABLE_H

#include <vesk/common/api.h>

namespace VESK {
namespace Common {
namespace Parser {
namespace XML {

class XMLNodeElements;
class XMLTreeBuilder;

/// An object that reads itself from an element of an XML tree and writes itself into a
/// tree builder. Has no data; classes of any kit library may derive from it.
class VESKCOMMON_API XMLParsable {
public:
    XMLParsable();
    XMLParsable(XMLParsable const&);
    XMLParsable& operator=(XMLParsable const&);
    virtual ~XMLParsable();

    /// Reads the object from `node`; false when the element does not describe one.
    virtual bool readFromXML(XMLNodeElements* node) = 0;
    /// Adds the object's own element (with its attributes and sub-tree) to the open element
    /// of `builder`. Adds nothing by default.
    virtual void writeToXML(XMLTreeBuilder* builder);
};

}  // namespace XML
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

#endif

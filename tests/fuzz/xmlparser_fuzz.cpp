// Parses arbitrary bytes as an XML document, in place and with copied strings (the first
// byte chooses), then walks the tree with the readers, converts every text and writes the
// tree back out.

#include "fuzzsupport.h"

#include <vesk/common/library.h>
#include <vesk/common/parser/xml/xmlnodeelements.h>
#include <vesk/common/parser/xml/xmlnodetext.h>
#include <vesk/common/parser/xml/xmlparser.h>
#include <vesk/common/parser/xml/xmlwriter.h>

#include <vector>

using namespace VESK::Common;
using namespace VESK::Common::Parser::XML;

namespace {

void walk(XMLNodeElements* element) {
    element->initSearch();
    while (XMLNode* child = element->getNextNode()) {
        bool flag;
        float number;
        child->getAttributeBool(flag, "a");
        child->getAttributeFloat32(number, "a");
        if (child->type == XMLNode::NODETYPE_TEXT) {
            XMLNodeText* text = static_cast<XMLNodeText*>(child);
            text->getUInt64();
            text->getVec3f();
            text->getVec2u32();
            text->getBool();
            BasicString<char> decoded(text->text);
            XMLParser::convertSpecialCharacters(decoded);
        } else {
            walk(static_cast<XMLNodeElements*>(child));
        }
    }
    element->initSearch();
    int value;
    element->getNextInt32(value, "a");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    VeskFuzz::startLibrary();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
    bool const copyStrings = size > 0 && (data[0] & 1) != 0;
    // Exactly the input's bytes, nothing behind them: a read past the end is a finding.
    std::vector<char> buffer(data, data + size);
    XMLParser* parser = new (Library::getTempAlloc()) XMLParser();
    try {
        XMLNodeElements* root = parser->parseBuffer(buffer.data(), static_cast<unsigned int>(buffer.size()), copyStrings);
        if (copyStrings) {
            std::fill(buffer.begin(), buffer.end(), '\xAA');  // the tree must not need the buffer
        }
        walk(root);
        Memory::MemoryStream written("fuzz", 256);
        XMLWriter writer;
        writer.writeTree(&written, root);
    }
    VESK_FUZZ_CATCH
    delete parser;
    return 0;
}

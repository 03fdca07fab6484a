// veskcommon: start the library, read an XML text with the kit's parser, close.
#include <vesk/common/exceptions/exception.h>
#include <vesk/common/interface.h>
#include <vesk/common/library.h>
#include <vesk/common/parser/xml/xmlnodeelements.h>
#include <vesk/common/parser/xml/xmlparser.h>

#include <cstdio>
#include <memory>
#include <string>

using namespace VESK::Common;

int main() {
    Interface::initLibrary();  // optionally with the host's MemoryCallback
    int result = 1;
    {
        std::string text = "<agent><name>guard</name><speed>3.5</speed></agent>";
        std::unique_ptr<Parser::XML::XMLParser> parser(new (Library::getTempAlloc()) Parser::XML::XMLParser());
        try {
            // The tree is the parser's; the text is cut up in place.
            Parser::XML::XMLNodeElements* agent = parser->parseBuffer(&text[0], unsigned(text.size()), true);
            char const* name = nullptr;
            float speed = 0.0f;
            if (agent->getNextText(name, "name") && agent->getNextFloat32(speed, "speed")) {
                std::printf("%s runs at %.1f m/s\n", name, speed);
                result = 0;
            }
        } catch (Exceptions::Exception* error) {  // the kit throws pointers: the catcher deletes them
            std::fprintf(stderr, "%s\n", error->mMessage.getCString());
            delete error;
        }
    }  // the parser goes before the library closes
    Interface::closeLibrary();
    return result;
}

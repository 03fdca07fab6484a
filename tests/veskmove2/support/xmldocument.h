#ifndef VESK_TESTS_VESKMOVE2_SUPPORT_XMLDOCUMENT_H
#define VESK_TESTS_VESKMOVE2_SUPPORT_XMLDOCUMENT_H

#include <vesk/common/library.h>
#include <vesk/common/parser/xml/xmlnodeelements.h>
#include <vesk/common/parser/xml/xmlparser.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace VeskTest {

/// An XML text parsed into a tree that lives as long as the object, for feeding the
/// configuration readers one element.
///
///     XMLDocument document("<parameters><radius>2</radius></parameters>");
///     circle.initFromXML(document.root());
class XMLDocument {
public:
    explicit XMLDocument(std::string const& text)
        : mBuffer(text.begin(), text.end()),
          mParser(new (VESK::Common::Library::getTempAlloc()) VESK::Common::Parser::XML::XMLParser()) {
        mRoot = mParser->parseBuffer(mBuffer.data(), static_cast<unsigned int>(mBuffer.size()), false);
        EXPECT_NE(nullptr, mRoot) << text;
    }
    ~XMLDocument() { delete mParser; }
    XMLDocument(XMLDocument const&) = delete;
    XMLDocument& operator=(XMLDocument const&) = delete;

    /// The root element, its cursor at its first child.
    VESK::Common::Parser::XML::XMLNodeElements* root() const { return mRoot; }

private:
    std::vector<char> mBuffer;
    VESK::Common::Parser::XML::XMLParser* mParser;
    VESK::Common::Parser::XML::XMLNodeElements* mRoot = nullptr;
};

}  // namespace VeskTest

#endif

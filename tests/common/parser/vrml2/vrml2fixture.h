#ifndef VESK_TESTS_COMMON_PARSER_VRML2_VRML2FIXTURE_H
#define VESK_TESTS_COMMON_PARSER_VRML2_VRML2FIXTURE_H

// Parsing VRML text in tests: scenes written to a fresh directory (or taken from
// tests/data/vrml2) and read with a new parser each time, as the kit does.

#include "support/caughtexception.h"
#include "support/tempdirectory.h"
#include "support/testsupport.h"

#include <vesk/common/interface.h>
#include <vesk/common/io/filesystem.h>
#include <vesk/common/parser/vrml2/groupnode.h>
#include <vesk/common/parser/vrml2/parser.h>
#include <vesk/common/parser/vrml2/vrml2parserexception.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace VeskTest {

class Vrml2Test : public ::testing::Test {
protected:
    typedef VESK::Common::Parser::VRML2::Parser Parser;
    typedef VESK::Common::Parser::VRML2::GroupNode GroupNode;
    typedef VESK::Common::Parser::VRML2::VRML2ParserException VRML2ParserException;

    /// Called on every new parser before it reads (to register host nodes, for instance).
    std::function<void(Parser&)> mSetUpParser;
    bool mNodeSkipping = false;

    /// Writes `text` as `name` into the test's directory; answers its path.
    std::string writeFile(std::string const& name, std::string const& text) {
        std::string path = mDir / name;
        writeTextFile(path, text);
        return path;
    }

    /// The root group of the file at `path`, read with a new parser.
    std::unique_ptr<GroupNode> parseFile(std::string const& path) {
        std::unique_ptr<Parser> parser(new (VESK::Common::Interface::getGlobalAllocator()) Parser());
        parser->setNodeSkipping(mNodeSkipping);
        if (mSetUpParser) {
            mSetUpParser(*parser);
        }
        VESK::Common::Parser::VRML2::SceneNode* root = parser->parse(path.c_str(), &mFileSystem);
        GroupNode* group = dynamic_cast<GroupNode*>(root);
        EXPECT_NE(nullptr, group);
        return std::unique_ptr<GroupNode>(group);
    }

    /// The root group of `body` behind a valid header.
    std::unique_ptr<GroupNode> parseText(std::string const& body) {
        return parseFile(writeFile("scene.wrl", "#VRML V2.0 utf8\n" + body));
    }

    /// The exception that reading the file at `path` throws (null and a failure when none).
    std::unique_ptr<VRML2ParserException> parseFileError(std::string const& path) {
        return caughtException<VRML2ParserException>([&]() { parseFile(path); });
    }

    /// The message of the exception that reading `body` behind a valid header throws.
    std::string parseTextError(std::string const& body) {
        std::unique_ptr<VRML2ParserException> error = parseFileError(writeFile("scene.wrl", "#VRML V2.0 utf8\n" + body));
        return error ? error->mMessage.getCString() : "no VRML2ParserException";
    }

    TempDirectory mDir;
    VESK::Common::IO::FileSystem mFileSystem;
};

}  // namespace VeskTest

#endif

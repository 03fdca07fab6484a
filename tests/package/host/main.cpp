// A host program as a game team writes it against the installed kit, built outside the tree
// by the package test twice (find_package and pkg-config). It starts both libraries, parses a
// small XML text, loads the navigation-mesh file named on the command line from a memory
// block, checks what it got, and closes. Prints one line and exits 0 when all went well.

#include <vesk/common/exceptions/exception.h>
#include <vesk/common/interface.h>
#include <vesk/common/library.h>
#include <vesk/common/parser/xml/xmlnodeelements.h>
#include <vesk/common/parser/xml/xmlparser.h>
#include <vesk/map/interface.h>
#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/map/navmeshserializer.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using namespace VESK;

namespace {

// The XML part: a settings document; answers the number of <agent> elements read, -1 on an
// error.
int readSettings() {
    std::string text = "<?xml version=\"1.0\"?>\n<settings version=\"2\">\n"
                       "  <agent name=\"guard\"><speed>3.5</speed></agent>\n"
                       "  <agent name=\"scout\"><speed>6</speed></agent>\n</settings>\n";
    std::unique_ptr<Common::Parser::XML::XMLParser> parser(
        new (Common::Library::getTempAlloc()) Common::Parser::XML::XMLParser());
    try {
        Common::Parser::XML::XMLNodeElements* root =
            parser->parseBuffer(&text[0], static_cast<unsigned int>(text.size()), true);
        int version = 0;
        if (root == nullptr || !root->getAttributeInt32(version, "version") || version != 2) {
            return -1;
        }
        int agents = 0;
        float speed = 0.0f;
        while (Common::Parser::XML::XMLNodeElements* agent = root->getNextElements("agent")) {
            if (!agent->getNextFloat32(speed, "speed") || speed <= 0.0f) {
                return -1;
            }
            ++agents;
        }
        return root->atLastNode() ? agents : -1;
    } catch (Common::Exceptions::Exception* error) {
        std::fprintf(stderr, "XML: %s\n", error->mMessage.getCString());
        delete error;
        return -1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <mesh file>\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::vector<char> block((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (block.empty()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }

    Common::Interface::initLibrary();
    Map::Interface::initLibrary();

    int agents = readSettings();
    uint32_t sectors = 0;
    uint32_t nodes = 0;
    bool valid = false;
    {
        std::unique_ptr<Map::NavMeshContainer> mesh(Map::NavMeshSerializer::readNavMesh(
            static_cast<void const*>(block.data()), static_cast<uint32_t>(block.size()), "default", true));
        if (mesh) {
            sectors = mesh->getNumSectors();
            nodes = mesh->getNumNodes();
            valid = mesh->validateNavMesh();
        }
    }

    Map::Interface::closeLibrary();
    Common::Interface::closeLibrary();

    std::printf("agents %d, mesh sectors %u, nodes %u, valid %d\n", agents, sectors, nodes, valid ? 1 : 0);
    return agents == 2 && sectors > 0 && nodes > 0 && valid ? 0 : 1;
}

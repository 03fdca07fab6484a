// Reads arbitrary bytes as a VRML 2.0 file and turns what it reads into a mesh. The input is
// written to a scratch directory that also holds two files an Inline of the input may name:
// "box.wrl" (a plain shape) and "back.wrl" (which includes the input again, a cycle). The
// file system opens nothing outside that directory. Odd-sized inputs are read with node
// skipping on. The triangles made must name finite vertices of the list.

#include "fuzzsupport.h"

#include <vesk/common/container/vector.h>
#include <vesk/common/io/filesystem.h>
#include <vesk/common/io/ioexception.h>
#include <vesk/common/parser/vrml2/meshgen.h>
#include <vesk/common/parser/vrml2/parser.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

using namespace VESK::Common;

namespace {

std::string gDirectory;

void writeFile(std::string const& path, void const* data, size_t size) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        std::abort();
    }
    if (size > 0 && std::fwrite(data, 1, size, file) != size) {
        std::abort();
    }
    std::fclose(file);
}

void writeFile(std::string const& path, char const* text) { writeFile(path, text, std::string(text).size()); }

// Opens only files directly inside the scratch directory, so that an Inline of the input
// never reaches a device or a file of the machine.
class ScratchFileSystem : public IO::FileSystem {
public:
    FileStreamPtr openFile(BasicString<char> const& name) override {
        std::string path = name.getCString();
        bool inside = path.compare(0, gDirectory.size(), gDirectory) == 0 &&
                      path.find('/', gDirectory.size()) == std::string::npos &&
                      path.find('\\', gDirectory.size()) == std::string::npos && path.find("..") == std::string::npos;
        if (!inside) {
            throw new IO::FileNotFoundException(name, name, "fuzz: only files of the scratch directory are opened");
        }
        return FileSystem::openFile(name);
    }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    VeskFuzz::startLibrary();
    char pattern[] = "/tmp/vesk-vrml2fuzz-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        std::abort();
    }
    gDirectory = std::string(pattern) + "/";
    writeFile(gDirectory + "box.wrl", "#VRML V2.0 utf8\nShape { geometry Box { size 1 2 3 } }\n");
    writeFile(gDirectory + "back.wrl", "#VRML V2.0 utf8\nInline { url \"input.wrl\" }\n");
    std::atexit([] {
        std::remove((gDirectory + "input.wrl").c_str());
        std::remove((gDirectory + "box.wrl").c_str());
        std::remove((gDirectory + "back.wrl").c_str());
        std::remove(gDirectory.c_str());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
    writeFile(gDirectory + "input.wrl", data, size);
    ScratchFileSystem fileSystem;
    std::unique_ptr<Parser::VRML2::Parser> parser(new (Interface::getGlobalAllocator()) Parser::VRML2::Parser());
    parser->setNodeSkipping(size % 2 == 1);
    // Budgets well below the defaults keep each run short; reaching them is what counts.
    parser->setNodeBudget(100000);
    parser->setValueBudget(1000000);
    std::unique_ptr<Parser::VRML2::SceneNode> root;
    try {
        root.reset(parser->parse((gDirectory + "input.wrl").c_str(), &fileSystem));
    }
    VESK_FUZZ_CATCH
    parser.reset();
    if (root) {
        Container::Vector<Math::Vec3<float>> vertices(Interface::getGlobalAllocator());
        Container::Vector<Geom::IndexedTriangle> triangles(Interface::getGlobalAllocator());
        Parser::VRML2::MeshGen generator;
        generator.setTriangleBudget(1000000);
        try {
            generator.createMesh(vertices, triangles, root.get());
        }
        VESK_FUZZ_CATCH
        // Every triangle names vertices of the list, and none that is infinite or NaN.
        for (Geom::IndexedTriangle const& triangle : triangles) {
            for (uint32_t index : triangle.mIndices) {
                if (index >= vertices.size() || !std::isfinite(vertices[index].mX) ||
                    !std::isfinite(vertices[index].mY) || !std::isfinite(vertices[index].mZ)) {
                    std::abort();
                }
            }
        }
    }
    return 0;
}

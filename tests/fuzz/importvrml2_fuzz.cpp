// Imports arbitrary bytes as a VRML 2.0 level through Map::Interface::importVRML2Geometry,
// into vectors that already hold one vertex and one triangle. An accepted file must only
// append triangles that name finite vertices of the whole list; a refused one must leave
// both vectors exactly as they were. The input is the only file of a scratch directory; an
// Inline it names is read relative to it.

#include "fuzzsupport.h"

#include <vesk/common/container/vector.h>
#include <vesk/common/geom/indexedtriangle.h>
#include <vesk/common/math/vec3.h>
#include <vesk/map/interface.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace VESK::Common;

namespace {

std::string gInput;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    VeskFuzz::startLibrary();
    VESK::Map::Interface::initLibrary();
    std::atexit([] { VESK::Map::Interface::closeLibrary(); });
    char pattern[] = "/tmp/vesk-importfuzz-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        std::abort();
    }
    static std::string const directory = pattern;
    gInput = directory + "/input.wrl";
    std::atexit([] {
        std::remove(gInput.c_str());
        std::remove(directory.c_str());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
    FILE* file = std::fopen(gInput.c_str(), "wb");
    VeskFuzz::require(file != nullptr && (size == 0 || std::fwrite(data, 1, size, file) == size), "input written");
    std::fclose(file);

    Container::Vector<Math::Vec3<float>> vertices(Interface::getGlobalAllocator());
    Container::Vector<Geom::IndexedTriangle> triangles(Interface::getGlobalAllocator());
    vertices.push_back(Math::Vec3<float>(1, 2, 3));
    Geom::IndexedTriangle held;
    held.mIndices[0] = held.mIndices[1] = held.mIndices[2] = 0;
    triangles.push_back(held);

    bool const imported = VESK::Map::Interface::importVRML2Geometry(vertices, triangles, gInput.c_str());
    VeskFuzz::require(vertices.size() >= 1 && triangles.size() >= 1 && vertices[0].mY == 2.0f, "earlier content kept");
    if (!imported) {
        VeskFuzz::require(vertices.size() == 1 && triangles.size() == 1, "a refused file appends nothing");
        return 0;
    }
    for (Geom::IndexedTriangle const& triangle : triangles) {
        for (uint32_t index : triangle.mIndices) {
            VeskFuzz::require(index < vertices.size() && std::isfinite(vertices[index].mX) &&
                                  std::isfinite(vertices[index].mY) && std::isfinite(vertices[index].mZ),
                              "triangles name finite vertices of the list");
        }
    }
    return 0;
}

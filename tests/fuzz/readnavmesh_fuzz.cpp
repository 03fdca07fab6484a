// Reads arbitrary bytes as a navigation-mesh file with every sector loaded (or, when that is
// refused, lazily, loading each sector on its own), then puts the mesh through the queries and
// writes it back: a file that is accepted must be safe to use, and none may throw.

#include "fuzzsupport.h"

#include <vesk/common/math/vec2.h>
#include <vesk/common/memory/memorystream.h>
#include <vesk/map/interface.h>
#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/map/navmesh/navmeshsector.h>
#include <vesk/map/navmeshserializer.h>

#include <cstdlib>
#include <memory>

using namespace VESK::Common;
using VESK::Map::GlobalNodeID;
using VESK::Map::NavMeshContainer;
using VESK::Map::NavMeshSerializer;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    VeskFuzz::startLibrary();
    VESK::Map::Interface::initLibrary();
    std::atexit([] { VESK::Map::Interface::closeLibrary(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    // Reading, loading and the queries promise null, false or a log record for any input and
    // no exception: one that escapes them ends the run as a finding. Only the writer, whose
    // stream may throw, runs inside a try.
    std::unique_ptr<NavMeshContainer> mesh(
        NavMeshSerializer::readNavMesh(static_cast<void const*>(data), static_cast<uint32_t>(size), "default", true));
    if (!mesh) {
        // A damaged sector refuses the whole file; read lazily, loading it must fail cleanly.
        mesh.reset(NavMeshSerializer::readNavMesh(static_cast<void const*>(data), static_cast<uint32_t>(size),
                                                  "default", false));
        if (!mesh) {
            return 0;
        }
        for (uint32_t s = 0; s < mesh->getNumSectors(); ++s) {
            mesh->loadSector(s);
        }
    }
    mesh->validateNavMesh();
    for (uint32_t s = 0; s < mesh->getNumSectors(); ++s) {
        VESK::Map::NavMeshSector const* sector = mesh->getSector(s);
        for (uint32_t n = 0; sector != nullptr && n < sector->getNumNodes(); ++n) {
            Math::Vec3<float> middle = sector->getNodeMiddlePoint(n);
            mesh->searchNode(middle);
            mesh->setToGroundHeight(middle);
            // Beyond the node too: the ground is clamped to its triangles there.
            float height = 0.0f;
            mesh->getGroundHeight(middle + Math::Vec3<float>(1e3f, -1e3f, 0.0f), GlobalNodeID(s, n), height);
            mesh->isNotConnected(GlobalNodeID(s, n), GlobalNodeID(s, 0));
        }
    }
    Geom::Ray3D<GlobalNodeID, float> ray(Math::Vec3<float>(-1e4f, -1e4f, 1e4f), Math::Vec3<float>(1e4f, 1e4f, -1e4f),
                                         GlobalNodeID());
    mesh->intersect(ray);
    try {
        Memory::MemoryStream out("out", 256);
        NavMeshSerializer::writeNavMesh(&out, mesh.get(), Platform::Endian::ENDIAN_LITTLE, 0);
    }
    VESK_FUZZ_CATCH
    mesh->loadSectors(Math::Vec2<float>(0.0f, 0.0f), 0.0f, true);
    for (uint32_t s = 0; s < mesh->getNumSectors(); ++s) {
        mesh->unloadSector(s);
    }
    return 0;
}

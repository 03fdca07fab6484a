// Reads arbitrary bytes as a navigation-mesh file with every sector loaded, then puts the
// mesh through the queries and writes it back: a file that is accepted must be safe to use.

#include "fuzzsupport.h"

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
    try {
        std::unique_ptr<NavMeshContainer> mesh(NavMeshSerializer::readNavMesh(
            static_cast<void const*>(data), static_cast<uint32_t>(size), "default", true));
        if (!mesh) {
            return 0;
        }
        mesh->validateNavMesh();
        for (uint32_t s = 0; s < mesh->getNumSectors(); ++s) {
            VESK::Map::NavMeshSector const* sector = mesh->getSector(s);
            for (uint32_t n = 0; sector != nullptr && n < sector->getNumNodes(); ++n) {
                Math::Vec3<float> middle = sector->getNodeMiddlePoint(n);
                mesh->searchNode(middle);
                mesh->setToGroundHeight(middle);
                mesh->isNotConnected(GlobalNodeID(s, n), GlobalNodeID(s, 0));
            }
        }
        Geom::Ray3D<GlobalNodeID, float> ray(Math::Vec3<float>(-1e4f, -1e4f, 1e4f), Math::Vec3<float>(1e4f, 1e4f, -1e4f),
                                             GlobalNodeID());
        mesh->intersect(ray);
        Memory::MemoryStream out("out", 256);
        NavMeshSerializer::writeNavMesh(&out, mesh.get(), Platform::Endian::ENDIAN_LITTLE, 0);
        for (uint32_t s = 0; s < mesh->getNumSectors(); ++s) {
            mesh->unloadSector(s);
        }
    }
    VESK_FUZZ_CATCH
    return 0;
}

// Fuzzed bytes as the sector cache of a tiny build: the floor (0,0,0)-(4,4,0) in one sector
// of 8, cube 1, up +z. Whatever the cache stream holds (no dictionary, another version, a
// damaged or foreign entry under the sector's name), the build must end with a mesh that
// validates and has the floor's sector; the cache may be refused or its entries passed over,
// never trusted into a broken mesh. The seeds are caches this build wrote.

#include "fuzzsupport.h"

#include <vesk/common/math/vec3.h>
#include <vesk/common/memory/memorystream.h>
#include <vesk/map/build/geometryinfo.h>
#include <vesk/map/build/navmeshbuild.h>
#include <vesk/map/build/navmeshbuildconfig.h>
#include <vesk/map/build/triangleclass.h>
#include <vesk/map/build/triangleclassifier.h>
#include <vesk/map/interface.h>
#include <vesk/map/navmesh/characterinfo.h>
#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/map/navmesh/navmeshsector.h>

#include <cstdlib>
#include <memory>

using namespace VESK::Common;
using namespace VESK::Map;
using namespace VESK::Map::Build;

namespace {

class AcceptAll : public TriangleClassifier {
public:
    void classify(TriangleClass& out, GeometryInfo const&, uint32_t) override {
        out.mAccepted = true;
        out.mSurfaceTypeID = 0;
    }
};

Math::Vec3<float> const FLOOR[4] = {Math::Vec3<float>(0, 0, 0), Math::Vec3<float>(4, 0, 0), Math::Vec3<float>(4, 4, 0),
                                    Math::Vec3<float>(0, 4, 0)};
uint32_t const FLOOR_TRIANGLES[6] = {0, 1, 2, 0, 2, 3};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    VeskFuzz::startLibrary();
    VESK::Map::Interface::initLibrary();
    std::atexit([] { VESK::Map::Interface::closeLibrary(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
    SharedPtr<Memory::Allocator> const& allocator = VESK::Map::Interface::getGlobalAllocator();
    Memory::MemoryStream* cache = new (allocator) Memory::MemoryStream("cache", 256);
    SharedPtr<IO::Stream> const stream(cache);
    VeskFuzz::fill(*cache, data, size);

    AcceptAll classifier;
    NavMeshBuild build;
    NavMeshBuildConfig& config = *build.mBuildConfig;
    config.mCubeSize = 1.0f;
    config.mSectorSize = 8.0f;
    config.mUpDirection = Math::Vec3<float>(0, 0, 1);
    CharacterInfo character;
    character.mName = "walker";
    character.mPhysicalHeight = 2.0f;
    character.mJumpHeight = 0.5f;
    character.mFallHeight = 0.5f;
    config.addCharacter(character);
    GeometryInfo floor;
    floor.mClassifier = &classifier;
    floor.mVertexData = FLOOR;
    floor.mVertexStride = sizeof(Math::Vec3<float>);
    floor.mIndexData = FLOOR_TRIANGLES;
    floor.mIndexStride = 3 * sizeof(uint32_t);
    floor.mVertexCount = 4;
    floor.mTriangleCount = 2;
    build.mInputGeometry.push_back(floor);

    try {
        build.setSectorCache(stream);  // refused or not, the build goes on
    }
    VESK_FUZZ_CATCH
    build.build(0);  // never throws

    std::unique_ptr<NavMeshContainer> mesh(build.mResult);
    build.mResult = nullptr;
    VeskFuzz::require(mesh != nullptr, "the build hands out a mesh");
    VeskFuzz::require(mesh->getSector(0) != nullptr, "the floor's sector is there");
    VeskFuzz::require(mesh->validateNavMesh(), "the mesh validates");
    return 0;
}

// Builds one sector from a fuzzed triangle soup through the whole sector pipeline (octree,
// edge reduction, both decompositions, connector; or the coarse mesh's regions): a sector
// that is handed over must be sound. Input: byte 0 picks the up axis (MAIN_AXES), edge
// reduction and the decomposition mode; byte 1 the character's heights and (bit 5) the coarse
// mesh; then per triangle nine coordinates on a grid of half cubes around the sector [0, 8]^2
// and one verdict byte (accepted, surface id).

#include "fuzzsupport.h"

#include <vesk/common/container/vector.h>
#include <vesk/common/geom/aabb2d.h>
#include <vesk/common/math/vec2.h>
#include <vesk/common/math/vec3.h>
#include <vesk/map/build/geometryinfo.h>
#include <vesk/map/build/navmeshbuild.h>
#include <vesk/map/build/navmeshbuildconfig.h>
#include <vesk/map/build/navmeshsectorbuildtask.h>
#include <vesk/map/build/sectorbuildrecord.h>
#include <vesk/map/build/triangleclass.h>
#include <vesk/map/build/triangleclassifier.h>
#include <vesk/map/interface.h>
#include <vesk/map/navmesh/globalnodeid.h>
#include <vesk/map/navmesh/gridsectorlayout.h>
#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/map/navmesh/navmeshsector.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

using namespace VESK::Common;
using namespace VESK::Map;
using namespace VESK::Map::Build;

namespace {

std::size_t const MAX_TRIANGLES = 48;
std::size_t const TRIANGLE_BYTES = 10;

// Answers each triangle from its verdict byte.
class FuzzedClassifier : public TriangleClassifier {
public:
    void classify(TriangleClass& out, GeometryInfo const&, uint32_t triangle) override {
        uint8_t const verdict = mVerdicts.at(triangle);
        out.mAccepted = (verdict & 1) != 0;
        out.mSurfaceTypeID = static_cast<uint16_t>((verdict >> 1) & 3);
    }
    std::vector<uint8_t> mVerdicts;
};

// Every node has at least three corners on vertices of the sector; every link names another
// node of the same sector; and a cut between two pieces of one outline (the two nodes share
// the edge's vertices) is named from both sides. Links the connector makes between separate
// outlines may be one-way: an edge names one neighbour only, so where three floors within
// step range meet along one line the middle one links back to only one of the others.
void checkSector(NavMeshSector const& sector) {
    for (uint32_t n = 0; n < sector.getNumNodes(); ++n) {
        NavMeshNode const& node = sector.getNode(n);
        VeskFuzz::require(node.mNumEdges >= 3, "a node has three corners or more");
        for (uint32_t e = 0; e < node.mNumEdges; ++e) {
            VeskFuzz::require(node.mEdges[e].mVertexID < sector.getNumVertices(), "corners are vertices of the sector");
        }
        for (uint32_t e = 0; e < node.mNumEdges; ++e) {
            GlobalNodeID const neighbour(node.mEdges[e].mNeighbour);
            if (node.mEdges[e].mNeighbour == GlobalNodeID::INVALID_NODEID) {
                continue;
            }
            VeskFuzz::require(neighbour.getSectorID() == sector.getID(), "links stay inside the sector");
            VeskFuzz::require(neighbour.getNodeIndex() < sector.getNumNodes() && neighbour.getNodeIndex() != n,
                    "a link names another node of the sector");
            uint32_t const from = node.mEdges[e].mVertexID;
            uint32_t const to = node.mEdges[(e + 1) % node.mNumEdges].mVertexID;
            NavMeshNode const& other = sector.getNode(neighbour.getNodeIndex());
            for (uint32_t f = 0; f < other.mNumEdges; ++f) {
                if (other.mEdges[f].mVertexID == to && other.mEdges[(f + 1) % other.mNumEdges].mVertexID == from) {
                    VeskFuzz::require(other.mEdges[f].mNeighbour == static_cast<uint32_t>(GlobalNodeID(sector.getID(), n)),
                            "a cut is named from both sides");
                }
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    VeskFuzz::startLibrary();
    VESK::Map::Interface::initLibrary();
    std::atexit([] { VESK::Map::Interface::closeLibrary(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
    if (size < 2 + TRIANGLE_BYTES) {
        return 0;
    }
    std::vector<uint8_t> const input(data, data + size);
    std::size_t const numTriangles = std::min((size - 2) / TRIANGLE_BYTES, MAX_TRIANGLES);

    std::vector<Math::Vec3<float>> vertices;
    std::vector<uint32_t> indices;
    FuzzedClassifier classifier;
    for (std::size_t t = 0; t < numTriangles; ++t) {
        uint8_t const* bytes = &input[2 + t * TRIANGLE_BYTES];
        for (int corner = 0; corner < 3; ++corner) {
            // Half cubes from -1 to 9.5 on every axis.
            float p[3];
            for (int axis = 0; axis < 3; ++axis) {
                p[axis] = static_cast<float>(bytes[corner * 3 + axis] % 22) * 0.5f - 1.0f;
            }
            indices.push_back(static_cast<uint32_t>(vertices.size()));
            vertices.push_back(Math::Vec3<float>(p[0], p[1], p[2]));
        }
        classifier.mVerdicts.push_back(bytes[9]);
    }

    NavMeshBuild build;
    NavMeshBuildConfig& config = *build.mBuildConfig;
    config.mCubeSize = 1.0f;
    config.mSectorSize = 8.0f;
    config.mUpDirection = NavMeshBuildConfig::MAIN_AXES[input[0] % 6];
    config.mUseEdgeReduction = (input[0] & 0x40) != 0;
    config.mDecompositionMode = (input[0] & 0x80) != 0 ? NavMeshBuildConfig::DECOMPOSITION_MINIMAL
                                                       : NavMeshBuildConfig::DECOMPOSITION_FAST;
    CharacterInfo character;
    character.mName = "fuzzed";
    character.mPhysicalHeight = 1.0f + static_cast<float>(input[1] & 3) * 0.5f;
    character.mJumpHeight = static_cast<float>((input[1] >> 2) & 7) * 0.25f;
    character.mFallHeight = character.mJumpHeight;
    config.addCharacter(character);
    config.mCoarseMesh = (input[1] & 0x20) != 0;
    if (!config.prepare()) {
        return 0;
    }

    SharedPtr<Memory::Allocator> const& allocator = VESK::Map::Interface::getGlobalAllocator();
    Geom::AABB2D<float> const bounds(Math::Vec2<float>(0, 0), Math::Vec2<float>(7, 7));
    build.mResult = new (allocator) NavMeshContainer(config, new (allocator) GridSectorLayout(bounds, 8));

    GeometryInfo geometry;
    geometry.mClassifier = &classifier;
    geometry.mVertexData = vertices.data();
    geometry.mVertexStride = sizeof(Math::Vec3<float>);
    geometry.mIndexData = indices.data();
    geometry.mIndexStride = 3 * sizeof(uint32_t);
    geometry.mIndexSize = 4;
    geometry.mVertexCount = static_cast<uint32_t>(vertices.size());
    geometry.mTriangleCount = static_cast<uint32_t>(numTriangles);
    build.mInputGeometry.push_back(geometry);

    SectorBuildRecord record;
    NavMeshSectorBuildTask* task = new (allocator) NavMeshSectorBuildTask(
        record, &build, &build.mInputGeometry, &config, build.mResult->getSectorLayout()->getSectorGridInfo(0));
    task->run();  // reports its failures itself and never throws
    delete task;
    VeskFuzz::require(!build.mCancelFlag, "the sector build does not fail");  // nothing but memory could make it

    NavMeshSector const* sector = build.mResult->getSector(0);
    if (sector != nullptr) {
        checkSector(*sector);
    }
    return 0;
}

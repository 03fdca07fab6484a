// The mesh files of the public test scenes (support/scenes.h), pinned by their MD5 digests,
// whichever build of the octree's cube test the processor takes.

#include "build/instructionsets.h"
#include "map/support/buildfixture.h"
#include "map/support/scenemesh.h"
#include "support/scenes.h"

#include <vesk/common/crypto/md5builder.h>
#include <vesk/map/build/navmeshbuild.h>
#include <vesk/map/interface.h>
#include <vesk/map/navmesh/navmeshcontainer.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

using VESK::Map::NavMeshContainer;
using VESK::Map::Build::InstructionSets;
using VESK::Map::Build::NavMeshBuild;

namespace {

struct Case {
    char const* scene;
    float cube;          ///< cube size; sectors of SCENE_SECTOR_CUBES cubes
    char const* digest;  ///< MD5 of the mesh file, in hexadecimal
    bool coarse = false;  ///< the coarse mesh (NavMeshBuildConfig::mCoarseMesh), else the terraced one
};

// The scenes as the scene tests build them (support/scenemesh.h) at three cube sizes, on the
// calling thread alone. The rows are the meshes the build wrote before its speed work, which
// kept every byte, except where a later change altered a mesh on purpose: such a change
// names itself and its reason above the rows it moved. To make one, run
//
//     VESK_RECORD_MESH_DIGESTS=digests.txt test_map --gtest_filter='RecordedMeshes.*'
//
// which writes the current rows to digests.txt (and skips), and paste them below. A change
// that should alter no mesh (a faster equivalent, a move) leaves every row as it is.
//
// Moved at cube 0.3: a rise built to the step (0.9, three cubes) is climbable although the
// difference of two heights rounds a little above it, so the connector links those edges
// (the rows were 6bb447911fbfe92a487829f7048420f8, 63c39d6800f33c05af8ad75a098f4b04 and
// a4f698f60e513381c9eb56d2d4f926bf). At 0.2 and 0.5 no rise lands on the step.
//
// Moved everywhere: every sector's build checksum now starts with the number of the build
// rules, 2, so that sectors stored under the first rules are built again; only the 16
// checksum bytes of each non-empty sector changed. The rows were, in order,
// 80f3a078148524d586f684ff97ece169, 5f563a9d56e8669f6728f09f6ad728d2, ede9e992d89e82e3c31004cdb04060a0,
// 5e8ccac3cbaee9bec5bcee47b0a94729, aeb4a6253e73a84e1b047e87dff225b0, 064a8de05c168ea46e7b3a575b8215e5,
// 0c42ee8b2421890380cafc90cd0eb92f, 8df629c15341d3232c689fadb108a33e, 367b7f3252107e6582d2f1e30847dc5d.
//
// Moved everywhere, with the build rules 3: outline corners are rounded once from the box's
// corner, so that the corners cells share are one float; the edge reducer keeps outlines
// from crossing themselves and leaves edges with a neighbour where they are; the fast
// decomposition measures corners from the outline's first; the connector links an edge only
// to the nearest edge that runs against it, and splits off a part of half a cube that the
// other edge leaves. The rows were, in order,
// dad810aacd0b2eea833685276d79b1ca, 5e8348a91ff4c0eb4ff9c6986e325e6c, 414bb81674cca5111e127bd12550cbba,
// e7cc3873561d41ef36409953116750f8, 016e6554a0aef30853db5adb80a3cfa0, e4a8b414939f7f72776e117f5e0d4eb8,
// cf48c4ddf504d365daf8c148d119ad16, 4599f76b7a6805f77b79ab806b8d94ce, bb18ba4b5dc2cc0df2a06fe32c11d08d.
//
// Moved everywhere, with the build rules 4: every sector's checksum starts with the new rules;
// and where the mesh changed, the connector links edges that overlap by half a cube although
// the overlap rounds a float step short of it, finds an edge a few float steps beside the one
// it tests across a border of its grid, and no longer links edges with a gap between them.
// The rows were, in order,
// ba6bbb3c2d90979fb23730c24a1dc243, 15d1d94ee80ac3bfa5f41f44c0c294a3, 0c2f26c2bd852cd346b9c78f9a37721e,
// f6f9b6543d8059427dcd46bae6bfaee6, 97ca52e36e3765061684b9b161684f5b, c3cf38ed8aacbf8a36fa6f5f361621dd,
// fd3075760d7830f4266ef943d1b2f14b, 8cfca20999a92b236312c3a5b7fd83ad, 31fec67e74ee75e9b035bac5fd8d4887.
//
// Moved everywhere, with the build rules 5: every sector's checksum starts with the new rules;
// and on undulating at cube 0.3 the edge reducer takes a step of one cube for short although
// its corners, rounded each on its own far from the origin, make it a float step longer
// (23 116 nodes become 22 675 as navmesh_demo builds it). The rows were, in order,
// d5715d41bf694ac5377a196d00056d82, ac59deda573c639c01de87cddad30333, 79da8f6c1014fcccc1828a650bedaab6,
// b9aa610d65fc0e5f6b51ed42e61e09dd, 91fc39793f5809aae972e8a8d0812615, fd57eb90f43669f2e650a1665f3d30a5,
// 63b0c326f8d48fd66c19c354b379384b, f5f7faefc58394840e1835af5b2b0aca, 5cf78463cdb6d5d702065e100aa57820.
//
// Moved everywhere, with the build rules 6: every sector's checksum starts with the new rules;
// and the edge reducer flattens only steps of one cube each way, keeping a corner of one cube
// after a longer run, which it used to cut into a sliver (a strip a cube wide ending in a
// wedge a tenth of a cube wide behind a link a cube wide). The rows were, in order,
// eb27d7bc6f6bfc42a24e7e9e072d181c, 12d103868345e3a61baea1689580c7fb, 484ee9d3faacb0473df19880f4e42aa7,
// 1b92026551455dc02f20c45e3d27df6d, 2f99d1cac5ce9fc4667602371132cb76, eccdaacafe75f623605be0fdeab8637d,
// 655e8e899224df8c116c94c3c2074438, b1f099971b34cf6fd67eb41771057fb2, a14b607b63b7fa19bf4fd5b0acf53ca2.
Case const CASES[] = {
    {"dungeon.wrl", 0.2f, "231ed31ddd68d30e8eafbae83a9f8aaf"},
    {"dungeon.wrl", 0.3f, "78624f1444b671039864815f8f02f5e7"},
    {"dungeon.wrl", 0.5f, "b27566918d0653bbb860f539367cd41e"},
    {"nav_test.wrl", 0.2f, "3f09d39c2430febcdc7fd088f93344c5"},
    {"nav_test.wrl", 0.3f, "95efcf81b124527171b925149ba27705"},
    {"nav_test.wrl", 0.5f, "68646a842f531c6e9bc52ac7cb57328e"},
    {"undulating.wrl", 0.2f, "fbd4277856ae48a1501e543554c22732"},
    {"undulating.wrl", 0.3f, "6677c4ec5a2494e2f608901f1bde44e0"},
    {"undulating.wrl", 0.5f, "107fdb10604228aaf0b74a083004f5fd"},
    // Coarse meshes whose sectors cut nodes too rough for one height detail and give the
    // nodes their details again, round after round: many rounds on dungeon at 0.2, one on
    // undulating at 0.3.
    {"dungeon.wrl", 0.2f, "a6d2f441c05d0d203fee7108944d90e5", true},
    {"undulating.wrl", 0.3f, "116c940457bab3df0fdb8c84738d83bf", true},
};

std::string hex(VESK::Common::Crypto::MD5Sum const& sum) {
    std::string text;
    char digits[3];
    for (uint8_t byte : sum.mDigest) {
        std::snprintf(digits, sizeof(digits), "%02x", byte);
        text += digits;
    }
    return text;
}

/// The MD5 of the mesh file of `scene` built at cube size `cube` (the coarse mesh when
/// `coarse`), or a text saying why there is none.
std::string meshDigest(char const* scene, float cube, bool coarse) {
    VeskTest::SceneMesh mesh;
    if (!VeskTest::loadSceneMesh(VeskTest::scenePath(scene), mesh)) {
        return "scene not read";
    }
    VeskTest::SlopeClassifier classifier;
    NavMeshBuild build;
    VeskTest::configureSceneBuild(*build.mBuildConfig);
    build.mBuildConfig->setCubeSize(cube);
    build.mBuildConfig->setSectorSize(VeskTest::SCENE_SECTOR_CUBES * cube);
    build.mBuildConfig->mCoarseMesh = coarse;
    build.mInputGeometry.push_back(mesh.geometry(&classifier));
    build.build(0);
    std::unique_ptr<NavMeshContainer> result(build.mResult);
    build.mResult = nullptr;
    if (result == nullptr) {
        return "no mesh";
    }
    VeskTest::Bytes const file = VeskTest::meshFile(*result);
    VESK::Common::Crypto::MD5Builder digest(VESK::Map::Interface::getGlobalAllocator());
    digest.add(file.data(), static_cast<unsigned int>(file.size()));
    return hex(digest.computeSum());
}

/// Whether the case is built here: under a sanitizer the smallest cubes take too long.
bool builtHere(Case const& c) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return c.cube >= 0.3f;
#else
    (void)c;
    return true;
#endif
}

/// Every run-time choice of instruction set takes its SSE2 build while it lives.
class BaselineInstructions {
public:
    BaselineInstructions() { InstructionSets::forceBaseline(true); }
    ~BaselineInstructions() { InstructionSets::forceBaseline(false); }
    BaselineInstructions(BaselineInstructions const&) = delete;
    BaselineInstructions& operator=(BaselineInstructions const&) = delete;
};

void expectRecordedDigests() {
    for (Case const& c : CASES) {
        if (!builtHere(c)) {
            continue;
        }
        SCOPED_TRACE(std::string(c.scene) + " at cube " + std::to_string(c.cube) + (c.coarse ? ", coarse" : ""));
        EXPECT_EQ(c.digest, meshDigest(c.scene, c.cube, c.coarse));
    }
}

}  // namespace

TEST(RecordedMeshes, ScenesBuildToTheRecordedMeshFiles) {
    VESK_SKIP_WITHOUT_SCENES();
    if (char const* record = std::getenv("VESK_RECORD_MESH_DIGESTS")) {
        std::ofstream out(record);
        for (Case const& c : CASES) {
            char cube[16];
            std::snprintf(cube, sizeof(cube), "%gf", static_cast<double>(c.cube));
            out << "    {\"" << c.scene << "\", " << cube << ", \"" << meshDigest(c.scene, c.cube, c.coarse) << "\""
                << (c.coarse ? ", true" : "") << "},\n";
        }
        GTEST_SKIP() << "recorded the mesh digests in " << record;
    }
    expectRecordedDigests();
}

// A processor without AVX takes the SSE2 build of the cube test: its meshes are the same.
TEST(RecordedMeshes, TheSse2CubeTestBuildsTheRecordedMeshFiles) {
    VESK_SKIP_WITHOUT_SCENES();
    BaselineInstructions const baseline;
    ASSERT_FALSE(InstructionSets::useAvx());
    expectRecordedDigests();
}

#include "map/support/voxelscenes.h"
#include "support/testsupport.h"

#include <vesk/common/container/list.h>
#include <vesk/common/geom/aabb3d.h>
#include <vesk/common/geom/intersect.h>
#include <vesk/map/build/navmeshbuildconfig.h>
#include <vesk/map/build/navmeshoctree.h>
#include <vesk/map/build/triangleclassifier.h>
#include <vesk/map/interface.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <random>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

using namespace VESK::Common;
using Geom::AABB3D;
using Math::Vec3;
using VESK::Map::CharacterInfo;
using VESK::Map::Build::GeometryInfo;
using VESK::Map::Build::NavMeshBuildConfig;
using VESK::Map::Build::NavMeshOctree;
using VESK::Map::Build::OutlinePolygon;
using VESK::Map::Build::SectorTriangleList;
using VESK::Map::Build::TriangleClass;
using VESK::Map::Build::TriangleClassifier;
using VeskTest::BLOCK;
using VeskTest::geometryOf;
using VeskTest::Scene;
using VeskTest::turn;
using VeskTest::turnBack;
using VeskTest::Verdict;
using VeskTest::WALK;

namespace {

using Options = VeskTest::SceneOptions;

struct Outline {
    uint32_t heightClass;
    uint16_t surface;
    std::vector<Vec3<float>> points;  // turned back to up +Z
    std::vector<bool> bridges;
};

std::vector<Outline> outlinesOf(Scene& scene, Options const& run) {
    Container::List<OutlinePolygon> out(VESK::Map::Interface::getGlobalAllocator());
    VeskTest::traceOutlines(scene, run, out);

    std::vector<Outline> outlines;
    for (OutlinePolygon const& polygon : out) {
        Outline outline{polygon.mHeightClass, polygon.mSurfaceTypeID, {}, {}};
        for (auto const& vertex : polygon.mOutline) {
            outline.points.push_back(turnBack(vertex.mPosition, run.mainAxis));
            outline.bridges.push_back(vertex.mBridge);
        }
        outlines.push_back(outline);
    }
    return outlines;
}

std::string pointText(Vec3<float> const& p) {
    std::ostringstream text;
    text << "(" << p.mX + 0.0f << "," << p.mY + 0.0f << "," << p.mZ + 0.0f << ")";  // no "-0"
    return text.str();
}

// "class/surface: (x,y,z) (x,y,z)* ..." per outline, "*" marking bridge vertices, in tracing
// order.
std::string shape(std::vector<Outline> const& outlines) {
    std::string text;
    for (Outline const& outline : outlines) {
        text += (text.empty() ? "" : " | ") + std::to_string(outline.heightClass) + "/" +
                std::to_string(outline.surface) + ":";
        for (std::size_t i = 0; i < outline.points.size(); ++i) {
            text += " " + pointText(outline.points[i]) + (outline.bridges[i] ? "*" : "");
        }
    }
    return text;
}

std::string joinSorted(std::vector<std::string> parts) {
    std::sort(parts.begin(), parts.end());
    std::string text;
    for (std::string const& part : parts) {
        text += (text.empty() ? "" : " | ") + part;
    }
    return text;
}

// The same with each ring starting at its smallest point and the outlines sorted: what
// stays when the traversal order changes.
std::string canonicalShape(std::vector<Outline> outlines) {
    auto less = [](Vec3<float> const& a, Vec3<float> const& b) {
        return a.mX != b.mX ? a.mX < b.mX : (a.mY != b.mY ? a.mY < b.mY : a.mZ < b.mZ);
    };
    std::vector<std::string> parts;
    for (Outline& outline : outlines) {
        std::size_t const first = std::min_element(outline.points.begin(), outline.points.end(), less) -
                                  outline.points.begin();
        std::rotate(outline.points.begin(), outline.points.begin() + first, outline.points.end());
        std::vector<bool> bridges(outline.bridges.begin() + first, outline.bridges.end());
        bridges.insert(bridges.end(), outline.bridges.begin(), outline.bridges.begin() + first);
        outline.bridges = bridges;
        parts.push_back(shape({outline}));
    }
    return joinSorted(parts);
}

// The winding number of `outline` around (px, py) in the x-y plane.
int windingNumber(Outline const& outline, float px, float py) {
    int winding = 0;
    for (std::size_t i = 0; i < outline.points.size(); ++i) {
        Vec3<float> const& a = outline.points[i];
        Vec3<float> const& b = outline.points[(i + 1) % outline.points.size()];
        float const side = (b.mX - a.mX) * (py - a.mY) - (px - a.mX) * (b.mY - a.mY);
        if (a.mY <= py && b.mY > py && side > 0) {
            ++winding;
        } else if (a.mY > py && b.mY <= py && side < 0) {
            --winding;
        }
    }
    return winding;
}

// Per outline "class/surface@height:" and the unit cells of the x-y grid it covers (winding
// number not 0 at the cell's quarter point, which no bridge passes), sorted: the same region
// whatever the traversal order, and wherever the bridges run.
std::string coverage(std::vector<Outline> const& outlines) {
    std::vector<std::string> parts;
    for (Outline const& outline : outlines) {
        std::ostringstream text;
        text << outline.heightClass << "/" << outline.surface << "@" << outline.points.at(0).mZ << ":";
        for (int y = -1; y < 9; ++y) {
            for (int x = -1; x < 9; ++x) {
                if (windingNumber(outline, x + 0.25f, y + 0.25f) != 0) {
                    text << " " << x << "," << y;
                }
            }
        }
        parts.push_back(text.str());
    }
    return joinSorted(parts);
}

// Twice the signed area in the x-y plane: positive when counter-clockwise seen from +Z.
float signedArea(Outline const& outline) {
    float area = 0.0f;
    for (std::size_t i = 0; i < outline.points.size(); ++i) {
        Vec3<float> const& p = outline.points[i];
        Vec3<float> const& q = outline.points[(i + 1) % outline.points.size()];
        area += p.mX * q.mY - q.mX * p.mY;
    }
    return area / 2.0f;
}

}  // namespace

TEST(NavMeshOctree, OneCellGivesItsFourTopCornersCounterClockwise) {
    Scene scene;
    scene.triangle(Vec3<float>(2.2f, 3.2f, 0.5f), Vec3<float>(2.8f, 3.2f, 0.5f), Vec3<float>(2.2f, 3.8f, 0.5f), WALK);
    std::vector<Outline> outlines = outlinesOf(scene, Options());
    EXPECT_EQ("0/0: (3,3,1) (3,4,1) (2,4,1) (2,3,1)", shape(outlines));
    EXPECT_EQ(1.0f, signedArea(outlines.at(0)));
}

TEST(NavMeshOctree, FlatFloorGivesItsFourCornersAboveTheTopCells) {
    // The floor at z = 0 touches the cells below and above it; only the upper ones have
    // nothing above them. Cells reach one cube beyond the floor's far edges, which touch them.
    Scene scene;
    scene.quad(0, 0, 4, 4, 0);
    std::vector<Outline> outlines = outlinesOf(scene, Options());
    EXPECT_EQ("0/0: (0,0,1) (5,0,1) (5,5,1) (0,5,1)", shape(outlines));
}

TEST(NavMeshOctree, HolesAreJoinedToTheOuterBorderByBridges) {
    struct Case {
        char const* name;
        int size;
        std::vector<std::pair<int, int>> holes;
        float area;
        char const* shape;
    };
    Case const cases[] = {
        // A one-cell-wide ring: the hole's border meets the outer one in a merge cell.
        {"thin ring", 3, {{1, 1}}, 8.0f,
         "0/0: (0,0,1) (3,0,1) (3,3,1) (0,3,1) (0,1.5,1) (1,1.5,1) (1,2,1) (2,2,1) (2,1,1) (1,1,1) (1,1.5,1) "
         "(0,1.5,1)"},
        // Wider: the flood fill from both borders meets halfway, and a bridge runs there
        // and back; its vertices at cell top points lie on a line and are simplified away.
        {"thick ring", 5, {{2, 2}}, 24.0f,
         "0/0: (0,0,1) (2.5,0,1) (2.5,2,1) (2,2,1) (2,3,1) (3,3,1) (3,2,1) (2.5,2,1) (2.5,0,1) (5,0,1) (5,5,1) "
         "(0,5,1)"},
        // Five holes, one reached over a bent bridge whose corners stay.
        {"five holes", 7, {{1, 1}, {1, 5}, {5, 1}, {5, 5}, {3, 3}}, 44.0f,
         "0/0: (0,0,1) (7,0,1) (7,1.5,1) (6,1.5,1) (6,1,1) (5,1,1) (5,2,1) (6,2,1) (6,1.5,1) (7,1.5,1) (7,7,1) "
         "(5.5,7,1) (5.5,6,1) (6,6,1) (6,5,1) (5,5,1) (5,6,1) (5.5,6,1) (5.5,7,1) (0,7,1) (0,5.5,1) (1,5.5,1) "
         "(1,6,1) (2,6,1) (2,5,1) (1,5,1) (1,5.5,1) (0,5.5,1) (0,1.5,1) (1,1.5,1) (1,2,1) (1.5,2,1) "
         "(1.5,2.5,1)* (2.5,2.5,1)* (2.5,3.5,1)* (3,3.5,1) (3,4,1) (4,4,1) (4,3,1) (3,3,1) (3,3.5,1) "
         "(2.5,3.5,1)* (2.5,2.5,1)* (1.5,2.5,1)* (1.5,2,1) (2,2,1) (2,1,1) (1,1,1) (1,1.5,1) (0,1.5,1)"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        for (int x = 0; x < c.size; ++x) {
            for (int y = 0; y < c.size; ++y) {
                if (std::find(c.holes.begin(), c.holes.end(), std::make_pair(x, y)) == c.holes.end()) {
                    scene.cell(x, y, 0.5f);
                }
            }
        }
        std::vector<Outline> outlines = outlinesOf(scene, Options());
        ASSERT_EQ(1u, outlines.size());
        EXPECT_EQ(c.area, signedArea(outlines[0])) << "outer border counter-clockwise, holes clockwise";
        EXPECT_EQ(c.shape, shape(outlines));
    }
}

TEST(NavMeshOctree, WalkableCellsNeedRoomAboveThemForAHeightClass) {
    struct Case {
        char const* name;
        std::vector<float> heights;
        void (*fill)(Scene&);
        char const* shape;
    };
    Case const cases[] = {
        // A floor 1.5 below another: one free cell above it, short of the class key 2.
        {"stacked floors, tall character", {2.0f},
         [](Scene& s) {
             s.quad(0, 0, 2, 2, 0);
             s.quad(0, 0, 2, 2, 2.5f);
         },
         "0/0: (0,0,3) (3,0,3) (3,3,3) (0,3,3)"},
        {"stacked floors, short character", {1.0f},
         [](Scene& s) {
             s.quad(0, 0, 2, 2, 0);
             s.quad(0, 0, 2, 2, 2.5f);
         },
         "0/0: (0,0,1) (3,0,1) (3,3,1) (0,3,1) | 0/0: (0,0,3) (3,0,3) (3,3,3) (0,3,3)"},
        // Any triangle right above a cell takes its walkability, also one the classifier rejects.
        {"rejected triangle above", {2.0f},
         [](Scene& s) {
             s.quad(0, 0, 4, 4, 0);
             s.cell(0, 0, 1.5f, BLOCK);
         },
         "0/0: (0,1,1) (1,1,1) (1,0,1) (5,0,1) (5,5,1) (0,5,1)"},
        // Under a roof the clearance is one cube: class 0 of two; cells of different classes
        // are not linked.
        {"two height classes", {1.0f, 2.0f},
         [](Scene& s) {
             s.quad(0, 0, 4, 2, 0);
             s.quad(0, 0, 2, 2, 2.5f);
         },
         "0/0: (0,0,1) (3,0,1) (3,3,1) (0,3,1) | 1/0: (0,0,3) (3,0,3) (3,3,3) (0,3,3) | "
         "1/0: (3,0,1) (5,0,1) (5,3,1) (3,3,1)"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        c.fill(scene);
        Options options;
        options.physicalHeights = c.heights;
        options.box.mMax.mZ = 4;
        EXPECT_EQ(c.shape, canonicalShape(outlinesOf(scene, options)));
    }
}

// The clearance scan passes over empty cubes of every size: a roof r cells above the floor,
// found across cube borders in both directions of up, gives class r - 1 of the keys 1..24;
// no roof within the scan gives the top class.
TEST(NavMeshOctree, ClearanceFindsARoofAcrossEmptyCubesOfAnySize) {
    Options options;
    for (int k = 1; k <= 24; ++k) {
        options.physicalHeights.push_back(static_cast<float>(k));
    }
    options.physicalHeights.erase(options.physicalHeights.begin());  // the default 2
    options.box.mMax.mZ = 40;  // 64 cells per edge
    for (int32_t mainAxis : {1, 0}) {
        options.mainAxis = mainAxis;
        for (int roof : {1, 2, 3, 6, 7, 8, 15, 16, 24, 25, 30}) {
            SCOPED_TRACE(std::to_string(mainAxis) + " roof " + std::to_string(roof));
            Scene scene;
            scene.quad(0, 0, 2, 2, 0);
            scene.quad(0, 0, 2, 2, static_cast<float>(roof) + 1.5f);
            std::vector<Outline> const outlines = outlinesOf(scene, options);
            auto floor = std::find_if(outlines.begin(), outlines.end(),
                                      [](Outline const& o) { return o.points.at(0).mZ == 1.0f; });
            ASSERT_NE(outlines.end(), floor);
            EXPECT_EQ(static_cast<uint32_t>(std::min(roof, 24) - 1), floor->heightClass);
        }
    }
}

// Lookups read a table of the blocks of 2 x 2 x 2 cells over the box the blocks fill, and
// descend the tree instead when that table would be too large: here, for cells far apart on
// all three axes. Either way the outlines, their height classes and bridges are the same.
TEST(NavMeshOctree, CellsFarApartGiveTheOutlinesOfTheirPartsAlone) {
    auto nearPart = [](Scene& s) {
        for (int x = 0; x < 7; ++x) {
            for (int y = 0; y < 7; ++y) {
                if (!((x == 1 && y == 1) || (x == 5 && y == 5) || (x == 3 && y == 3))) {
                    s.cell(x, y, 0.5f);
                }
            }
        }
        s.quad(0, 0, 3, 7, 2.5f);  // a roof over part of it, one cell above the floor
    };
    for (int32_t mainAxis : {1, 0}) {
        SCOPED_TRACE(mainAxis);
        Options options;
        options.mainAxis = mainAxis;
        options.physicalHeights = {1.0f, 2.0f};
        options.box.mMax.mZ = 7;
        Scene alone;
        nearPart(alone);
        std::vector<Outline> expected = outlinesOf(alone, options);
        ASSERT_EQ(3u, expected.size()) << shape(expected);

        Scene far;
        nearPart(far);
        far.quad(120, 120, 124, 124, 120.0f);
        options.box.mMax = Vec3<float>(128, 128, 127);
        std::vector<Outline> const outlines = outlinesOf(far, options);
        Outline farFloor{1, 0, {}, {}};
        // The floor's edges lie on cube faces and touch the cells on both sides.
        for (Vec3<float> const& p : {Vec3<float>(119, 119, 121), Vec3<float>(125, 119, 121),
                                     Vec3<float>(125, 125, 121), Vec3<float>(119, 125, 121)}) {
            farFloor.points.push_back(p);
            farFloor.bridges.push_back(false);
        }
        expected.push_back(farFloor);
        EXPECT_EQ(canonicalShape(expected), canonicalShape(outlines));
    }
}

// The subdivision rules children out by the triangles' bounds and shares the cube test
// between siblings; whatever it skips, the cells it makes must be exactly those whose cube,
// 0.0001 larger, a triangle touches. Random triangles of every size, and floors and walls
// lying on cube faces, in a box of 8 cells per edge; the cell centres are formed as the
// halving forms them.
TEST(NavMeshOctree, OccupiedCellsAreThoseTheirTrianglesTouch) {
    Scene scene;
    std::mt19937 random(17);
    std::uniform_real_distribution<float> coordinate(-1.0f, 9.0f);
    std::uniform_real_distribution<float> offset(-1.5f, 1.5f);
    for (int i = 0; i < 40; ++i) {
        Vec3<float> const a(coordinate(random), coordinate(random), coordinate(random));
        float const scale = i % 3 == 0 ? 4.0f : 1.0f;
        scene.triangle(a, a + Vec3<float>(offset(random), offset(random), offset(random)) * scale,
                       a + Vec3<float>(offset(random), offset(random), offset(random)) * scale, WALK);
    }
    scene.quad(1, 1, 3, 2, 4);          // a floor on the face between two layers of cells
    scene.quad(5, 5, 5.5f, 7, 2.00004f);  // one within the margin above a face, ending inside a cell
    scene.triangle(Vec3<float>(5.99996f, 1, 0), Vec3<float>(5.99996f, 3, 0), Vec3<float>(5.99996f, 1, 3),
                   WALK);  // a wall within the margin before a face

    NavMeshBuildConfig config;
    config.mCubeSize = 1.0f;
    config.mSectorSize = 8.0f;
    config.mUpDirection = NavMeshBuildConfig::MAIN_AXES[1];
    CharacterInfo character;
    character.mName = "walker";
    character.mPhysicalHeight = 2.0f;
    config.addCharacter(character);
    ASSERT_TRUE(config.prepare());
    GeometryInfo const geometry = geometryOf(scene.vertices, scene.indices, &scene.classifier);
    Container::Vector<GeometryInfo> input(VESK::Map::Interface::getGlobalAllocator());
    input.push_back(geometry);
    std::vector<uint32_t> triangles;
    for (uint32_t t = 0; t < geometry.mTriangleCount; ++t) {
        triangles.push_back(t);
    }
    SectorTriangleList list(0, triangles.data(), geometry.mTriangleCount);
    NavMeshOctree octree(config, input);
    Container::List<OutlinePolygon> out(VESK::Map::Interface::getGlobalAllocator());
    octree.build(&list, 1, AABB3D<float>(Vec3<float>(0, 0, 0), Vec3<float>(8, 8, 8)), 1, out);

    // Each axis's cell centres by halving: from the box centre, a quarter of the edge down
    // or up, three times.
    std::vector<float> centres;
    for (int cell = 0; cell < 8; ++cell) {
        float centre = 4.0f;
        float edge = 8.0f;
        for (int bit = 2; bit >= 0; --bit) {
            centre = centre + edge / 4.0f * ((cell >> bit & 1) != 0 ? 1.0f : -1.0f);
            edge = edge / 2.0f;
        }
        centres.push_back(centre);
    }
    int occupied = 0;
    for (int x = 0; x < 8; ++x) {
        for (int y = 0; y < 8; ++y) {
            for (int z = 0; z < 8; ++z) {
                Vec3<float> const centre(centres[x], centres[y], centres[z]);
                bool touched = false;
                for (std::size_t t = 0; t + 2 < scene.indices.size() && !touched; t += 3) {
                    touched = Geom::Intersect::TriangleCube(scene.vertices[scene.indices[t]],
                                                            scene.vertices[scene.indices[t + 1]],
                                                            scene.vertices[scene.indices[t + 2]], centre,
                                                            1.0f + 0.0001f);
                }
                occupied += touched ? 1 : 0;
                EXPECT_EQ(touched, octree.findOctant(Vec3<int32_t>(x, y, z)) != nullptr) << x << "," << y << "," << z;
            }
        }
    }
    EXPECT_GT(occupied, 100);
    EXPECT_LT(occupied, 400);  // some cells empty: the test tells them apart
}

namespace {

// Turns away all triangles but every 29th, and logs the triangle of each call.
class RareClassifier : public TriangleClassifier {
public:
    void classify(TriangleClass& out, GeometryInfo const&, uint32_t triangle) override {
        mCalls.push_back(triangle);
        out.mAccepted = triangle % 29 == 28;
    }
    std::vector<uint32_t> mCalls;
};

class CellOrder : public NavMeshOctree::LeafFunctional {
public:
    void operator()(Vec3<int32_t> const& cell, NavMeshOctree::Octant&) override { mCells.push_back(cell); }
    std::vector<Vec3<int32_t>> mCells;
};

}  // namespace

// A cell's triangles are offered from its first hit on, in list order, each that touches the
// cell, until one is accepted: with lists long enough that the cells of a node ask for the
// later triangles in several runs, and from first hits in any order.
TEST(NavMeshOctree, CellsAreOfferedTheTrianglesThatTouchThemInListOrder) {
    Scene scene;
    std::mt19937 random(29);
    std::uniform_real_distribution<float> coordinate(2.0f, 5.0f);
    std::uniform_real_distribution<float> offset(-2.5f, 2.5f);
    for (int i = 0; i < 200; ++i) {
        Vec3<float> const a(coordinate(random), coordinate(random), coordinate(random));
        scene.triangle(a, a + Vec3<float>(offset(random), offset(random), offset(random)),
                       a + Vec3<float>(offset(random), offset(random), offset(random)), WALK);
    }
    RareClassifier classifier;
    NavMeshBuildConfig config;
    config.mCubeSize = 1.0f;
    config.mSectorSize = 8.0f;
    config.mUpDirection = NavMeshBuildConfig::MAIN_AXES[1];
    CharacterInfo character;
    character.mPhysicalHeight = 2.0f;
    config.addCharacter(character);
    ASSERT_TRUE(config.prepare());
    Container::Vector<GeometryInfo> input(VESK::Map::Interface::getGlobalAllocator());
    input.push_back(geometryOf(scene.vertices, scene.indices, &classifier));
    std::vector<uint32_t> triangles;
    for (uint32_t t = 0; t < input[0].mTriangleCount; ++t) {
        triangles.push_back(t);
    }
    SectorTriangleList list(0, triangles.data(), input[0].mTriangleCount);
    NavMeshOctree octree(config, input);
    Container::List<OutlinePolygon> out(VESK::Map::Interface::getGlobalAllocator());
    octree.build(&list, 1, AABB3D<float>(Vec3<float>(0, 0, 0), Vec3<float>(8, 8, 8)), 1, out);
    CellOrder order;
    octree.traverse(order);

    // The cells are classified in traversal order; their centres lie on the unit grid.
    std::vector<uint32_t> expected;
    int scans = 0;
    for (Vec3<int32_t> const& cell : order.mCells) {
        Vec3<float> const centre(cell.mX + 0.5f, cell.mY + 0.5f, cell.mZ + 0.5f);
        int offered = 0;
        for (uint32_t t = 0; t < input[0].mTriangleCount; ++t) {
            if (Geom::Intersect::TriangleCube(scene.vertices[scene.indices[3 * t]],
                                              scene.vertices[scene.indices[3 * t + 1]],
                                              scene.vertices[scene.indices[3 * t + 2]], centre, 1.0f + 0.0001f)) {
                expected.push_back(t);
                ++offered;
                if (t % 29 == 28) {
                    break;
                }
            }
        }
        scans += offered > 16 ? 1 : 0;
    }
    EXPECT_EQ(expected, classifier.mCalls);
    EXPECT_GT(scans, 10) << "cells asked beyond a first run of triangles";
}

// The coarse mesh's cells ask each triangle's classifier once and hand its verdict to every
// cell the triangle touches: a cell is walkable where a triangle touching it is accepted, as
// when each cell asks on its own, with fewer calls.
TEST(NavMeshOctree, CellsForTheCoarseMeshAskEachTriangleOnceAndGetTheSameVerdicts) {
    Scene scene;
    std::mt19937 random(31);
    std::uniform_real_distribution<float> coordinate(2.0f, 5.0f);
    std::uniform_real_distribution<float> offset(-2.5f, 2.5f);
    for (int i = 0; i < 200; ++i) {
        Vec3<float> const a(coordinate(random), coordinate(random), coordinate(random));
        scene.triangle(a, a + Vec3<float>(offset(random), offset(random), offset(random)),
                       a + Vec3<float>(offset(random), offset(random), offset(random)), WALK);
    }
    NavMeshBuildConfig config;
    config.mCubeSize = 1.0f;
    config.mSectorSize = 8.0f;
    config.mUpDirection = NavMeshBuildConfig::MAIN_AXES[1];
    CharacterInfo character;
    character.mPhysicalHeight = 2.0f;
    config.addCharacter(character);
    ASSERT_TRUE(config.prepare());
    // Each cell's walkable flag, in traversal order.
    class Walkable : public NavMeshOctree::LeafFunctional {
    public:
        void operator()(Vec3<int32_t> const& cell, NavMeshOctree::Octant& leaf) override {
            mLeaves.push_back({cell.mX, cell.mY, cell.mZ, (leaf.mFlags & NavMeshOctree::OCTANT_WALKABLE) != 0 ? 1 : 0});
        }
        std::vector<std::vector<int32_t>> mLeaves;
    };
    RareClassifier perCell;
    RareClassifier once;
    Walkable leaves[2];
    for (int coarse = 0; coarse < 2; ++coarse) {
        Container::Vector<GeometryInfo> input(VESK::Map::Interface::getGlobalAllocator());
        input.push_back(geometryOf(scene.vertices, scene.indices, coarse != 0 ? &once : &perCell));
        std::vector<uint32_t> triangles;
        for (uint32_t t = 0; t < input[0].mTriangleCount; ++t) {
            triangles.push_back(t);
        }
        SectorTriangleList list(0, triangles.data(), input[0].mTriangleCount);
        NavMeshOctree octree(config, input);
        AABB3D<float> const box(Vec3<float>(0, 0, 0), Vec3<float>(8, 8, 8));
        if (coarse != 0) {
            Container::Vector<NavMeshOctree::WalkableCell> cells(VESK::Map::Interface::getGlobalAllocator());
            octree.buildCells(&list, 1, box, 1, cells);
            EXPECT_FALSE(cells.empty());
        } else {
            Container::List<OutlinePolygon> out(VESK::Map::Interface::getGlobalAllocator());
            octree.build(&list, 1, box, 1, out);
        }
        octree.traverse(leaves[coarse]);
    }
    // A cell is walkable where a triangle that touches it is accepted (every 29th).
    ASSERT_FALSE(leaves[1].mLeaves.empty());
    int walkable = 0;
    for (std::vector<int32_t> const& leaf : leaves[1].mLeaves) {
        Vec3<float> const centre(leaf[0] + 0.5f, leaf[1] + 0.5f, leaf[2] + 0.5f);
        int accepted = 0;
        for (uint32_t t = 28; t < scene.indices.size() / 3; t += 29) {
            accepted |= Geom::Intersect::TriangleCube(scene.vertices[scene.indices[3 * t]],
                                                      scene.vertices[scene.indices[3 * t + 1]],
                                                      scene.vertices[scene.indices[3 * t + 2]], centre, 1.0f + 0.0001f)
                            ? 1
                            : 0;
        }
        EXPECT_EQ(accepted, leaf[3]) << "cell " << leaf[0] << ", " << leaf[1] << ", " << leaf[2];
        walkable += leaf[3];
    }
    EXPECT_GT(walkable, 5);
    std::vector<uint32_t> asked = once.mCalls;
    std::sort(asked.begin(), asked.end());
    EXPECT_TRUE(std::adjacent_find(asked.begin(), asked.end()) == asked.end()) << "a triangle asked twice";
    EXPECT_GT(perCell.mCalls.size(), once.mCalls.size());
}

// The coarse build's cells come from a pass of their own (each triangle clipped to the
// columns of cubes it spans, clearances from those columns). They must be the leaves of the
// full build: its walkable leaves with their class and surface, and its other
// leaves with room of a class above them as the steep ones. Floors, ramps and walls on and
// off the cube faces, near the origin and 5 km out, on three main axes.
TEST(NavMeshOctree, CellsForTheCoarseMeshAreTheLeavesOfTheFullBuild) {
    struct Leaf {
        Vec3<int32_t> cell;
        uint8_t flags;
        uint16_t surface;
    };
    class Leaves : public NavMeshOctree::LeafFunctional {
    public:
        void operator()(Vec3<int32_t> const& cell, NavMeshOctree::Octant& leaf) override {
            mLeaves.push_back(Leaf{cell, leaf.mFlags, leaf.mSurfaceTypeID});
        }
        std::vector<Leaf> mLeaves;
    };
    auto const key = [](Vec3<int32_t> const& c) { return std::vector<int32_t>{c.mX, c.mY, c.mZ}; };
    float const cube = 0.3f;
    int checkedWalkable = 0;
    int checkedSteep = 0;
    for (float const origin : {0.0f, 5000.0f}) {
        Scene scene;
        std::mt19937 random(7);
        std::uniform_real_distribution<float> along(0.0f, 32.0f * cube);
        std::uniform_int_distribution<int> face(0, 32);
        std::uniform_real_distribution<float> offset(-1.5f, 1.5f);
        Verdict const kinds[3] = {Verdict{true, 1}, Verdict{true, 2}, BLOCK};
        for (int i = 0; i < 60; ++i) {
            Verdict const kind = kinds[i % 3];
            // Floors on cube faces and between them, large and small.
            float const height = (i % 2 == 0 ? face(random) % 10 : along(random) / 3.0f) * cube;
            float const x0 = origin + along(random);
            float const y0 = origin + along(random);
            float const size = i % 4 == 0 ? 16.0f * cube : 2.0f * cube;
            scene.triangle(Vec3<float>(x0, y0, height), Vec3<float>(x0 + size, y0, height),
                           Vec3<float>(x0, y0 + size, height), kind);
            // Ramps and walls whose corners lie on cube faces.
            float const wx = origin + static_cast<float>(face(random)) * cube;
            float const wy = origin + static_cast<float>(face(random)) * cube;
            scene.triangle(Vec3<float>(wx, wy, 0.0f), Vec3<float>(wx + 3.0f * cube, wy, 0.0f),
                           Vec3<float>(wx, wy, 3.0f * cube), BLOCK);
            float const d[4] = {offset(random), offset(random), offset(random), offset(random)};
            scene.triangle(Vec3<float>(wx, wy, height), Vec3<float>(wx + d[0], wy + d[1], height + 1.0f),
                           Vec3<float>(wx + d[2], wy + d[3], height), kind);
        }
        // Triangles that reach a cube only by its face, its edge or its corner, in the
        // lattice's own coordinates: a floor and a wall in face planes, a sloped triangle
        // with an edge along a cube edge, one that meets the lattice at a corner alone.
        auto const lattice = [&](int i) { return origin + static_cast<float>(i) * cube; };
        float const floorAt = static_cast<float>(4) * cube;
        scene.triangle(Vec3<float>(lattice(20), lattice(20), floorAt), Vec3<float>(lattice(26), lattice(20), floorAt),
                       Vec3<float>(lattice(20), lattice(26), floorAt), Verdict{true, 3});
        scene.triangle(Vec3<float>(lattice(28), lattice(2), 0.0f), Vec3<float>(lattice(28), lattice(8), 0.0f),
                       Vec3<float>(lattice(28), lattice(2), 6.0f * cube), BLOCK);
        scene.triangle(Vec3<float>(lattice(3), lattice(24), 2.0f * cube),
                       Vec3<float>(lattice(3), lattice(28), 2.0f * cube),
                       Vec3<float>(lattice(1), lattice(26), 5.0f * cube), Verdict{true, 1});
        scene.triangle(Vec3<float>(lattice(12), lattice(12), 3.0f * cube),
                       Vec3<float>(lattice(12) - 0.7f * cube, lattice(12) - 0.2f * cube, 3.5f * cube),
                       Vec3<float>(lattice(12) - 0.3f * cube, lattice(12) - 0.9f * cube, 3.8f * cube),
                       Verdict{true, 2});
        scene.triangle(Vec3<float>(lattice(16), lattice(5), 7.0f * cube),
                       Vec3<float>(lattice(16) + 0.6f * cube, lattice(5) + 0.6f * cube, 7.0f * cube),
                       Vec3<float>(lattice(16) + 0.6f * cube, lattice(5) - 0.6f * cube, 7.0f * cube), BLOCK);
        // Shallow ramps through the bottom of the box and through the top of the lower box:
        // a row of cubes there reaches up into one cube of the box and down (or up) out of it,
        // and only those of its columns that reach that cube have it.
        scene.triangle(Vec3<float>(lattice(6), lattice(26), -1.6f * cube),
                       Vec3<float>(lattice(10), lattice(26), -0.6f * cube),
                       Vec3<float>(lattice(6), lattice(30), -0.8f * cube), Verdict{true, 2});
        scene.triangle(Vec3<float>(lattice(22), lattice(10), 4.95f), Vec3<float>(lattice(26), lattice(10), 5.4f),
                       Vec3<float>(lattice(22), lattice(14), 5.2f), Verdict{true, 1});
        // The tall box holds a row of cubes too many for the coarse pass to take more than
        // one row at a time.
        struct Case {
            int32_t mainAxis;
            float top;
        };
        for (Case const& c : {Case{1, 5.0f}, Case{4, 5.0f}, Case{0, 5.0f}, Case{1, 400.0f}}) {
            int32_t const mainAxis = c.mainAxis;
            NavMeshBuildConfig config;
            config.mCubeSize = cube;
            config.mSectorSize = 32.0f * cube;
            config.mUpDirection = NavMeshBuildConfig::MAIN_AXES[mainAxis];
            for (float const height : {1.0f, 2.0f}) {
                CharacterInfo character;
                character.mName = std::to_string(height).c_str();
                character.mPhysicalHeight = height;
                config.addCharacter(character);
            }
            ASSERT_TRUE(config.prepare());
            std::vector<Vec3<float>> turned;
            for (Vec3<float> const& p : scene.vertices) {
                turned.push_back(turn(p, mainAxis));
            }
            Container::Vector<GeometryInfo> input(VESK::Map::Interface::getGlobalAllocator());
            input.push_back(geometryOf(turned, scene.indices, &scene.classifier));
            std::vector<uint32_t> triangles;
            for (uint32_t t = 0; t < input[0].mTriangleCount; ++t) {
                triangles.push_back(t);
            }
            SectorTriangleList list(0, triangles.data(), input[0].mTriangleCount);
            Vec3<float> const a = turn(Vec3<float>(origin, origin, -cube), mainAxis);
            Vec3<float> const b = turn(Vec3<float>(origin + 32.0f * cube, origin + 32.0f * cube, c.top), mainAxis);
            AABB3D<float> const box(Vec3<float>(std::min(a.mX, b.mX), std::min(a.mY, b.mY), std::min(a.mZ, b.mZ)),
                                    Vec3<float>(std::max(a.mX, b.mX), std::max(a.mY, b.mY), std::max(a.mZ, b.mZ)));

            NavMeshOctree full(config, input);
            Container::List<OutlinePolygon> outlines(VESK::Map::Interface::getGlobalAllocator());
            full.build(&list, 1, box, mainAxis, outlines);
            Leaves fullLeaves;
            full.traverse(fullLeaves);
            NavMeshOctree coarse(config, input);
            Container::Vector<NavMeshOctree::WalkableCell> walkable(VESK::Map::Interface::getGlobalAllocator());
            Container::Vector<NavMeshOctree::WalkableCell> steep(VESK::Map::Interface::getGlobalAllocator());
            coarse.buildCells(&list, 1, box, mainAxis, walkable, steep);
            Leaves coarseLeaves;
            coarse.traverse(coarseLeaves);
            // Without leaves: the same lists, in the same order, and nothing left to traverse.
            NavMeshOctree lean(config, input);
            Container::Vector<NavMeshOctree::WalkableCell> leanWalkable(VESK::Map::Interface::getGlobalAllocator());
            Container::Vector<NavMeshOctree::WalkableCell> leanSteep(VESK::Map::Interface::getGlobalAllocator());
            lean.buildCellsWithoutLeaves(&list, 1, box, mainAxis, leanWalkable, leanSteep);
            auto const listed = [](Container::Vector<NavMeshOctree::WalkableCell> const& cells) {
                std::ostringstream text;
                for (NavMeshOctree::WalkableCell const& cell : cells) {
                    text << cell.mCell.mX << "," << cell.mCell.mY << "," << cell.mCell.mZ << "/" << cell.mHeightClass
                         << "/" << cell.mSurfaceTypeID << " ";
                }
                return text.str();
            };
            EXPECT_EQ(listed(walkable), listed(leanWalkable)) << "main axis " << mainAxis << ", top " << c.top;
            EXPECT_EQ(listed(steep), listed(leanSteep)) << "main axis " << mainAxis << ", top " << c.top;
            // The corners handed over as read give the same lists and are taken; one short, they
            // are left alone and the triangles read.
            for (std::size_t const dropped : {std::size_t(0), std::size_t(1)}) {
                Container::Vector<Vec3<float>> corners(VESK::Map::Interface::getGlobalAllocator());
                for (uint32_t const t : triangles) {
                    Vec3<float> read[3];
                    ASSERT_TRUE(input[0].readTriangle(t, read));
                    corners.insert(corners.end(), read, read + 3);
                }
                corners.resize(corners.size() - dropped);
                NavMeshOctree handed(config, input);
                Container::Vector<NavMeshOctree::WalkableCell> handedWalkable(
                    VESK::Map::Interface::getGlobalAllocator());
                Container::Vector<NavMeshOctree::WalkableCell> handedSteep(VESK::Map::Interface::getGlobalAllocator());
                handed.buildCellsWithoutLeaves(&list, 1, box, mainAxis, handedWalkable, handedSteep, &corners);
                SCOPED_TRACE(testing::Message() << "dropped " << dropped << ", main axis " << mainAxis);
                EXPECT_EQ(listed(leanWalkable), listed(handedWalkable));
                EXPECT_EQ(listed(leanSteep), listed(handedSteep));
                EXPECT_EQ(dropped == 0 ? 0u : 3u * triangles.size() - dropped, corners.size());
            }
            Leaves leanLeaves;
            lean.traverse(leanLeaves);
            EXPECT_TRUE(leanLeaves.mLeaves.empty());
            ASSERT_FALSE(walkable.empty());
            EXPECT_EQ(nullptr, lean.findOctant(walkable.front().mCell));

            // The same cubes occupied (the coarse pass makes them column by column).
            std::vector<std::vector<int32_t>> occupiedBy[2];
            for (Leaf const& leaf : fullLeaves.mLeaves) {
                occupiedBy[0].push_back(key(leaf.cell));
            }
            for (Leaf const& leaf : coarseLeaves.mLeaves) {
                occupiedBy[1].push_back(key(leaf.cell));
            }
            std::sort(occupiedBy[0].begin(), occupiedBy[0].end());
            std::sort(occupiedBy[1].begin(), occupiedBy[1].end());
            ASSERT_EQ(occupiedBy[0], occupiedBy[1])
                << "main axis " << mainAxis << ", origin " << origin << ", top " << c.top;
            // The full build's walkable and steep leaves, by the clearance over them and its class.
            std::map<std::vector<int32_t>, Leaf const*> occupied;
            for (Leaf const& leaf : fullLeaves.mLeaves) {
                occupied[key(leaf.cell)] = &leaf;
            }
            int32_t const scan = static_cast<int32_t>(2.0f / cube);
            auto const classOf = [&](Leaf const& leaf, uint32_t& id) {
                int32_t room = scan + 1;
                for (int32_t i = 1; i <= scan + 1; ++i) {
                    if (occupied.count(key(leaf.cell + full.getUp() * i)) != 0) {
                        room = i - 1;
                        break;
                    }
                }
                bool found = false;
                for (auto const& entry : config.mHeightClassifier->getHeightClasses()) {
                    if (room > 0 && entry.first <= cube * static_cast<float>(room)) {
                        id = entry.second;
                        found = true;
                    }
                }
                return found;
            };
            std::vector<std::vector<int32_t>> expected[2];
            for (Leaf const& leaf : fullLeaves.mLeaves) {
                uint32_t id = 0;
                bool const walks = (leaf.flags & NavMeshOctree::OCTANT_WALKABLE) != 0;
                if (classOf(leaf, id)) {
                    std::vector<int32_t> entry = key(leaf.cell);
                    entry.push_back(static_cast<int32_t>(id));
                    entry.push_back(walks ? leaf.surface : 0);
                    expected[walks ? 0 : 1].push_back(entry);
                } else {
                    EXPECT_FALSE(walks) << "the neighbour pass keeps only leaves with room of a class";
                }
            }
            Container::Vector<NavMeshOctree::WalkableCell> const* got[2] = {&walkable, &steep};
            for (int k = 0; k < 2; ++k) {
                std::vector<std::vector<int32_t>> cells;
                for (NavMeshOctree::WalkableCell const& cell : *got[k]) {
                    std::vector<int32_t> entry = key(cell.mCell);
                    entry.push_back(static_cast<int32_t>(cell.mHeightClass));
                    entry.push_back(cell.mSurfaceTypeID);
                    cells.push_back(entry);
                }
                std::sort(expected[k].begin(), expected[k].end());
                std::sort(cells.begin(), cells.end());
                EXPECT_EQ(expected[k], cells) << (k == 0 ? "walkable" : "steep") << ", main axis " << mainAxis
                                              << ", origin " << origin << ", top " << c.top;
            }
            checkedWalkable += static_cast<int>(expected[0].size());
            checkedSteep += static_cast<int>(expected[1].size());
        }
    }
    EXPECT_GT(checkedWalkable, 1000);
    EXPECT_GT(checkedSteep, 1000);
}

TEST(NavMeshOctree, SurfaceTypesAreNotLinked) {
    // The cells on x = 2 touch both halves; the triangle offered first wins them.
    Scene scene;
    scene.quad(0, 0, 2, 4, 0, Verdict{true, 1});
    scene.quad(2, 0, 4, 4, 0, Verdict{true, 2});
    EXPECT_EQ("0/1: (0,0,1) (3,0,1) (3,5,1) (0,5,1) | 0/2: (3,0,1) (5,0,1) (5,5,1) (3,5,1)",
              canonicalShape(outlinesOf(scene, Options())));
}

TEST(NavMeshOctree, CornersSharedByCellsAreTheSameFloatFromEachCellFarFromTheOrigin) {
    // Two surfaces side by side, 5 km out, cubes of 0.3: the corners of their common border
    // are traced from the cells on either side. Summed up from each cell's centre they
    // differed there by a float step, a crack between the two outlines.
    Options run;
    run.cubeSize = 0.3f;
    Vec3<float> const min(5000.0123f, 3000.0456f, -1.0f);
    run.box = AABB3D<float>(min, Vec3<float>(min.mX + 2.4f, min.mY + 2.4f, 3.0f));
    Scene scene;
    scene.quad(min.mX + 0.05f, min.mY + 0.05f, min.mX + 1.15f, min.mY + 2.35f, 0, Verdict{true, 1});
    scene.quad(min.mX + 1.25f, min.mY + 0.05f, min.mX + 2.35f, min.mY + 2.35f, 0, Verdict{true, 2});
    std::vector<Outline> const outlines = outlinesOf(scene, run);
    ASSERT_EQ(2u, outlines.size());
    std::vector<float> xs[2];
    for (int k = 0; k < 2; ++k) {
        for (Vec3<float> const& p : outlines[k].points) {
            xs[k].push_back(p.mX);
        }
        std::sort(xs[k].begin(), xs[k].end());
    }
    // The right side of the one and the left side of the other: one float.
    EXPECT_EQ(xs[0].back(), xs[1].front());
    float const expected = static_cast<float>(static_cast<double>(min.mX) + 4 * static_cast<double>(0.3f));
    EXPECT_EQ(expected, xs[0].back());
}

TEST(NavMeshOctree, CellsWhoseCentreLiesOutsideTheSectorBoxAreNeverMade) {
    struct Case {
        float boxMax;
        char const* shape;
    };
    Case const cases[] = {
        {4.0f, "0/0: (0,0,1) (4,0,1) (4,3,1) (0,3,1)"},
        {3.5f, "0/0: (0,0,1) (4,0,1) (4,3,1) (0,3,1)"},  // a centre on the border is inside
        {3.4f, "0/0: (0,0,1) (3,0,1) (3,3,1) (0,3,1)"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.boxMax);
        Scene scene;
        scene.quad(-3, 0, 6, 2, 0);
        Options options;
        options.box = AABB3D<float>(Vec3<float>(0, 0, -1), Vec3<float>(c.boxMax, c.boxMax, 1));
        EXPECT_EQ(c.shape, canonicalShape(outlinesOf(scene, options)));
    }
}

TEST(NavMeshOctree, OtherMainAxesGiveTheSameOutlines) {
    void (*const scenes[])(Scene&) = {
        [](Scene& s) { s.quad(0, 0, 4, 4, 0); },
        [](Scene& s) {
            for (int x = 0; x < 5; ++x) {
                for (int y = 0; y < 5; ++y) {
                    if (x != 2 || y != 2) {
                        s.cell(x, y, 0.5f);
                    }
                }
            }
        },
        [](Scene& s) {
            s.quad(0, 0, 4, 2, 0);
            s.quad(0, 0, 2, 2, 2.5f);
            s.cell(4, 3, 1.5f, BLOCK);
        },
    };
    for (auto fill : scenes) {
        Scene scene;
        fill(scene);
        Options options;
        options.physicalHeights = {1.0f, 2.0f};
        std::string const upZ = coverage(outlinesOf(scene, options));
        for (int32_t mainAxis : {4, 0}) {
            SCOPED_TRACE(mainAxis);
            options.mainAxis = mainAxis;
            std::vector<Outline> outlines = outlinesOf(scene, options);
            EXPECT_EQ(upZ, coverage(outlines));
            for (Outline const& outline : outlines) {
                EXPECT_GT(signedArea(outline), 0.0f) << "counter-clockwise seen from the up direction";
            }
        }
    }
}

namespace {

// Writes only what its script says, and logs the record each call finds.
class ScriptedClassifier : public TriangleClassifier {
public:
    void classify(TriangleClass& out, GeometryInfo const&, uint32_t triangle) override {
        std::ostringstream seen;
        seen << triangle << ":" << out.mAccepted << "/" << out.mSurfaceTypeID;
        mCalls.push_back(seen.str());
        if (triangle == 0) {
            out.mSurfaceTypeID = 7;  // but not accepted
        } else {
            out.mAccepted = true;
        }
    }
    std::vector<std::string> mCalls;
};

}  // namespace

namespace {

// Cubes of 1 m for one character 1 m high; answers whether the configuration prepared.
bool prepareUnitCubes(NavMeshBuildConfig& config) {
    config.mCubeSize = 1.0f;
    CharacterInfo character;
    character.mPhysicalHeight = 1.0f;
    config.addCharacter(character);
    return config.prepare();
}

}  // namespace

TEST(NavMeshOctree, OneVerdictRecordPassesThroughACellAndTheFirstAcceptanceWins) {
    Scene scene;
    for (int i = 0; i < 3; ++i) {
        scene.cell(2, 2, 0.25f + 0.25f * static_cast<float>(i));
    }
    ScriptedClassifier scripted;
    GeometryInfo const geometry = geometryOf(scene.vertices, scene.indices, &scripted);

    SharedPtr<Memory::Allocator> const& allocator = VESK::Map::Interface::getGlobalAllocator();
    NavMeshBuildConfig config;
    ASSERT_TRUE(prepareUnitCubes(config));
    Container::Vector<GeometryInfo> input(allocator);
    input.push_back(geometry);
    uint32_t triangles[6] = {0, 1, 2, 3, 4, 5};
    SectorTriangleList list(0, triangles, 6);
    Container::List<OutlinePolygon> out(allocator);
    NavMeshOctree octree(config, input);
    octree.build(&list, 1, AABB3D<float>(Vec3<float>(0, 0, -1), Vec3<float>(4, 4, 2)), 1, out);

    EXPECT_EQ(std::vector<std::string>({"0:0/0", "1:0/7"}), scripted.mCalls);
    ASSERT_EQ(1u, out.size());
    EXPECT_EQ(7u, out.front().mSurfaceTypeID);
}

TEST(NavMeshOctree, GivesNothingWhenItCannotWork) {
    SharedPtr<Memory::Allocator> const& allocator = VESK::Map::Interface::getGlobalAllocator();
    Scene scene;
    scene.quad(0, 0, 4, 4, 0);
    Container::Vector<GeometryInfo> input(allocator);
    GeometryInfo const geometry = geometryOf(scene.vertices, scene.indices, &scene.classifier);
    input.push_back(geometry);
    uint32_t triangles[2] = {0, 1};
    SectorTriangleList list(0, triangles, 2);
    // 2^23 units wide: 2^30 cubes of 1/128, 2^31 of 1/256.
    AABB3D<float> const box(Vec3<float>(0, 0, -1), Vec3<float>(8388608.0f, 8388608.0f, 1));
    Container::List<OutlinePolygon> out(allocator);

    struct Case {
        char const* name;
        float cubeSize;
        bool prepared;
        int32_t mainAxis;
        char const* assertion;
    };
    Case const cases[] = {
        {"unprepared configuration", 1.0f, false, 1, "heightClass\nError Message: No heightclassifier set in buildconfig"},
        {"over 30 levels", 1.0f / 256, true, 1,
         "depth <= MAX_DEPTH\nError Message: Sector needs too many cubes per edge, increase the cube size or "
         "decrease the sector size"},
        {"main axis 6", 1.0f, true, 6, "mainAxis >= 0 && mainAxis < 6\nError Message: Invalid main axis 6"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        NavMeshBuildConfig config;
        config.addCharacter(CharacterInfo());
        if (c.prepared) {
            ASSERT_TRUE(config.prepare());
        }
        // Set after prepare, which refuses sectors of so many cubes: the octree guards itself.
        config.mCubeSize = c.cubeSize;
        NavMeshOctree octree(config, input);
        octree.build(&list, 1, box, c.mainAxis, out);
        EXPECT_EQ(c.assertion, VeskTest::takeSingleAssertion());
        EXPECT_TRUE(out.empty());
    }

    // 30 levels still build.
    NavMeshBuildConfig config;
    config.addCharacter(CharacterInfo());
    ASSERT_TRUE(config.prepare());
    config.mCubeSize = 1.0f / 128;
    NavMeshOctree octree(config, input);
    uint32_t one[1] = {0};
    SectorTriangleList tiny(0, one, 1);
    Scene speck;
    speck.triangle(Vec3<float>(1.001f, 1.001f, 0.001f), Vec3<float>(1.002f, 1.001f, 0.001f),
                   Vec3<float>(1.001f, 1.002f, 0.001f), WALK);
    input[0].mVertexData = speck.vertices.data();
    octree.build(&tiny, 1, box, 1, out);
    EXPECT_FALSE(out.empty());
}

namespace {

// Accepts every triangle and counts its calls: one per cell the voxel work makes.
class CountingClassifier : public TriangleClassifier {
public:
    void classify(TriangleClass& out, GeometryInfo const&, uint32_t) override {
        ++mCalls;
        out.mAccepted = true;
    }
    uint32_t mCalls = 0;
};

}  // namespace

TEST(NavMeshOctree, ACancelFlagSeenSetStopsTheBuildAtTheNeighbourPassAtTheLatest) {
    // A small sector's voxel work has too few steps to look at the flag: it runs to its end,
    // and the neighbour pass looks before it fills its table (a single fill of hundreds of
    // megabytes in a large sector).
    struct Case {
        bool raised;
        std::size_t outlines;
    };
    for (Case const& c : {Case{false, 1}, Case{true, 0}}) {
        SCOPED_TRACE(c.raised ? "raised" : "lowered");
        SharedPtr<Memory::Allocator> const& allocator = VESK::Map::Interface::getGlobalAllocator();
        Scene scene;
        scene.quad(0, 0, 4, 4, 0.5f);
        CountingClassifier counting;
        Container::Vector<GeometryInfo> input(allocator);
        input.push_back(geometryOf(scene.vertices, scene.indices, &counting));
        uint32_t triangles[2] = {0, 1};
        SectorTriangleList list(0, triangles, 2);
        NavMeshBuildConfig config;
        ASSERT_TRUE(prepareUnitCubes(config));
        std::atomic<bool> cancel(c.raised);
        Container::List<OutlinePolygon> out(allocator);
        NavMeshOctree octree(config, input);
        octree.setCancelFlag(&cancel);
        octree.build(&list, 1, AABB3D<float>(Vec3<float>(0, 0, -1), Vec3<float>(4, 4, 2)), 1, out);

        EXPECT_EQ(16u, counting.mCalls);  // every cell of the floor: the voxel work ran to its end
        EXPECT_EQ(c.raised, octree.wasCancelled());
        EXPECT_EQ(c.outlines, out.size());
    }
}

TEST(NavMeshOctree, ACancelledCellPassAppendsNoCell) {
    // A floor of 32 x 32 cubes in a box so tall that the column pass takes one row of columns
    // at a time: the flag is first looked at once most rows have handed out their cubes.
    struct Case {
        char const* name;
        bool withoutLeaves;
        bool raised;
        std::size_t cells;
    };
    Case const cases[] = {{"with leaves", false, false, 1024},
                          {"with leaves, cancelled", false, true, 0},
                          {"without leaves", true, false, 1024},
                          {"without leaves, cancelled", true, true, 0}};
    SharedPtr<Memory::Allocator> const& allocator = VESK::Map::Interface::getGlobalAllocator();
    Scene scene;
    scene.quad(0, 0, 32, 32, 0.5f);
    Container::Vector<GeometryInfo> input(allocator);
    input.push_back(geometryOf(scene.vertices, scene.indices, &scene.classifier));
    uint32_t triangles[2] = {0, 1};
    SectorTriangleList list(0, triangles, 2);
    NavMeshBuildConfig config;
    ASSERT_TRUE(prepareUnitCubes(config));
    AABB3D<float> const box(Vec3<float>(0, 0, -1), Vec3<float>(32, 32, 2000));
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> cancel(c.raised);
        NavMeshOctree::WalkableCell const earlier{Vec3<int32_t>(7, 7, 7), 7, 7};
        Container::Vector<NavMeshOctree::WalkableCell> walkable(1, earlier, allocator);
        Container::Vector<NavMeshOctree::WalkableCell> steep(1, earlier, allocator);
        NavMeshOctree octree(config, input);
        octree.setCancelFlag(&cancel);
        if (c.withoutLeaves) {
            octree.buildCellsWithoutLeaves(&list, 1, box, 1, walkable, steep);
        } else {
            octree.buildCells(&list, 1, box, 1, walkable, steep);
        }
        EXPECT_EQ(c.raised, octree.wasCancelled());
        EXPECT_EQ(1 + c.cells, walkable.size());
        EXPECT_EQ(1u, steep.size());
        EXPECT_EQ(7, walkable[0].mCell.mX);
        EXPECT_EQ(7, steep[0].mCell.mX);
    }
}

TEST(NavMeshOctree, SkipsTrianglesThatCannotBeRead) {
    Scene scene;
    scene.quad(0, 0, 4, 4, 0);
    float const nan = std::numeric_limits<float>::quiet_NaN();
    scene.triangle(Vec3<float>(0, 0, 0), Vec3<float>(nan, 0, 0), Vec3<float>(0, 4, 3), WALK);
    scene.triangle(Vec3<float>(0, 0, 0), Vec3<float>(1e30f, 1e30f, 0), Vec3<float>(0, 4, 3), WALK);
    EXPECT_EQ("0/0: (0,0,1) (5,0,1) (5,5,1) (0,5,1)", shape(outlinesOf(scene, Options())));
}

TEST(NavMeshOctree, CollinearVerticesAreRemoved) {
    struct Case {
        char const* name;
        std::vector<Vec3<float>> ring;
        char const* result;
    };
    Case const cases[] = {
        {"straight run", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}, "(0,0,0) (2,0,0) (2,2,0) (0,2,0)"},
        {"first vertex removed", {{1, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {0, 0, 0}},
         "(2,0,0) (2,2,0) (0,2,0) (0,0,0)"},
        // The first vertex turns by 1.15 degrees until its bent predecessor goes; tested once
        // more at the end, it turns by 0.57 degrees and goes too.
        {"first vertex tested again",
         {{0, 0, 0}, {1, 0, 0}, {1, 2, 0}, {-3, 2, 0}, {-3, 0.03f, 0}, {-1, 0.02f, 0}},
         "(1,0,0) (1,2,0) (-3,2,0) (-3,0.03,0)"},
        {"within the tolerance", {{0, 0, 0}, {1, 0.008f, 0}, {2, 0, 0}, {2, 2, 0}}, "(0,0,0) (2,0,0) (2,2,0)"},
        {"beyond it", {{0, 0, 0}, {1, 0.02f, 0}, {2, 0, 0}, {2, 2, 0}}, "(0,0,0) (1,0.02,0) (2,0,0) (2,2,0)"},
        {"repeated vertex", {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, "(0,0,0) (0,0,0) (1,0,0) (1,1,0)"},
        {"would leave two", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, ""},
    };
    SharedPtr<Memory::Allocator> const& allocator = VESK::Map::Interface::getGlobalAllocator();
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        OutlinePolygon polygon(allocator);
        for (Vec3<float> const& p : c.ring) {
            polygon.mOutline.push_back(VESK::Map::Build::OutlineVertex(p, false));
        }
        NavMeshOctree::simplifyCollinear(polygon, 0.017453292f);
        std::string text;
        for (auto const& vertex : polygon.mOutline) {
            text += (text.empty() ? "" : " ") + pointText(vertex.mPosition);
        }
        EXPECT_EQ(c.result, text);
    }

    OutlinePolygon two(allocator);
    two.mOutline.push_back(VESK::Map::Build::OutlineVertex(Vec3<float>(0, 0, 0), false));
    two.mOutline.push_back(VESK::Map::Build::OutlineVertex(Vec3<float>(1, 0, 0), false));
    NavMeshOctree::simplifyCollinear(two, 0.017453292f);
    EXPECT_EQ("polygon.size() >= 3", VeskTest::takeSingleAssertion());
    EXPECT_EQ(2u, two.mOutline.size());
}

TEST(NavMeshOctree, RandomCellPatternsGiveOneOutlinePerRegion) {
    // Random patterns of cells on one level, of one or two surface types, on the three
    // kinds of main axis. Each outline must cover the quarters of its own cells and nothing
    // else, once; its signed area must be what it covers. A bridge that ends in a cell with
    // more than one border edge leaves that cell over the first open side clockwise from
    // where it came in, skipping the border edges in between: such a cell keeps two or
    // three of its four quarters.
    for (unsigned seed = 1; seed <= 1000; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        int const size = 3 + static_cast<int>(seed % 6);
        int const density = 30 + static_cast<int>(random() % 65);
        int const surfaces = seed % 2 == 0 ? 2 : 1;
        Scene scene;
        std::map<std::pair<int, int>, int> filled;
        for (int x = 0; x < size; ++x) {
            for (int y = 0; y < size; ++y) {
                if (static_cast<int>(random() % 100) < density) {
                    int const surface = 1 + static_cast<int>(random() % surfaces);
                    filled[std::make_pair(x, y)] = surface;
                    scene.cell(x, y, 0.5f, Verdict{true, static_cast<uint16_t>(surface)});
                }
            }
        }
        Options options;
        options.mainAxis = seed % 3 == 0 ? 1 : (seed % 3 == 1 ? 4 : 0);
        std::vector<Outline> outlines = outlinesOf(scene, options);

        // Regions: cells joined over their sides, of one surface type.
        std::size_t regions = 0;
        std::map<std::pair<int, int>, bool> seen;
        for (auto const& start : filled) {
            if (seen[start.first]) {
                continue;
            }
            ++regions;
            std::vector<std::pair<int, int>> open(1, start.first);
            seen[start.first] = true;
            while (!open.empty()) {
                std::pair<int, int> const at = open.back();
                open.pop_back();
                int const steps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
                for (auto const& step : steps) {
                    std::pair<int, int> const next(at.first + step[0], at.second + step[1]);
                    auto cell = filled.find(next);
                    if (cell != filled.end() && cell->second == start.second && !seen[next]) {
                        seen[next] = true;
                        open.push_back(next);
                    }
                }
            }
        }
        EXPECT_EQ(regions, outlines.size());

        std::map<std::pair<int, int>, int> quarters;
        for (Outline const& outline : outlines) {
            ASSERT_GE(outline.points.size(), 4u);
            int covered = 0;
            for (int x = 0; x < size; ++x) {
                for (int y = 0; y < size; ++y) {
                    for (float qx : {0.25f, 0.75f}) {
                        for (float qy : {0.25f, 0.75f}) {
                            int const winding = windingNumber(outline, x + qx, y + qy);
                            ASSERT_TRUE(winding == 0 || winding == 1) << shape(outlines);
                            if (winding == 1) {
                                auto cell = filled.find(std::make_pair(x, y));
                                ASSERT_TRUE(cell != filled.end() && cell->second == outline.surface) << shape(outlines);
                                ++quarters[cell->first];
                                ++covered;
                            }
                        }
                    }
                }
            }
            EXPECT_EQ(0.25f * static_cast<float>(covered), signedArea(outline)) << shape(outlines);
        }
        for (auto const& cell : filled) {
            int const covered = quarters[cell.first];
            EXPECT_TRUE(covered == 4 || covered == 3 || covered == 2)
                << cell.first.first << "," << cell.first.second << ": " << covered << " " << shape(outlines);
        }
    }
}

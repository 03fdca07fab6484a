// The grids over the nodes' height details, by which a ground height weighs a few of a
// detail's triangles instead of all of them: the heights are those of all the triangles.

#include "map/support/scenemesh.h"
#include "navmesh/groundsurface.h"
#include "support/scenes.h"

#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/map/navmesh/navmeshsector.h>
#include <vesk/map/navmesh/nodeheightdetail.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

using VESK::Common::Math::Vec2;
using VESK::Common::Math::Vec3;
using VESK::Map::NavMeshContainer;
using VESK::Map::NavMeshSector;
using VESK::Map::NodeHeightDetail;
namespace GroundSurface = VESK::Map::GroundSurface;

namespace {

uint32_t bitsOf(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

class DetailGrids : public ::testing::TestWithParam<char const*> {};

}  // namespace

// On every node of a scene's coarse mesh that has a height detail, at points where the
// choice among its triangles is hardest (its points, where many triangles meet, and points a
// few float steps off them; the middles of their sides, which two triangles share; points
// just inside and outside its box, far off it, and scattered), the sector answers the ground that the detail's triangles give
// weighed one by one in their order, bit for bit. Undulating lies 5 km from the origin,
// where the float steps of the coordinates are largest.
TEST_P(DetailGrids, GiveTheGroundOfAllTheDetailsTrianglesBitForBit) {
    VESK_SKIP_WITHOUT_SCENES();
    VeskTest::SceneMesh scene;
    ASSERT_TRUE(VeskTest::loadSceneMesh(VeskTest::scenePath(GetParam()), scene));
    VeskTest::SlopeClassifier classifier;
    for (float const cube : {0.3f, 0.1f}) {
        SCOPED_TRACE(cube);
        std::unique_ptr<NavMeshContainer> mesh = VeskTest::buildSceneMesh(scene, cube, classifier, true);
        ASSERT_NE(nullptr, mesh);
        Vec3<float> const xAxis = mesh->getXAxis();
        Vec3<float> const yAxis = mesh->getYAxis();
        Vec3<float> const up = mesh->getUpDirection();
        std::mt19937 random(97);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        uint32_t detailed = 0;
        uint64_t probes = 0;
        for (uint32_t s = 0; s < mesh->getNumSectors(); ++s) {
            NavMeshSector const* sector = mesh->getSector(s);
            for (uint32_t n = 0; sector != nullptr && n < sector->getNumNodes(); ++n) {
                NodeHeightDetail const detail = sector->getNodeHeightDetail(n);
                if (detail.isEmpty()) {
                    continue;
                }
                ++detailed;
                std::vector<Vec3<float>> points;
                Vec3<float> low = detail.mPoints[0];
                Vec3<float> high = detail.mPoints[0];
                for (uint32_t k = 0; k < detail.mNumPoints; ++k) {
                    points.push_back(detail.mPoints[k]);
                    // A few float steps off the point every way: just outside the boxes of the
                    // triangles that meet there, and on the detail's rim just outside it.
                    for (float const steps : {-3.0f, 3.0f}) {
                        for (int axis = 0; axis < 3; ++axis) {
                            Vec3<float> nudged = detail.mPoints[k];
                            float& c = axis == 0 ? nudged.mX : axis == 1 ? nudged.mY : nudged.mZ;
                            c += steps * (std::nextafter(std::fabs(c), INFINITY) - std::fabs(c));
                            points.push_back(nudged);
                        }
                    }
                    low = Vec3<float>(std::min(low.mX, detail.mPoints[k].mX), std::min(low.mY, detail.mPoints[k].mY),
                                      std::min(low.mZ, detail.mPoints[k].mZ));
                    high = Vec3<float>(std::max(high.mX, detail.mPoints[k].mX),
                                       std::max(high.mY, detail.mPoints[k].mY),
                                       std::max(high.mZ, detail.mPoints[k].mZ));
                }
                for (uint32_t t = 0; t < detail.mNumTriangles; ++t) {
                    for (uint32_t i = 0; i < 3; ++i) {
                        Vec3<float> const& a = detail.mPoints[detail.mTriangles[3 * t + i]];
                        Vec3<float> const& b = detail.mPoints[detail.mTriangles[3 * t + (i + 1) % 3]];
                        points.push_back((a + b) * 0.5f);
                    }
                }
                Vec3<float> const size = high - low;
                for (float const margin : {-1e-3f, 0.0f, 1e-3f, 0.5f, 40.0f}) {
                    for (int k = 0; k < 8; ++k) {
                        points.push_back(low - size * margin +
                                         Vec3<float>(unit(random), unit(random), unit(random)) * (1.0f + 2.0f * margin) *
                                             size.length());
                    }
                    points.push_back(low - size * margin);
                    points.push_back(high + size * margin);
                }
                for (Vec3<float> const& point : points) {
                    Vec2<float> const plane(xAxis.dot(point), yAxis.dot(point));
                    float const all = GroundSurface::interpolate(
                        plane, detail.mNumTriangles,
                        [&](uint32_t t, uint32_t i) -> Vec3<float> const& {
                            return detail.mPoints[detail.mTriangles[3 * t + i]];
                        },
                        xAxis, yAxis, [&](Vec3<float> const& p) { return up.dot(p); });
                    ASSERT_EQ(bitsOf(all), bitsOf(sector->getGroundHeight(point, n)))
                        << "node " << s << ":" << n << " at " << point.mX << " " << point.mY << " " << point.mZ;
                    ++probes;
                }
            }
        }
        // Many nodes with many triangles each, or the test says little.
        EXPECT_GT(detailed, 50u);
        EXPECT_GT(probes, 5000u);
    }
}

INSTANTIATE_TEST_SUITE_P(Vrml2, DetailGrids, ::testing::Values("dungeon.wrl", "undulating.wrl"),
                         [](::testing::TestParamInfo<char const*> const& info) {
                             std::string name = info.param;
                             return name.substr(0, name.find('.'));
                         });

#include <vesk/common/debug/assert.h>
#include <vesk/map/build/heightclassifier.h>
#include <vesk/map/build/indexedsurfacepolygonset.h>
#include <vesk/map/build/navmeshbuild.h>
#include <vesk/map/build/navmeshbuildconfig.h>
#include <vesk/map/build/navmeshconnector.h>
#include <vesk/map/build/sectorinterconnectbuildtask.h>
#include <vesk/map/navmesh/globalnodeid.h>
#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/map/navmesh/navmeshsector.h>

#include "build/gridplane.h"
#include "memory/mapallocator.h"
#include "navmesh/vec3axis.h"

#include <algorithm>
#include <memory>

namespace VESK {
namespace Map {
namespace Build {

using Common::SharedPtr;
using Common::Container::Vector;
using Common::Math::Vec2;
using Common::Math::Vec3;
using Common::Memory::Allocator;

namespace {

constexpr uint32_t NO_NEIGHBOUR = GlobalNodeID::INVALID_NODEID;
/// Links the nodes had before are kept aside and stand in the set as OLD_LINK_TOP - k for
/// the k-th of them: values above every polygon index, which the connector leaves alone.
/// (The link itself cannot stand there: sector 16382's last node is 0xFFFBFFFF, and every
/// offset above the polygon indices would run into INVALID_NODEID.)
constexpr uint32_t OLD_LINK_TOP = NO_NEIGHBOUR - 1;

/// A closed rectangle in the grid plane.
struct Strip {
    float mMinFirst;
    float mMinSecond;
    float mMaxFirst;
    float mMaxSecond;

    bool holds(Vec2<float> const& p) const {
        return p.mX >= mMinFirst && p.mX <= mMaxFirst && p.mY >= mMinSecond && p.mY <= mMaxSecond;
    }
};

/// The strip one cube wide along `side` of the cell, grown by the margin first.
Strip borderStrip(SectorGridInfo const& cell, uint32_t side, float cube) {
    float const margin = SectorInterConnectBuildTask::BORDER_MARGIN;
    float const x0 = cell.mMinX;
    float const y0 = cell.mMinY;
    float const x1 = cell.mMinX + cell.mEdgeLength;
    float const y1 = cell.mMinY + cell.mEdgeLength;
    Strip strip{std::min(x0, x1) - margin, std::min(y0, y1) - margin, std::max(x0, x1) + margin,
                std::max(y0, y1) + margin};
    switch (side) {
        case 0:
            strip.mMaxSecond = strip.mMinSecond + cube;
            break;
        case 1:
            strip.mMinFirst = strip.mMaxFirst - cube;
            break;
        case 2:
            strip.mMinSecond = strip.mMaxSecond - cube;
            break;
        default:
            strip.mMaxFirst = strip.mMinFirst + cube;
            break;
    }
    return strip;
}

/// The border nodes of both sectors in one polygon set, and where each came from.
class BorderSet {
public:
    explicit BorderSet(SharedPtr<Allocator> const& allocator)
        : mSet(allocator), mNodeList(allocator), mVertexList(allocator), mOldLinks(allocator) {}

    /// Copies every node of `sector` with a corner in `strip`; answers how many.
    uint32_t copyBorderNodes(NavMeshSector const& sector, Strip const& strip, GridPlane const& plane) {
        uint32_t copied = 0;
        for (uint32_t n = 0; n < sector.getNumNodes(); ++n) {
            NavMeshNode const& node = sector.getNode(n);
            bool touches = false;
            for (uint32_t e = 0; e < node.mNumEdges && !touches; ++e) {
                touches = strip.holds(plane.project(sector.getVertex(node.mEdges[e].mVertexID)));
            }
            if (touches) {
                copyNode(sector, n);
                ++copied;
            }
        }
        return copied;
    }

    IndexedSurfacePolygonSet mSet;
    /// Per polygon of the set: its node's index in its own sector.
    Vector<uint32_t> mNodeList;
    /// Per vertex of the set (as copied): its id in its own sector.
    Vector<uint32_t> mVertexList;
    /// The links the copied edges had.
    Vector<uint32_t> mOldLinks;

private:
    void copyNode(NavMeshSector const& sector, uint32_t nodeID) {
        NavMeshNode const& node = sector.getNode(nodeID);
        mSet.mPolygons.emplace_back(mSet.mPolygons.get_allocator().getAllocator());
        IndexedSurfacePolygon& polygon = mSet.mPolygons.back();
        polygon.mHeightClass = node.mHeightClass;
        polygon.mSurfaceTypeID = node.mSurfaceTypeID;
        polygon.mPolygon.reserve(node.mNumEdges);
        for (uint32_t e = 0; e < node.mNumEdges; ++e) {
            NodeEdge const& edge = node.mEdges[e];
            uint32_t neighbour = NO_NEIGHBOUR;
            if (edge.mNeighbour.isValid()) {
                neighbour = OLD_LINK_TOP - static_cast<uint32_t>(mOldLinks.size());
                mOldLinks.push_back(edge.mNeighbour);
            }
            polygon.mPolygon.push_back(SurfacePolygonEdge(static_cast<uint32_t>(mSet.mVertices.size()), neighbour));
            mSet.mVertices.push_back(sector.getVertex(edge.mVertexID));
            mVertexList.push_back(edge.mVertexID);
        }
        mNodeList.push_back(nodeID);
    }
};

/// One side of the pair as the write-back sees it.
struct PairSide {
    NavMeshSector* mSector;
    uint32_t mFirstPolygon;  ///< its polygons in the set: [mFirstPolygon, mEndPolygon)
    uint32_t mEndPolygon;
    uint32_t mFirstVertex;   ///< its copied vertices: [mFirstVertex, mEndVertex)
    uint32_t mEndVertex;

    bool ownsPolygon(uint32_t index) const { return index >= mFirstPolygon && index < mEndPolygon; }
    bool ownsVertex(uint32_t index) const { return index >= mFirstVertex && index < mEndVertex; }
};

/// Writes the set's polygons of `own` back into its sector's nodes.
void writeBack(BorderSet const& border, PairSide const& own, PairSide const& other,
               SharedPtr<Allocator> const& allocator) {
    uint32_t const numPolygons = static_cast<uint32_t>(border.mSet.mPolygons.size());
    NavMeshSector& sector = *own.mSector;
    Vector<Vec3<float>> added(allocator);
    Vector<NodeEdge> edges(allocator);
    for (uint32_t p = own.mFirstPolygon; p < own.mEndPolygon; ++p) {
        IndexedSurfacePolygon const& polygon = border.mSet.mPolygons[p];
        edges.clear();
        for (SurfacePolygonEdge const& entry : polygon.mPolygon) {
            NodeEdge edge{0, GlobalNodeID::INVALID_NODEID};
            if (own.ownsVertex(entry.mVertexID)) {
                edge.mVertexID = border.mVertexList[entry.mVertexID];
            } else {
                // A vertex the connector added: each use becomes a vertex of its own.
                edge.mVertexID = sector.getNumVertices() + static_cast<uint32_t>(added.size());
                added.push_back(border.mSet.mVertices[entry.mVertexID]);
            }
            uint32_t const neighbour = entry.mNeighbourID;
            if (neighbour < numPolygons) {
                NavMeshSector const* target = own.ownsPolygon(neighbour) ? own.mSector : other.mSector;
                edge.mNeighbour = GlobalNodeID(target->getID(), border.mNodeList[neighbour]);
            } else if (neighbour != NO_NEIGHBOUR) {
                edge.mNeighbour = border.mOldLinks[OLD_LINK_TOP - neighbour];
            }
            edges.push_back(edge);
        }
        sector.setNodeEdges(border.mNodeList[p], edges.data(), static_cast<uint32_t>(edges.size()));
    }
    sector.appendVertices(added.data(), static_cast<uint32_t>(added.size()));
}

}  // namespace

SectorInterConnectBuildTask::SectorInterConnectBuildTask(NavMeshBuild* build, uint32_t side, uint32_t sector,
                                                         uint32_t neighbour)
    : mBuild(build), mSide(side), mSector(sector), mNeighbour(neighbour) {}

SectorInterConnectBuildTask::~SectorInterConnectBuildTask() = default;

void SectorInterConnectBuildTask::run() {
    VESK_ASSERT_COND(mSide < 4, "side < 4", "Invalid sector side");
    if (mSide >= 4 || mBuild == nullptr || mBuild->mResult == nullptr || mBuild->mBuildConfig == nullptr ||
        mBuild->mBuildConfig->mHeightClassifier == nullptr) {
        return;
    }
    NavMeshContainer& result = *mBuild->mResult;
    NavMeshSector* first = result.getSector(mSector);
    NavMeshSector* second = result.getSector(mNeighbour);
    if (first == nullptr || second == nullptr) {
        return;
    }
    NavMeshBuildConfig const& config = *mBuild->mBuildConfig;
    SharedPtr<Allocator> const work = getWorkerAllocator().isNull() ? allocatorOf(*this) : getWorkerAllocator();
    GridPlane const plane(config.mVerticalComponent);
    float const cube = config.mCubeSize;

    BorderSet border(work);
    uint32_t const firstCount = border.copyBorderNodes(*first, borderStrip(first->getGridInfo(), mSide, cube), plane);
    uint32_t const firstVertices = static_cast<uint32_t>(border.mSet.mVertices.size());
    border.copyBorderNodes(*second, borderStrip(second->getGridInfo(), (mSide + 2) % 4, cube), plane);
    uint32_t const numPolygons = static_cast<uint32_t>(border.mSet.mPolygons.size());
    uint32_t const numVertices = static_cast<uint32_t>(border.mSet.mVertices.size());
    if (numPolygons == 0) {
        return;
    }

    HeightClassifier const& heights = *config.mHeightClassifier;
    float const upSign = axisComponent(NavMeshBuildConfig::MAIN_AXES[config.mMainAxis], plane.mVertical);
    {
        std::unique_ptr<NavMeshConnector> connector(checkedNew(new (work) NavMeshConnector(cube)));
        connector->setSlopedEdges(config.mCoarseMesh);
        connector->connect(border.mSet, heights.getMaxJumpHeight(), heights.getMaxFallHeight(), upSign,
                           config.mVerticalComponent);
    }

    PairSide const firstSide{first, 0, firstCount, 0, firstVertices};
    PairSide const secondSide{second, firstCount, numPolygons, firstVertices, numVertices};
    writeBack(border, firstSide, secondSide, work);
    writeBack(border, secondSide, firstSide, work);
}

}  // namespace Build
}  // namespace Map
}  // namespace VESK

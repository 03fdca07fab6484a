#ifndef VESK_MAP_PATH_COMPILEDSEARCHCONFIG_H
#define VESK_MAP_PATH_COMPILEDSEARCHCONFIG_H

#include <vesk/common/container/vector.h>
#include <vesk/common/math/vec3.h>
#include <vesk/map/api.h>
#include <vesk/map/mapmemorypool.h>
#include <vesk/map/navmesh/globalnodeid.h>
#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/map/navmesh/navmeshnode.h>
#include <vesk/map/navmesh/navmeshsector.h>
#include <vesk/map/path/compiledsearchconfigptr.h>
#include <vesk/map/path/multistatecharacter.h>

#include <cfloat>
#include <cstdint>

namespace VESK {
namespace Map {
namespace Path {

class SearchConfig;

/// A SearchConfig compiled for one mesh: the step limits every agent of it manages and, per
/// height class of the mesh, a table of surface cost factors.
///
/// - Step limits: per agent the largest jump and fall height of its states that the mesh
///   knows by name; over the agents the smallest of these. Agents none of whose states the
///   mesh knows do not count; with no known agent at all both limits are FLT_MAX.
/// - Cost tables: with no known agent every class costs 1.0 on every surface. Otherwise the
///   lowest height class is the smallest maximum height class of a known state; classes
///   below it are impassable (FLT_MAX) and every class from it upwards shares one table that
///   gives each surface type the largest factor any state of any agent gives it, but never
///   less than 1.0.
///
/// Made only by SearchConfig::compile; immutable afterwards, so any number of threads may
/// read one at once. It keeps a pointer to its mesh, which must outlive it, and copies of
/// the agents.
class VESKMAP_API CompiledSearchConfig : public MapMemoryManaged {
public:
    ~CompiledSearchConfig() override;

    CompiledSearchConfig(CompiledSearchConfig const&) = delete;
    CompiledSearchConfig& operator=(CompiledSearchConfig const&) = delete;

    /// The cost of moving `distance` from node `from` into node `to`: FLT_MAX when the step
    /// between them is beyond the limits (rise above the smallest jump height, drop below
    /// the smallest fall height, measured on the mesh's main up axis between the nodes'
    /// first corners; for nodes whose ground is not flat between the nearest of their
    /// corners' and samples' heights, as the step lies where they meet), else `distance` times the factor of `to`'s surface in `to`'s height
    /// class; FLT_MAX, whatever the distance, when that factor is. With from == to it is the
    /// price of moving inside one node. A node that is not in a loaded sector raises an
    /// assertion and costs FLT_MAX. Inline, as the searches pay it for every successor.
    float computeEdgeCosts(GlobalNodeID from, GlobalNodeID to, float distance) const {
        float factor;
        if (!findEdgeFactor(from, to, factor)) {
            return reportMissingNode(findLoadedSector(from) == nullptr ? from : to);
        }
        return applyEdgeFactor(factor, distance);
    }
    /// computeEdgeCosts in two halves, for a caller that pays many moves between the same
    /// two nodes: the part that depends on the nodes alone, in `factor` (FLT_MAX for a step
    /// beyond the limits or an impassable surface), and false (no assertion, `factor` not
    /// set) when a node is not in a loaded sector.
    bool findEdgeFactor(GlobalNodeID from, GlobalNodeID to, float& factor) const {
        if (from == to) {
            // No step inside one node: its surface alone prices the move (the ray trace pays
            // every stretch so), and its heights are not read.
            NavMeshSector const* sector = findLoadedSector(to);
            if (sector == nullptr) {
                return false;
            }
            NavMeshNode const& meshNode = sector->getNode(to.getNodeIndex());
            factor = getSurfaceCostFactor(meshNode.mHeightClass, meshNode.mSurfaceTypeID);
            return true;
        }
        NodeCostInfo fromInfo;
        NodeCostInfo toInfo;
        if (!findNodeCostInfo(from, fromInfo) || !findNodeCostInfo(to, toInfo)) {
            return false;
        }
        factor = combineEdgeFactor(from == to, fromInfo, toInfo);
        return true;
    }

    /// What the edge factor reads of one node, for a caller that keeps it per node instead of
    /// per pair (a node is met in many pairs).
    struct NodeCostInfo {
        float mHeight;         ///< its first corner on the mesh's main up axis, when mHasCorner; the
                               ///< lowest corner or sample of a node whose ground is not flat
        float mTop;            ///< mHeight for a flat node; else its highest corner or sample
        float mSurfaceFactor;  ///< the factor of its surface in its height class (FLT_MAX: impassable)
        bool mHasCorner;       ///< false: no corner, or the corner lies beyond the sector's vertices
    };
    /// The NodeCostInfo of `node`; false (`info` not set, no assertion) when the node is not
    /// in a loaded sector.
    bool findNodeCostInfo(GlobalNodeID node, NodeCostInfo& info) const {
        NavMeshSector const* sector = findLoadedSector(node);
        if (sector == nullptr) {
            return false;
        }
        NavMeshNode const& meshNode = sector->getNode(node.getNodeIndex());
        Common::Math::Vec3<float> const* corner = findFirstCorner(*sector, meshNode);
        info.mHasCorner = corner != nullptr;
        if (corner != nullptr) {
            uint32_t axis = mNavMesh->getMainAxis();
            info.mHeight = axis == 0 ? corner->mX : (axis == 1 ? corner->mY : corner->mZ);
            info.mTop = info.mHeight;
            if (!sector->isNodeFlat(node.getNodeIndex())) {
                // The sector keeps each node's span: reading every corner and sample here
                // cost as much as the rest of a search's expansion.
                sector->getNodeHeightRange(node.getNodeIndex(), info.mHeight, info.mTop);
            }
        } else {
            info.mHeight = 0.0f;
            info.mTop = 0.0f;
        }
        info.mSurfaceFactor = getSurfaceCostFactor(meshNode.mHeightClass, meshNode.mSurfaceTypeID);
        return true;
    }
    /// The edge factor (see findEdgeFactor) of the move from the node of `from` into the node
    /// of `to`; `sameNode` when they are one node, whose step is not checked.
    float combineEdgeFactor(bool sameNode, NodeCostInfo const& from, NodeCostInfo const& to) const {
        if (!sameNode) {
            if (!from.mHasCorner || !to.mHasCorner) {
                return FLT_MAX;
            }
            // For flat nodes both ranges are one height. Ranges that overlap meet without a step.
            float aLow = from.mHeight;
            float aHigh = from.mTop;
            float bLow = to.mHeight;
            float bHigh = to.mTop;
            // Every test made, joined without short cuts: whether a move rises or falls is a
            // guess for a branch, while a step too high is rare.
            bool fallTooDeep = (aLow > bHigh) & (aLow - bHigh > mSmallestFallHeight);
            bool riseTooHigh = (bLow > aHigh) & (bLow - aHigh > mSmallestJumpHeight);
            if (fallTooDeep | riseTooHigh) {
                return FLT_MAX;
            }
        }
        return to.mSurfaceFactor;
    }
    /// The cost of moving `distance` at a factor from findEdgeFactor.
    static float applyEdgeFactor(float factor, float distance) {
        // An impassable surface stays impassable however short the move (0 x FLT_MAX is 0).
        return factor >= FLT_MAX ? FLT_MAX : distance * factor;
    }

    /// The agents this was compiled from, for joining them into another SearchConfig.
    Common::Container::Vector<MultiStateCharacter> const& getCharacters() const { return mCharacters; }
    /// The largest rise every agent can take (FLT_MAX without a known agent).
    float getSmallestJumpHeight() const { return mSmallestJumpHeight; }
    /// The largest drop every agent can take (FLT_MAX without a known agent).
    float getSmallestFallHeight() const { return mSmallestFallHeight; }
    /// The first passable height class (0 without a known agent); its height is the
    /// clearance the agents need.
    uint32_t getLowestHeightClass() const { return mLowestHeightClass; }
    NavMeshContainer const* getNavMesh() const { return mNavMesh; }
    /// Whether the searches straighten the paths they find (SearchConfig::setStraightPaths).
    bool getStraightPaths() const { return mStraightPaths; }
    /// How far, in metres, straightened paths keep off the mesh border's corners
    /// (SearchConfig::setStraightPathClearance).
    float getStraightPathClearance() const { return mStraightPathClearance; }
    /// The weight the searches give their estimate of the way still to go
    /// (SearchConfig::setHeuristicWeight), from 1 to SearchConfig::MAX_HEURISTIC_WEIGHT:
    /// the automatic weight taken for the mesh when this was compiled.
    float getHeuristicWeight() const { return mHeuristicWeight; }

protected:
    friend class SearchConfig;

    /// Surface type id -> factor for one height class.
    class SurfaceCostTable : public MapMemoryManaged {
    public:
        /// Factor `missingFactor` for every id.
        explicit SurfaceCostTable(float missingFactor);
        /// Sets the factor of `surfaceTypeID` (adding the id when it is new).
        void setFactor(uint16_t surfaceTypeID, float factor);
        /// The factor of `surfaceTypeID`; for an id the table does not hold (a node whose
        /// surface type the mesh does not list), the table's missing factor.
        float getFactor(uint16_t surfaceTypeID) const {
            return surfaceTypeID < mDirect.size() ? mDirect[surfaceTypeID] : findFactor(surfaceTypeID);
        }
        /// Makes getFactor a plain array read for ids up to the largest one set, when that
        /// is below MAX_DIRECT_ID; call it once the factors are set.
        void makeDirect();

    private:
        /// Ids the direct table reaches: a mesh has a few dozen surface types with small ids.
        static constexpr uint32_t MAX_DIRECT_ID = 4096;

        struct Entry {
            uint16_t mSurfaceTypeID;
            float mFactor;
        };
        float findFactor(uint16_t surfaceTypeID) const;

        Common::Container::Vector<Entry> mEntries;  ///< ascending ids
        Common::Container::Vector<float> mDirect;   ///< per id from 0 up to the largest set (makeDirect)
        float mMissingFactor;
    };

    /// Compiles `config` for `navMesh` (not null).
    CompiledSearchConfig(NavMeshContainer const* navMesh, SearchConfig const& config);

    /// The factor of `surfaceTypeID` in height class `heightClass`; FLT_MAX for a class the
    /// mesh does not have.
    float getSurfaceCostFactor(unsigned int heightClass, unsigned short surfaceTypeID) const {
        if (heightClass >= mSurfaceCostTables.size()) {
            return FLT_MAX;
        }
        return mSurfaceCostTables[heightClass]->getFactor(surfaceTypeID);
    }
    /// A new table giving `value` to every surface type of the mesh, and to ids it does not
    /// list. The caller owns it.
    SurfaceCostTable* createSurfaceCostTable(float value) const;

private:
    /// The loaded sector that holds node `id`, or null (no assertion).
    NavMeshSector const* findLoadedSector(GlobalNodeID id) const {
        return mNavMesh->findLoadedSector(id);
    }
    /// The first corner of `node`, which gives its height; null when it has none or the
    /// corner lies beyond the sector's vertices.
    static Common::Math::Vec3<float> const* findFirstCorner(NavMeshSector const& sector, NavMeshNode const& node) {
        if (node.mNumEdges == 0 || node.mEdges[0].mVertexID >= sector.getNumVertices()) {
            return nullptr;
        }
        return &sector.getVertex(node.mEdges[0].mVertexID);
    }

    /// Raises "sector != NULL" ("Invalid nodeIndex: <node>") and answers FLT_MAX; apart, so
    /// that the cost path stays small enough to inline.
    static float reportMissingNode(GlobalNodeID node);

    void compileTables();
    SurfaceCostTable* createPassableTable() const;
    void deleteTables();

    Common::Container::Vector<MultiStateCharacter> mCharacters;
    /// One per height class 0 .. getMaxHeightClassID; neighbouring classes share tables.
    Common::Container::Vector<SurfaceCostTable*> mSurfaceCostTables;
    float mSmallestJumpHeight;
    float mSmallestFallHeight;
    uint32_t mLowestHeightClass;
    NavMeshContainer const* mNavMesh;
    bool mStraightPaths;
    float mStraightPathClearance;
    float mHeuristicWeight;
};

}  // namespace Path
}  // namespace Map
}  // namespace VESK

#endif

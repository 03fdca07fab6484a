#ifndef VESK_MAP_PATH_ASTAR_NAVMESHGOALEDGECOST_H
#define VESK_MAP_PATH_ASTAR_NAVMESHGOALEDGECOST_H

#include <vesk/map/path/compiledsearchconfig.h>

#include <xmmintrin.h>

#include <cfloat>

namespace VESK {
namespace Map {
namespace Path {

/// The cost policy of the mesh searches: moving `distance` from search node `from` to
/// search node `to` costs what the goal's compiled configuration charges for moving that
/// far from the mesh node of `from` into the mesh node of `to`
/// (CompiledSearchConfig::computeEdgeCosts: FLT_MAX for a step the agents cannot take).
/// With from == to it is the price of a move inside one node, which is how a search is
/// charged for the way from the start position to a start key.
template <class Map>
struct NavMeshGoalEdgeCost {
    template <class Goal>
    static float cost(Goal const& goal, typename Map::Key const& from, typename Map::Key const& to, float distance) {
        return goal.getConfig()->computeEdgeCosts(Map::getNode(from), Map::getNode(to), distance);
    }
    /// cost() in two halves (CompiledSearchConfig::findEdgeFactor and applyEdgeFactor), so
    /// that a search pays the node lookups once for all the moves between two mesh nodes;
    /// the goal keeps what the factor reads of the nodes met during the search.
    template <class Goal>
    static bool findFactor(Goal const& goal, typename Map::Key const& from, typename Map::Key const& to,
                           float& factor) {
        return goal.findEdgeFactor(Map::getNode(from), Map::getNode(to), factor);
    }
    static float applyFactor(float factor, float distance) {
        return CompiledSearchConfig::applyEdgeFactor(factor, distance);
    }
    /// A factor as applyFactorLanes takes it, made once for many moves.
    struct FactorLanes {
        __m128 mFactor;
        __m128 mImpassable;      ///< all ones where applyFactor answers FLT_MAX whatever the distance
        __m128 mImpassableCost;  ///< FLT_MAX there, else 0
    };
    static FactorLanes makeFactorLanes(float factor) {
        // What applyEdgeFactor does: FLT_MAX for an impassable factor, else distance x factor.
        __m128 lanes = _mm_set1_ps(factor);
        __m128 impassable = _mm_cmpge_ps(lanes, _mm_set1_ps(FLT_MAX));
        return FactorLanes{lanes, impassable, _mm_and_ps(impassable, _mm_set1_ps(FLT_MAX))};
    }
    /// applyFactor for four distances at once, each lane the float applyFactor gives.
    static __m128 applyFactorLanes(FactorLanes const& factor, __m128 distance) {
        return _mm_or_ps(factor.mImpassableCost,
                         _mm_andnot_ps(factor.mImpassable, _mm_mul_ps(distance, factor.mFactor)));
    }
};

}  // namespace Path
}  // namespace Map
}  // namespace VESK

#endif

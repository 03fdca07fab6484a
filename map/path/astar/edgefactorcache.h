#ifndef VESK_MAP_PATH_ASTAR_EDGEFACTORCACHE_H
#define VESK_MAP_PATH_ASTAR_EDGEFACTORCACHE_H

#include <vesk/map/navmesh/globalnodeid.h>
#include <vesk/map/path/compiledsearchconfig.h>

#include <cfloat>
#include <cstdint>
#include <cstring>

namespace VESK {
namespace Map {
namespace Path {

/// The edge factors of a search (CompiledSearchConfig::findEdgeFactor) from what it read of
/// the nodes it met lately (CompiledSearchConfig::NodeCostInfo), so that a node's sector,
/// corner and surface are looked up once for the many expansions that move out of it or
/// into it. Direct-mapped by node id: a node evicts the one before it in its entry; a node
/// that is not in a loaded sector is not kept.
///
/// What a node gives is fixed for as long as its sector stays loaded as the same version.
/// The nodes kept are those the search moved out of or into, all in sectors its SectorWatch
/// watches, and the search fails at once when one of those is unloaded or replaced; so what
/// is kept stays valid over the search's calls, also while other sectors are loaded or
/// links change. Assigning (a goal copied into a search for a new request) forgets every
/// node, through one increment; a copy starts empty (the table zeroed: no entry valid).
///
/// Belongs to one search. Not locked.
class EdgeFactorCache {
public:
    /// Entries, a power of two: enough for the nodes around the open list's front.
    static constexpr uint32_t NUM_ENTRIES = 512;

    EdgeFactorCache() { clear(); }
    EdgeFactorCache(EdgeFactorCache const&) { clear(); }
    EdgeFactorCache& operator=(EdgeFactorCache const&) {
        forget();
        return *this;
    }

    /// Forgets every node kept so far (for another configuration or search).
    void forget() {
        if (++mEpoch == 0) {
            clear();
        }
    }

    /// What `config`.findEdgeFactor(from, to, factor) answers, with the nodes' infos kept;
    /// `config` must be the same configuration since the last forget() or assignment.
    bool find(CompiledSearchConfig const& config, GlobalNodeID from, GlobalNodeID to, float& factor) {
        CompiledSearchConfig::NodeCostInfo fromInfo;
        CompiledSearchConfig::NodeCostInfo toInfo;
        // By value: both nodes may share an entry.
        if (!findInfo(config, from, fromInfo) || !findInfo(config, to, toInfo)) {
            return false;
        }
        factor = config.combineEdgeFactor(from == to, fromInfo, toInfo);
        return true;
    }

    /// The factor of a move that runs inside `from` and then steps into `to`: `from`'s own
    /// surface factor, or FLT_MAX where `config`.findEdgeFactor(from, to) is (the step, or
    /// `to`'s surface); false as find.
    bool findLeaving(CompiledSearchConfig const& config, GlobalNodeID from, GlobalNodeID to, float& factor) {
        CompiledSearchConfig::NodeCostInfo fromInfo;
        CompiledSearchConfig::NodeCostInfo toInfo;
        if (!findInfo(config, from, fromInfo) || !findInfo(config, to, toInfo)) {
            return false;
        }
        factor = config.combineEdgeFactor(from == to, fromInfo, toInfo) >= FLT_MAX ? FLT_MAX : fromInfo.mSurfaceFactor;
        return true;
    }

private:
    struct Entry {
        uint32_t mNode;
        uint32_t mEpoch;  ///< valid while it equals mEpoch; 0 never does
        CompiledSearchConfig::NodeCostInfo mInfo;
    };

    bool findInfo(CompiledSearchConfig const& config, GlobalNodeID node, CompiledSearchConfig::NodeCostInfo& info) {
        // Multiplicative hashing: the top bits are the best mixed.
        Entry& entry = mEntries[(static_cast<uint32_t>(node) * 0x9E3779B1u) >> (32 - LOG2_ENTRIES)];
        if (entry.mEpoch == mEpoch && entry.mNode == static_cast<uint32_t>(node)) {
            info = entry.mInfo;
            return true;
        }
        if (!config.findNodeCostInfo(node, info)) {
            return false;
        }
        entry.mNode = node;
        entry.mEpoch = mEpoch;
        entry.mInfo = info;
        return true;
    }

    /// All bytes zero: epoch 0 marks every entry invalid.
    void clear() {
        std::memset(mEntries, 0, sizeof(mEntries));
        mEpoch = 1;
    }

    static constexpr uint32_t LOG2_ENTRIES = 9;
    static_assert(NUM_ENTRIES == 1u << LOG2_ENTRIES, "NUM_ENTRIES must be 2^LOG2_ENTRIES");

    Entry mEntries[NUM_ENTRIES];
    uint32_t mEpoch;
};

}  // namespace Path
}  // namespace Map
}  // namespace VESK

#endif

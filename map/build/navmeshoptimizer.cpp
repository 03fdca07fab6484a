#include <vesk/common/crypto/md5sum.h>
#include <vesk/common/debug/assert.h>
#include <vesk/map/build/navmeshoptimizer.h>
#include <vesk/map/navmesh/highlevelgraph.h>
#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/map/navmesh/navmeshsector.h>

#include <cstdint>

namespace VESK {
namespace Map {
namespace Build {

using Common::Container::Vector;

namespace {

uint32_t const DROPPED = NavMeshSector::INVALID_NODE_INDEX;

/// The node `id` names, or null when its sector is not loaded or has no such index.
NavMeshNode* findNode(NavMeshContainer& mesh, GlobalNodeID id) {
    return mesh.findNode(id);
}

/// One call's working data: the fill queue and the new index of every node of every loaded
/// sector (sector s's nodes from mFirst[s] on), all taken before the mesh changes.
class Removal {
public:
    Removal(NavMeshContainer& mesh, Common::SharedPtr<Common::Memory::Allocator> const& allocator)
        : mMesh(mesh),
          mQueue(allocator),
          mFirst(allocator),
          mNewIndex(allocator),
          mHadNodeSearch(allocator),
          mNeighbours(allocator) {}

    void run(Vector<GlobalNodeID> const& seeds) {
        reserve(seeds.size());
        fill(seeds);
        numberKeptNodes();
        relinkAndCompact();
        relinkSectors();
    }

private:
    void reserve(uint64_t seeds) {
        uint64_t nodes = 0;
        uint64_t edges = 0;
        uint32_t const numSectors = mMesh.getNumSectors();
        mFirst.reserve(numSectors + 1);
        mHadNodeSearch.resize(numSectors, 0);
        for (uint32_t s = 0; s < numSectors; ++s) {
            mFirst.push_back(static_cast<uint32_t>(nodes));
            NavMeshSector* sector = mMesh.getSector(s);
            if (sector == nullptr) {
                continue;
            }
            nodes += sector->getNumNodes();
            for (uint32_t n = 0; n < sector->getNumNodes(); ++n) {
                edges += sector->getNode(n).mNumEdges;
            }
        }
        mFirst.push_back(static_cast<uint32_t>(nodes));
        mNewIndex.resize(nodes, DROPPED);
        // Every node is marked once and queues its edges once, so the queue never grows.
        mQueue.reserve(seeds + edges);
        mNeighbours.reserve(8);
        // The mesh changes only from here on. A flag a mesh file brought in must not pass
        // for a mark of this call.
        for (uint32_t s = 0; s < numSectors; ++s) {
            NavMeshSector* sector = mMesh.getSector(s);
            for (uint32_t n = 0; sector != nullptr && n < sector->getNumNodes(); ++n) {
                sector->getNode(n).mFlags &= static_cast<uint16_t>(~NavMeshOptimizer::REACHED_FLAG);
            }
        }
    }

    void fill(Vector<GlobalNodeID> const& seeds) {
        for (GlobalNodeID seed : seeds) {
            bool const known = findNode(mMesh, seed) != nullptr;
            VESK_ASSERT_COND(known, "seed names a node of a loaded sector",
                             "Seed node " << static_cast<uint32_t>(seed) << " does not exist; it is skipped");
            if (known) {
                mQueue.push_back(seed);
            }
        }
        for (std::size_t next = 0; next < mQueue.size(); ++next) {
            NavMeshNode* node = findNode(mMesh, mQueue[next]);
            if ((node->mFlags & NavMeshOptimizer::REACHED_FLAG) != 0) {
                continue;
            }
            node->mFlags |= NavMeshOptimizer::REACHED_FLAG;
            for (uint32_t e = 0; e < node->mNumEdges; ++e) {
                GlobalNodeID const neighbour = node->mEdges[e].mNeighbour;
                // Links into unloaded sectors or beyond a sector's nodes lead nowhere.
                if (findNode(mMesh, neighbour) != nullptr) {
                    mQueue.push_back(neighbour);
                }
            }
        }
    }

    void numberKeptNodes() {
        for (uint32_t s = 0; s < mMesh.getNumSectors(); ++s) {
            NavMeshSector* sector = mMesh.getSector(s);
            if (sector == nullptr) {
                continue;
            }
            uint32_t kept = 0;
            for (uint32_t n = 0; n < sector->getNumNodes(); ++n) {
                NavMeshNode& node = sector->getNode(n);
                if ((node.mFlags & NavMeshOptimizer::REACHED_FLAG) != 0) {
                    node.mFlags &= static_cast<uint16_t>(~NavMeshOptimizer::REACHED_FLAG);
                    mNewIndex[mFirst[s] + n] = kept++;
                }
            }
        }
    }

    /// The link `id` after the renumbering: sector bits kept, the index mapped.
    GlobalNodeID relink(GlobalNodeID id) const {
        if (!id.isValid() || id.getSectorID() >= mMesh.getNumSectors()) {
            return id;
        }
        uint32_t const s = id.getSectorID();
        NavMeshSector const* sector = mMesh.getSector(s);
        if (sector == nullptr) {
            return id;
        }
        if (id.getNodeIndex() >= sector->getNumNodes()) {
            return GlobalNodeID::INVALID_NODEID;
        }
        // A dropped node's index has every bit set, which turns the id into INVALID_NODEID.
        return (s << GlobalNodeID::SECTOR_SHIFT) | mNewIndex[mFirst[s] + id.getNodeIndex()];
    }

    void relinkAndCompact() {
        // Every link is renumbered while all sectors still hold their old node counts.
        for (uint32_t s = 0; s < mMesh.getNumSectors(); ++s) {
            NavMeshSector* sector = mMesh.getSector(s);
            for (uint32_t n = 0; sector != nullptr && n < sector->getNumNodes(); ++n) {
                if (mNewIndex[mFirst[s] + n] == DROPPED) {
                    continue;
                }
                NavMeshNode& node = sector->getNode(n);
                for (uint32_t e = 0; e < node.mNumEdges; ++e) {
                    node.mEdges[e].mNeighbour = relink(node.mEdges[e].mNeighbour);
                }
            }
        }
        for (uint32_t s = 0; s < mMesh.getNumSectors(); ++s) {
            NavMeshSector* sector = mMesh.getSector(s);
            if (sector == nullptr) {
                continue;
            }
            mHadNodeSearch[s] = sector->isNodeSearchInitialized() ? 1 : 0;
            sector->compactNodes(mNewIndex.data() + mFirst[s]);
            if (sector->getNumNodes() == 0) {
                mMesh.setSector(s, nullptr);
                // A container that refused to empty the slot (it asserted) still points at it.
                if (mMesh.getSector(s) == nullptr) {
                    delete sector;
                }
            }
        }
    }

    void relinkSectors() {
        for (uint32_t s = 0; s < mMesh.getNumSectors(); ++s) {
            NavMeshSector* sector = mMesh.getSector(s);
            if (sector == nullptr) {
                continue;
            }
            sector->clearSectorConnections();
            mNeighbours.clear();
            mMesh.getSectorNeighbours(mNeighbours, s);
            for (uint32_t neighbour : mNeighbours) {
                sector->addSectorConnection(neighbour);
            }
            sector->setInputChecksum(Common::Crypto::MD5Sum());
            sector->computeUniqueID();
            if (mHadNodeSearch[s] != 0) {
                sector->initNodeSearch(true);
            }
            mMesh.setSector(s, sector);
        }
        // The old graph names components of nodes that moved or are gone.
        mMesh.getHighLevelGraph()->init();
    }

    NavMeshContainer& mMesh;
    Vector<GlobalNodeID> mQueue;
    Vector<uint32_t> mFirst;
    Vector<uint32_t> mNewIndex;
    Vector<uint8_t> mHadNodeSearch;  ///< per sector: 1 when it had a node search before compaction
    Vector<uint32_t> mNeighbours;    ///< scratch of relinkSectors
};

}  // namespace

NavMeshOptimizer::NavMeshOptimizer() {}

NavMeshOptimizer::~NavMeshOptimizer() {}

void NavMeshOptimizer::removeNotReachable(Vector<Common::Math::Vec3<float>> const& positions,
                                          NavMeshContainer* navMesh) {
    VESK_ASSERT(navMesh != NULL, "Navmesh container is a null pointer !");
    if (navMesh == nullptr) {
        return;
    }
    Vector<GlobalNodeID> seeds(getAllocatorOrTemp());
    seeds.reserve(positions.size());
    for (Common::Math::Vec3<float> const& position : positions) {
        GlobalNodeID const node = navMesh->searchNode(position);
        if (node.isValid()) {
            seeds.push_back(node);
        }
    }
    removeNotReachable(seeds, navMesh);
}

void NavMeshOptimizer::removeNotReachable(Vector<GlobalNodeID> const& seeds, NavMeshContainer* navMesh) {
    VESK_ASSERT(navMesh != NULL, "Navmesh container is a null pointer !");
    if (navMesh == nullptr) {
        return;
    }
    Removal(*navMesh, getAllocatorOrTemp()).run(seeds);
}

}  // namespace Build
}  // namespace Map
}  // namespace VESK

/*
 * Groups the nodes of each loaded sector into components along the links inside it, makes one
 * high-level node per component and joins those nodes across sector borders. addSector does this
 * for one sector, init for all loaded ones, and removeSector undoes it. updateComponents then
 * gives high-level nodes that are linked, directly or through others, the same global label. A
 * component ID holds the sector and the position in that sector's mNodes. The sector graphs and
 * their nodes are raw pointers owned here.
 */
#include <vesk/common/debug/assert.h>
#include <vesk/map/navmesh/highlevelgraph.h>
#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/map/navmesh/navmeshsector.h>

#include "memory/mapallocator.h"

#include <algorithm>

namespace VESK {
namespace Map {

using Common::Container::Vector;

namespace {

// The index must fit below the sector bits, because findHighNode takes the two parts apart again.
uint32_t componentOf(uint32_t sectorID, uint32_t index) { return sectorID << GlobalNodeID::SECTOR_SHIFT | index; }

template <class T>
T* makeOn(Common::SharedPtr<Common::Memory::Allocator> const& allocator) {
    return checkedNew(new (allocator) T(allocator));
}

}  // namespace

HighLevelNode::HighLevelNode(Common::SharedPtr<Common::Memory::Allocator> const& allocator)
    : mLinks(allocator), mGlobalComponentID(UNLABELLED) {}

HighLevelNode::~HighLevelNode() = default;

SectorGraph::SectorGraph(Common::SharedPtr<Common::Memory::Allocator> const& allocator) : mNodes(allocator) {}

// The vector holds raw pointers and does not delete the nodes, so destroy() has to run before the
// delete.
SectorGraph::~SectorGraph() { VESK_ASSERT(mNodes.empty(), "forgot to call destroy"); }

void SectorGraph::destroy() {
    for (HighLevelNode* node : mNodes) {
        delete node;
    }
    mNodes.clear();
}

HighLevelGraph::HighLevelGraph(NavMeshContainer* container)
    : mContainer(container), mSectorGraphs(allocatorOf(*this)), mUpdateEnabled(true) {}

HighLevelGraph::~HighLevelGraph() { clear(); }

void HighLevelGraph::clear() {
    for (SectorGraph* graph : mSectorGraphs) {
        if (graph != nullptr) {
            graph->destroy();
            delete graph;
        }
    }
    mSectorGraphs.clear();
}

// Starts from an empty table because addSector refuses a filled slot. Updates are held off during
// the loop, so 100 loaded sectors cost one labelling instead of 100. The old flag value is put
// back rather than true, so that a surrounding HeldGraphUpdates keeps its hold.
void HighLevelGraph::init() {
    clear();
    uint32_t numSectors = mContainer->getNumSectors();
    mSectorGraphs.resize(numSectors, nullptr);
    bool update = mUpdateEnabled;
    mUpdateEnabled = false;
    try {
        for (uint32_t sectorID = 0; sectorID < numSectors; ++sectorID) {
            if (mContainer->isSectorLoaded(sectorID)) {
                addSector(sectorID);
            }
        }
    } catch (...) {
        mUpdateEnabled = update;
        throw;
    }
    mUpdateEnabled = update;
    if (mUpdateEnabled) {
        updateComponents();
    }
}

SectorGraph const* HighLevelGraph::getSectorGraph(uint32_t sectorID) const {
    return sectorID < mSectorGraphs.size() ? mSectorGraphs[sectorID] : nullptr;
}

// Gives null, without asserting, for a sector that has no graph; linkAcrossBorders relies on that
// for neighbours not yet added.
HighLevelNode* HighLevelGraph::findHighNode(uint32_t componentID) const {
    GlobalNodeID id(componentID);
    SectorGraph const* graph = getSectorGraph(id.getSectorID());
    if (graph == nullptr || id.getNodeIndex() >= graph->mNodes.size()) {
        return nullptr;
    }
    return graph->mNodes[id.getNodeIndex()];
}

HighLevelNode* HighLevelGraph::getHighNode(uint32_t componentID) const {
    uint32_t sectorID = GlobalNodeID(componentID).getSectorID();
    VESK_ASSERT_COND(sectorID < mSectorGraphs.size(), "sectorID < mNumSectorGraphs", "sectorID out of range");
    if (sectorID >= mSectorGraphs.size()) {
        return nullptr;
    }
    SectorGraph const* sectorGraph = mSectorGraphs[sectorID];
    VESK_ASSERT(sectorGraph, "No highlevel graph for this sector");
    return findHighNode(componentID);
}

// The container must hold the sector already, as it is fetched from there. The graph is built
// outside the table, so a failure while building leaves the slot empty and the sector can be added
// again.
void HighLevelGraph::addSector(uint32_t sectorID) {
    VESK_ASSERT_COND(sectorID < mSectorGraphs.size(), "sectorID < mNumSectorGraphs", "sectorID out of range");
    if (sectorID >= mSectorGraphs.size()) {
        return;
    }
    VESK_ASSERT_COND(!mSectorGraphs[sectorID], "!mSectorGraphs[sectorID]", "Sector already added");
    NavMeshSector* sector = mContainer->getSector(sectorID);
    if (mSectorGraphs[sectorID] != nullptr || sector == nullptr) {
        return;
    }
    SectorGraph* graph = makeOn<SectorGraph>(allocatorOf(*this));
    try {
        buildComponents(sector, graph);
    } catch (...) {
        graph->destroy();
        delete graph;
        throw;
    }
    // The slot is filled before linking, because linkAcrossBorders finds this sector's own
    // high-level nodes through the table.
    mSectorGraphs[sectorID] = graph;
    linkAcrossBorders(sector);
    if (mUpdateEnabled) {
        updateComponents();
    }
}

// Labels provisionally by flood fill, joins components that turn out to touch, then renumbers
// without gaps. Example: of nodes 0, 1 and 2 only node 2 lists a link, to node 0. The fills give
// components 0, 1 and 2, the link sets rootOf[2] to 0, and the nodes end with indices 0, 1 and 0
// over two high-level nodes.
void HighLevelGraph::buildComponents(NavMeshSector* sector, SectorGraph* graph) {
    uint32_t const sectorID = sector->getID();
    uint32_t const numNodes = sector->getNumNodes();
    Common::SharedPtr<Common::Memory::Allocator> allocator = allocatorOf(*this);
    // A sector enters the graph unlabelled, whatever an earlier graph left in it.
    for (uint32_t i = 0; i < numNodes; ++i) {
        sector->getNode(i).mComponentID = GlobalNodeID::INVALID_NODEID;
    }

    // Flood fills follow the links a node lists; a fill that reaches a node of an earlier
    // component (a link listed only on one side) joins the two. Which nodes a fill labels
    // does not depend on the order it visits them in. rootOf is a union-find over
    // the components found so far, every tree rooted at its smallest component, so that the
    // numbering below depends only on which components were joined, not on the order.
    Vector<uint32_t> rootOf(allocator);
    // Each step hooks a component to its grandparent, which shortens later walks: with the chain
    // 3, 2, 1, 0, looking up 3 leaves it pointing at 1 and returns 0. The walk ends because a
    // parent is smaller than its child.
    auto findRoot = [&rootOf](uint32_t component) {
        while (rootOf[component] != component) {
            rootOf[component] = rootOf[rootOf[component]];
            component = rootOf[component];
        }
        return component;
    };
    // Node indices of this sector still to label. A link is followed only to a node of this
    // sector: an unlabelled one is stacked, a labelled one of an earlier component joins
    // that component with the current one at once (the joins are the same whenever made).
    Vector<uint32_t> stack(allocator);
    // A node is labelled just before it is stacked, so it is stacked once at most and the stack
    // does not outgrow this.
    stack.reserve(numNodes);
    for (uint32_t start = 0; start < numNodes; ++start) {
        if (sector->getNode(start).mComponentID.isValid()) {
            continue;
        }
        uint32_t const current = static_cast<uint32_t>(rootOf.size());
        rootOf.push_back(current);
        uint32_t const label = componentOf(sectorID, current);
        sector->getNode(start).mComponentID = label;
        stack.push_back(start);
        while (!stack.empty()) {
            NavMeshNode const& node = sector->getNode(stack.back());
            stack.pop_back();
            for (uint32_t e = 0; e < node.mNumEdges; ++e) {
                GlobalNodeID const neighbour = node.mEdges[e].mNeighbour;
                if (!neighbour.isValid() || neighbour.getSectorID() != sectorID ||
                    neighbour.getNodeIndex() >= numNodes) {
                    continue;
                }
                NavMeshNode& next = sector->getNode(neighbour.getNodeIndex());
                if (!next.mComponentID.isValid()) {
                    next.mComponentID = label;
                    stack.push_back(neighbour.getNodeIndex());
                } else if (next.mComponentID != label) {
                    uint32_t const t = findRoot(next.mComponentID.getNodeIndex());
                    uint32_t const u = findRoot(current);
                    if (t != u) {
                        // The larger root goes under the smaller: if component 5 meets component
                        // 2, both being roots, rootOf[5] becomes 2.
                        rootOf[std::max(t, u)] = std::min(t, u);
                    }
                }
            }
        }
    }

    // Compaction: every root becomes one high-level node, numbered in root order. A root
    // is never above the components of its tree, so its number is known when they come.
    Vector<uint32_t> highIndex(allocator);
    highIndex.resize(rootOf.size(), 0);
    // With rootOf 0, 1, 0, 3 the loop gives highIndex 0, 1, 0, 2: component 2 shares the node of
    // component 0, and component 3 takes the next free number.
    for (uint32_t k = 0; k < rootOf.size(); ++k) {
        uint32_t const root = findRoot(k);
        if (root == k) {
            highIndex[k] = static_cast<uint32_t>(graph->mNodes.size());
            HighLevelNode* highNode = makeOn<HighLevelNode>(allocator);
            // Until push_back succeeds nothing else owns the new node; those already in the graph
            // are deleted by addSector's handler.
            try {
                graph->mNodes.push_back(highNode);
            } catch (...) {
                delete highNode;
                throw;
            }
        } else {
            highIndex[k] = highIndex[root];
        }
    }
    for (uint32_t i = 0; i < numNodes; ++i) {
        NavMeshNode& node = sector->getNode(i);
        node.mComponentID = componentOf(sectorID, highIndex[node.mComponentID.getNodeIndex()]);
    }
}

namespace {

// Two components may touch along many edges, but each is listed once, so removeSector needs to
// erase a single entry.
void addLink(HighLevelNode* node, uint32_t componentID) {
    if (std::find(node->mLinks.begin(), node->mLinks.end(), componentID) == node->mLinks.end()) {
        node->mLinks.push_back(componentID);
    }
}

}  // namespace

void HighLevelGraph::linkAcrossBorders(NavMeshSector* sector) {
    uint32_t const sectorID = sector->getID();
    for (uint32_t i = 0; i < sector->getNumNodes(); ++i) {
        NavMeshNode const& node = sector->getNode(i);
        for (uint32_t e = 0; e < node.mNumEdges; ++e) {
            GlobalNodeID neighbour = node.mEdges[e].mNeighbour;
            if (!neighbour.isValid() || neighbour.getSectorID() == sectorID ||
                neighbour.getSectorID() >= mSectorGraphs.size()) {
                continue;
            }
            NavMeshSector const* other = mContainer->getSector(neighbour.getSectorID());
            if (other == nullptr || neighbour.getNodeIndex() >= other->getNumNodes()) {
                continue;
            }
            uint32_t d = node.mComponentID;
            uint32_t c = other->getNode(neighbour.getNodeIndex()).mComponentID;
            HighLevelNode* own = findHighNode(d);
            HighLevelNode* theirs = findHighNode(c);
            // During init a neighbour can be loaded but not yet in the graph. Its node is then not
            // found, and the link is made when that sector is added, from its own edges that lead
            // back here.
            if (own != nullptr && theirs != nullptr) {
                addLink(own, c);
                addLink(theirs, d);
            }
        }
    }
}

// Works from the graph alone and does not read the sector, so it does not matter whether the
// container still holds it.
void HighLevelGraph::removeSector(uint32_t sectorID) {
    VESK_ASSERT_COND(sectorID < mSectorGraphs.size(), "sectorID < mNumSectorGraphs", "sectorID out of range");
    if (sectorID >= mSectorGraphs.size() || mSectorGraphs[sectorID] == nullptr) {
        return;
    }
    SectorGraph* graph = mSectorGraphs[sectorID];
    for (uint32_t i = 0; i < graph->mNodes.size(); ++i) {
        HighLevelNode* node = graph->mNodes[i];
        uint32_t self = componentOf(sectorID, i);
        for (uint32_t link : node->mLinks) {
            HighLevelNode* other = findHighNode(link);
            if (other == nullptr) {
                continue;
            }
            // Links lead to other sectors, so this erase does not touch the list being walked.
            auto entry = std::find(other->mLinks.begin(), other->mLinks.end(), self);
            if (entry != other->mLinks.end()) {
                other->mLinks.erase(entry);
            }
        }
        node->mLinks.clear();
    }
    graph->destroy();
    delete graph;
    mSectorGraphs[sectorID] = nullptr;
    if (mUpdateEnabled) {
        updateComponents();
    }
}

// Labels afresh from 1 in sector order, since adding a sector can merge components and removing
// one can split them. With one high-level node in each of sectors 0, 1 and 2 and a link between
// the first two, the labels are 1, 1 and 2. A label can change with the next update.
void HighLevelGraph::updateComponents() {
    for (SectorGraph* graph : mSectorGraphs) {
        if (graph != nullptr) {
            for (HighLevelNode* node : graph->mNodes) {
                node->mGlobalComponentID = HighLevelNode::UNLABELLED;
            }
        }
    }
    Vector<uint32_t> stack(allocatorOf(*this));
    int32_t next = 0;
    for (uint32_t sectorID = 0; sectorID < mSectorGraphs.size(); ++sectorID) {
        SectorGraph* graph = mSectorGraphs[sectorID];
        if (graph == nullptr) {
            continue;
        }
        for (uint32_t j = 0; j < graph->mNodes.size(); ++j) {
            if (graph->mNodes[j]->mGlobalComponentID != HighLevelNode::UNLABELLED) {
                continue;
            }
            ++next;
            stack.push_back(componentOf(sectorID, j));
            while (!stack.empty()) {
                HighLevelNode* node = findHighNode(stack.back());
                stack.pop_back();
                // Labels are set when a node leaves the stack, so one reached along several links
                // may lie there repeatedly; later copies are skipped.
                if (node == nullptr || node->mGlobalComponentID != HighLevelNode::UNLABELLED) {
                    continue;
                }
                node->mGlobalComponentID = next;
                stack.insert(stack.end(), node->mLinks.begin(), node->mLinks.end());
            }
        }
    }
}

}  // namespace Map
}  // namespace VESK

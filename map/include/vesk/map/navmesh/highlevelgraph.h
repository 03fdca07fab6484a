#ifndef VESK_MAP_NAVMESH_HIGHLEVELGRAPH_H
#define VESK_MAP_NAVMESH_HIGHLEVELGRAPH_H

#include <vesk/common/container/vector.h>
#include <vesk/common/memory/memorymanaged.h>
#include <vesk/map/api.h>

#include <cstdint>

namespace VESK {
namespace Map {

class NavMeshContainer;
class NavMeshSector;

/// One connected component of a sector: the components of other sectors it links to (in
/// GlobalNodeID form, sector id << 18 | component index, each once) and the global id of
/// the group of linked components it belongs to.
class VESKMAP_API HighLevelNode : public Common::Memory::MemoryManaged {
public:
    /// The global id of a component not labelled yet.
    static constexpr int32_t UNLABELLED = -1;

    explicit HighLevelNode(Common::SharedPtr<Common::Memory::Allocator> const& allocator);
    ~HighLevelNode() override;

    Common::Container::Vector<uint32_t> mLinks;
    int32_t mGlobalComponentID;  ///< 1, 2, 3 ... or UNLABELLED
};

/// The components of one sector, by component index.
class VESKMAP_API SectorGraph : public Common::Memory::MemoryManaged {
public:
    explicit SectorGraph(Common::SharedPtr<Common::Memory::Allocator> const& allocator);
    /// Reports "forgot to call destroy" when nodes are left.
    ~SectorGraph() override;

    /// Deletes the nodes.
    void destroy();

    Common::Container::Vector<HighLevelNode*> mNodes;
};

/// Which nodes of the loaded part of a mesh can reach each other. Within each sector in the
/// graph the nodes are grouped into connected components (following neighbour links in
/// either direction); components are linked across sector borders; every group of linked
/// components carries one global id, numbered 1, 2, 3 ... without gaps in the order of its
/// first sector and component.
///
/// The container owns the graph and keeps it in step with the sectors it loads and
/// unloads; each node of a sector in the graph carries its component id (sector id << 18 |
/// component index). While updates are disabled the components and links stay current but
/// the global ids of components added since are UNLABELLED, until updates are enabled again.
///
/// Not locked: changed and read by one thread at a time, like the container.
class VESKMAP_API HighLevelGraph : public Common::Memory::MemoryManaged {
public:
    /// An empty graph over `container`'s sectors, updates enabled. Call init before use.
    explicit HighLevelGraph(NavMeshContainer* container);
    /// Empties the graph (the sectors keep their component ids).
    ~HighLevelGraph() override;

    HighLevelGraph(HighLevelGraph const&) = delete;
    HighLevelGraph& operator=(HighLevelGraph const&) = delete;

    /// Empties the graph, makes one slot per sector of the container, adds every loaded
    /// sector in id order, and recomputes the global ids when updates are enabled.
    void init();
    /// Groups the nodes of the loaded sector `sectorID` into components, links them to the
    /// components of the loaded neighbours that active node edges lead to, and recomputes the
    /// global ids when updates are enabled. An id out of range ("sectorID out of range") or a
    /// sector already in the graph ("Sector already added") raise an assertion and change
    /// nothing; a sector that is not loaded is not added.
    void addSector(uint32_t sectorID);
    /// Removes the sector's components and the links into them, and recomputes when updates
    /// are enabled. Nothing for a sector not in the graph; an id out of range asserts.
    void removeSector(uint32_t sectorID);
    /// The component with that id (sector id << 18 | component index). A sector out of range
    /// (also the component id INVALID_NODEID of an unlabelled node) raises "sectorID out of
    /// range", a sector not in the graph "No highlevel graph for this sector"; both answer
    /// null, as does a component index beyond the sector's components.
    HighLevelNode* getHighNode(uint32_t componentID) const;
    /// Renumbers every group of linked components.
    void updateComponents();

    void setUpdateEnabled(bool enabled) { mUpdateEnabled = enabled; }
    bool isUpdateEnabled() const { return mUpdateEnabled; }
    uint32_t getNumSectorGraphs() const { return static_cast<uint32_t>(mSectorGraphs.size()); }
    /// The sector's components, or null when it is not in the graph (or out of range).
    SectorGraph const* getSectorGraph(uint32_t sectorID) const;

private:
    void clear();
    /// getHighNode without assertions.
    HighLevelNode* findHighNode(uint32_t componentID) const;
    void buildComponents(NavMeshSector* sector, SectorGraph* graph);
    void linkAcrossBorders(NavMeshSector* sector);

    NavMeshContainer* mContainer;
    Common::Container::Vector<SectorGraph*> mSectorGraphs;  ///< one slot per sector id
    bool mUpdateEnabled;
};

}  // namespace Map
}  // namespace VESK

#endif

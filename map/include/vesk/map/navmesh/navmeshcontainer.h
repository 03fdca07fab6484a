#ifndef VESK_MAP_NAVMESH_NAVMESHCONTAINER_H
#define VESK_MAP_NAVMESH_NAVMESHCONTAINER_H

#include <vesk/common/container/list.h>
#include <vesk/common/container/vector.h>
#include <vesk/common/crypto/md5sum.h>
#include <vesk/common/geom/aabb2d.h>
#include <vesk/common/geom/aabb3d.h>
#include <vesk/common/geom/ray3d.h>
#include <vesk/common/io/stream.h>
#include <vesk/common/math/vec2.h>
#include <vesk/common/math/vec3.h>
#include <vesk/common/memory/memorymanaged.h>
#include <vesk/common/memory/sharedptr.h>
#include <vesk/common/platform/endian.h>
#include <vesk/common/utility/basicstring.h>
#include <vesk/map/api.h>
#include <vesk/map/mapmemorypool.h>
#include <vesk/map/navmesh/characterinfo.h>
#include <vesk/map/navmesh/globalnodeid.h>
#include <vesk/map/navmesh/navmeshnode.h>
#include <vesk/map/navmesh/navmeshsector.h>
#include <vesk/map/navmesh/surfacetype.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace IO {
class Stream;
class PackedStreamDictionary;
}  // namespace IO
}  // namespace Common

namespace Map {

namespace Build {
class NavMeshBuildConfig;
}

class HighLevelGraph;
class NavMeshSector;
class NavMeshSectorLayout;

/// A navigation mesh as the rest of the kit sees it: the global settings (up direction and
/// the two plane axes, cube size, height classes, characters, surface types), the sector
/// layout that cuts the ground plane into sectors, one slot per sector for the sector when it
/// is loaded, named views that say which version of each sector belongs to the mesh, the
/// high-level connectivity graph over the loaded sectors, and listeners told when sectors
/// come and go.
///
/// Made either empty and then read from a mesh file (NavMeshSerializer), or by the build
/// from its configuration and layout. A container read from a file keeps the file open and
/// loads sectors from it on demand (loadSector, loadSectors, switchView).
///
/// Ground-plane coordinates (the 2D points of the sector queries) are 3D points with the
/// main up axis dropped: main axis 0 keeps (y, z), 1 keeps (x, z), 2 keeps (x, y).
///
/// Ownership: the container owns its layout, its loaded sectors, the high-level graph, the
/// dictionary over its source stream and a share of that stream; every array lives in the
/// allocator that made the container. Not locked: queries may run on several threads while
/// nothing loads, unloads or stores sectors; changes are serialised by the caller.
///
/// Programming errors (ids out of range, a missing view) raise assertions; the operation
/// then does nothing further and answers null, false or 0.
class VESKMAP_API NavMeshContainer : public Common::Memory::MemoryManaged {
public:
    /// The view id of "no view".
    static constexpr uint32_t INVALID_VIEWID = 0xFFFFFFFF;
    /// getConnectedComponentID's answer for a node that the high-level graph has not
    /// labelled (its sector is not in the graph, or updates were off when it was added).
    static constexpr uint32_t UNLABELLED_COMPONENT = 0xFFFFFFFF;

    /// A named table of sector versions: one 16-byte sector unique id per sector id, 16 zero
    /// bytes where the view has no sector.
    struct View {
        Common::BasicString<char> mName;
        Common::Container::Vector<Common::Crypto::MD5Sum> mSectorIDs;

        View(Common::SharedPtr<Common::Memory::Allocator> const& allocator, Common::BasicString<char> const& name,
             uint32_t numSectors);
    };

    /// When a listener is called: after a sector was loaded, before a loaded sector is
    /// removed, after it was removed.
    enum SectorEvent { SECTOR_LOADED = 0, SECTOR_UNLOADING = 1, SECTOR_UNLOADED = 2 };
    /// A listener: called with its user data, the container and the sector id, on the thread
    /// that loads or unloads, inside that call.
    typedef void (*SectorListenerFunc)(void* userData, NavMeshContainer* container, uint32_t sectorID);

    /// Empty, to be read from a mesh file: no layout, no sectors, no views (no current view),
    /// no height classes, characters or surface types, no source.
    NavMeshContainer();
    /// The mesh the build fills: takes ownership of `layout`, makes one empty slot per
    /// sector of the layout, adds the view "default" and makes it current, and copies from
    /// `config` the height classes (the classifier's heights in ascending order; none while
    /// the config has no classifier), the characters, the surface types, the up direction
    /// (MAIN_AXES[config.mMainAxis]), the plane axes and the cube size. An up-axis index
    /// outside 0 to 5 raises an assertion and gives up (0, 0, 1).
    NavMeshContainer(Build::NavMeshBuildConfig const& config, NavMeshSectorLayout* layout);
    /// Deletes the loaded sectors, the layout, the graph and the dictionary, and releases the
    /// source stream. No listener is called.
    ~NavMeshContainer() override;

    NavMeshContainer(NavMeshContainer const&) = delete;
    NavMeshContainer& operator=(NavMeshContainer const&) = delete;

    // --- settings -------------------------------------------------------------------------

    /// The index (0 x, 1 y, 2 z) of the largest absolute component of the up direction:
    /// x only when strictly larger than both others, else y when strictly larger than z,
    /// else z.
    uint32_t getMainAxis() const { return getMainAxisOf(mUpDirection); }
    /// The main axis (as getMainAxis) of the up direction `up`; the one place that rule is
    /// written, so the movement library reads a mesh's axis the same way.
    static uint32_t getMainAxisOf(Common::Math::Vec3<float> const& up) {
        float x = up.mX < 0.0f ? -up.mX : up.mX;
        float y = up.mY < 0.0f ? -up.mY : up.mY;
        float z = up.mZ < 0.0f ? -up.mZ : up.mZ;
        if (x > y && x > z) {
            return 0;
        }
        return y > z ? 1 : 2;
    }
    /// `point` with the main up axis dropped (see the class comment).
    Common::Math::Vec2<float> getGroundPoint(Common::Math::Vec3<float> const& point) const;
    /// The clearance height of a height class. An id at or beyond the number of classes
    /// raises the assertion "heightClassID < mNumHeightMapping" and answers 0.
    float getHeightClassHeight(uint32_t heightClassID) const;
    /// The highest height class id; without height classes the assertion
    /// "mNumHeightMapping > 0" and 0.
    uint32_t getMaxHeightClassID() const;
    uint32_t getNumHeightClasses() const { return mNumHeightMapping; }

    /// The unit up vector of the mesh.
    Common::Math::Vec3<float> const& getUpDirection() const { return mUpDirection; }
    /// The first and second axes of the plane that node polygons run counter-clockwise in.
    Common::Math::Vec3<float> const& getXAxis() const { return mXAxis; }
    Common::Math::Vec3<float> const& getYAxis() const { return mYAxis; }
    /// The voxel edge length of the build; nodes accept points up to twice this below them.
    float getCubeSize() const { return mCubeSize; }

    Common::Container::Vector<CharacterInfo> const& getCharacters() const { return mCharacters; }
    Common::Container::Vector<SurfaceType> const& getSurfaceTypes() const { return mSurfaceTypes; }
    /// The first character of that name (bytes compared), or null.
    CharacterInfo const* findCharacter(Common::BasicString<char> const& name) const;
    /// The first character with that host user id, or null.
    CharacterInfo const* findCharacter(int64_t userID) const;
    SurfaceType const* findSurfaceType(Common::BasicString<char> const& name) const;
    SurfaceType const* findSurfaceType(uint16_t id) const;
    /// Every character whose maximum height class id is at most `heightClassID`, in table
    /// order; the vector uses the container's allocator.
    Common::Container::Vector<CharacterInfo const*> getCharactersByHeightClassID(uint32_t heightClassID) const;
    /// After a build: gives every surface type id that a node of a loaded sector uses but the
    /// table lacks an entry named "__::unnamed_surfacetype__<id>", appended in ascending id
    /// order.
    void addMissingSurfaceTypes();

    /// The layout's sector edge length (0 without a layout).
    float getMaxSectorSize() const;
    /// The layout's full bounds in the ground plane (an empty box at 0 without a layout).
    Common::Geom::AABB2D<float> getFullBoundingBox() const;
    /// The union of the bounds of the loaded sectors; with none loaded, the empty box at 0.
    Common::Geom::AABB3D<float> getBoundingBox() const;
    /// The number of nodes of the loaded sectors.
    uint32_t getNumNodes() const;
    /// Bytes held: the container record, per view its record and 16 per sector, the
    /// surface type and character records, 4 per height class and the loaded sectors.
    uint32_t getMemoryUsage() const;
    /// The loaded sector's bytes (NavMeshSector::getMemoryUsage), 0 when not loaded; an id
    /// out of range asserts "Invalid sectorid" and answers 0.
    uint32_t getMemoryUsage(uint32_t sectorID) const;

    // --- sector table ---------------------------------------------------------------------

    NavMeshSectorLayout* getSectorLayout() const { return mLayout; }
    /// The number of sector slots: the layout's sector count.
    uint32_t getNumSectors() const { return mNumSectors; }
    /// The loaded sector with that id, or null. An id at or beyond the slot count raises
    /// "sectorID < mNumSectors" ("SectorID out of range") and answers null.
    NavMeshSector* getSector(uint32_t sectorID) {
        if (sectorID < mNumSectors) {
            return mSectors[sectorID];
        }
        reportSectorOutOfRange();
        return nullptr;
    }
    NavMeshSector const* getSector(uint32_t sectorID) const {
        return const_cast<NavMeshContainer*>(this)->getSector(sectorID);
    }
    /// The loaded sector that holds node `id`, or null, without an assertion: for an invalid
    /// id, a sector id at or beyond the slot count, an empty slot, or a node index at or
    /// beyond the sector's nodes. Ids come from files, paths and hosts, so each step is checked.
    NavMeshSector const* findLoadedSector(GlobalNodeID id) const {
        if (!id.isValid() || id.getSectorID() >= mNumSectors) {
            return nullptr;
        }
        NavMeshSector const* sector = mSectors[id.getSectorID()];
        return sector != nullptr && id.getNodeIndex() < sector->getNumNodes() ? sector : nullptr;
    }
    /// The node `id` names, or null where findLoadedSector answers null (no assertion).
    NavMeshNode const* findNode(GlobalNodeID id) const {
        NavMeshSector const* sector = findLoadedSector(id);
        return sector != nullptr ? &sector->getNode(id.getNodeIndex()) : nullptr;
    }
    /// As above, for a caller that changes the node.
    NavMeshNode* findNode(GlobalNodeID id) {
        return const_cast<NavMeshNode*>(static_cast<NavMeshContainer const*>(this)->findNode(id));
    }
    /// Whether a sector is loaded in the slot; an id out of range asserts and answers false.
    bool isSectorLoaded(uint32_t sectorID) const;
    /// Stores `sector` (which may be null, and must carry the id `sectorID`) in its slot and
    /// writes its unique id (16 zero bytes for null) into the current view. What the slot
    /// held is not deleted: the caller unloads it first. A bad id, a sector of another id or
    /// a container without a current view raise an assertion (in that order) and store
    /// nothing. The sector enters the high-level graph only at its next init.
    void setSector(uint32_t sectorID, NavMeshSector* sector);
    /// Makes `count` empty slots; asserts "There is already a sector array" when slots exist.
    void createSectorArray(uint32_t count);
    /// Deletes every loaded sector (no listener is called) and removes the slots.
    void deleteAllSectors();
    HighLevelGraph* getHighLevelGraph() const { return mHighLevelGraph; }

    // --- views and sector loading -----------------------------------------------------------

    /// Appends a view of that name in which no sector is available. A name in use is refused
    /// with the Error record "There is already a view with name: <name>" and false.
    bool addView(Common::BasicString<char> const& name);
    /// The index of the first view of that name, or INVALID_VIEWID.
    uint32_t findView(Common::BasicString<char> const& name) const;
    uint32_t getCurrentViewID() const { return mCurrViewID; }
    Common::Container::Vector<View> const& getViews() const { return mViews; }
    /// Makes the named view current. Sectors it lacks are unloaded; loaded sectors of another
    /// version are unloaded and appended to `toLoad`; missing sectors are appended when
    /// `loadAll` is set. Switching to the current view changes and lists nothing. An unknown
    /// name is refused with the Error record "Unknown view: <name>" and false, and nothing
    /// changes.
    bool switchView(Common::BasicString<char> const& name, Common::Container::Vector<uint32_t>& toLoad, bool loadAll);
    /// The same, then loads the listed sectors, recomputing the global component ids once.
    bool switchView(Common::BasicString<char> const& name, bool loadAll);
    /// Whether the current view has a version of the sector (false without a current view);
    /// an id out of range asserts.
    bool isSectorAvailable(uint32_t sectorID) const;
    /// "sector_<id>_<32 upper-case hex digits of the current view's unique id>": the name of
    /// the sector's resource in a mesh file. Without a current view ("No view set") or with
    /// an id out of range an assertion, and the empty name.
    Common::BasicString<char> getSectorResourceName(uint32_t sectorID) const;
    /// Loads the current view's version of the sector from the source file: joins its
    /// connections with the loaded neighbours, builds its node search, adds it to the
    /// high-level graph and tells the loaded listeners. An already loaded sector or one the
    /// view lacks only writes a DbgMsg record; a missing or damaged resource an Error record
    /// (the slot stays empty). A container not read from a file asserts.
    void loadSector(uint32_t sectorID);
    /// Reads one sector object from the stream and installs it as above, replacing (with the
    /// usual listener calls) what its slot held. Answers the sector id, or 0xFFFFFFFF when the
    /// stream does not hold a valid sector of this mesh (nothing changes then). A null stream
    /// asserts.
    uint32_t loadSector(Common::IO::Stream* sectorStream);
    /// Removes a loaded sector: the unloading listeners, the neighbours' links into it cut,
    /// the sector deleted, its graph entry removed, the unloaded listeners. The view keeps the
    /// sector available. Nothing for an empty slot; an id out of range asserts.
    void unloadSector(uint32_t sectorID);
    /// Clears `out` and fills it with the sectors within `radius` of the ground point, in the
    /// layout's order.
    void getSectorsToLoad(Common::Container::Vector<uint32_t>& out, Common::Math::Vec2<float> const& center,
                          float radius) const;
    /// Clears `out` and fills it with the sectors the ground box overlaps, in the layout's
    /// order.
    void getSectorsToLoad(Common::Container::Vector<uint32_t>& out, Common::Geom::AABB2D<float> const& box) const;
    /// Loads every sector within the radius (those the view has), and with `unloadOthers`
    /// unloads every other one; the global component ids are recomputed once at the end.
    void loadSectors(Common::Math::Vec2<float> const& center, float radius, bool unloadOthers);
    /// Appends the sectors that share an edge with the sector; an id out of range asserts.
    void getSectorNeighbours(Common::Container::Vector<uint32_t>& out, uint32_t sectorID) const;
    /// The sector of a ground point, 0xFFFFFFFF outside the layout.
    uint32_t getSectorID(Common::Math::Vec2<float> const& groundPoint) const;
    /// true: turns the high-level graph's updates on and recomputes at once; false: turns
    /// them off (for loading a batch of sectors).
    void setUpdateEnable(bool enable);

    /// Registers a listener for `event`; the lists are called in the order added.
    void addSectorListener(SectorEvent event, SectorListenerFunc function, void* userData);
    /// Removes the first registration of that function with that user data; false when there
    /// is none.
    bool removeSectorListener(SectorEvent event, SectorListenerFunc function, void* userData);

    // --- spatial queries --------------------------------------------------------------------

    /// The node that holds the point: the sector under its ground point, and in it the first
    /// node (in the order of the sector's node search) whose polygon and vertical band hold
    /// it. Where none does, the node isPointNearNode finds (NavMeshSector::searchNode), looked
    /// for in that sector and then in every other loaded sector within getPointTolerance(point)
    /// of the point: the sectors beside it first (left, right, below, above), then those at
    /// its corners. INVALID_NODEID outside the layout, over an unloaded sector with no node
    /// near, or where no node holds the point or lies that near. Allocates nothing.
    GlobalNodeID searchNode(Common::Math::Vec3<float> const& point) const;
    /// How far (in metres, in the plane of the x and y axes) outside a node's polygon `point`
    /// may lie and still be found by searchNode (isPointNearNode): 2^-20 of the larger
    /// magnitude of its plane coordinates, at least 2^-20, about ten float steps of
    /// those coordinates. The corners of neighbouring nodes are computed from different
    /// cells and sectors, so two nodes that share a border in exact numbers may leave a crack
    /// of a few float steps between them, and a polygon may bend inward by as much; a point
    /// there, where a move along the mesh may well end, still has its node.
    float getPointTolerance(Common::Math::Vec3<float> const& point) const;
    /// The mean of the corners of node `id` (NavMeshSector::getNodeMiddlePoint). A node
    /// that is not in a loaded sector raises "sector != NULL" ("Invalid nodeIndex") and
    /// answers the origin.
    Common::Math::Vec3<float> getNodeMiddlePoint(GlobalNodeID id) const;
    /// The ends of edge `edge` of node `id`: its corner and the next one, the last edge
    /// ending at the first corner (NavMeshSector::getEdgeEndpoints). A node that is not in a
    /// loaded sector raises "sector != NULL" ("Invalid nodeIndex"), an edge the node does
    /// not have "edge < numEdges" ("Invalid edge index"); `a` and `b` are then left alone.
    void getEdgeEndpoints(Common::Math::Vec3<float>& a, Common::Math::Vec3<float>& b, GlobalNodeID id,
                          uint32_t edge) const;
    /// Sets the point's main-axis coordinate to that of the ground of the node that holds it
    /// (NavMeshSector::getGroundCoordinate: a flat node's first corner, else the ground under
    /// the point) and answers true; false, with the point unchanged, where searchNode finds
    /// nothing. The other two coordinates stay.
    bool setToGroundHeight(Common::Math::Vec3<float>& point) const;
    /// The ground height of node `id` under `point`, in metres along the up direction
    /// (NavMeshSector::getGroundHeight). `height` is left alone and the answer is false for
    /// a node that is not in a loaded sector (no assertion).
    bool getGroundHeight(Common::Math::Vec3<float> const& point, GlobalNodeID id, float& height) const;
    /// The first node that the segment crosses, walking the sectors it passes from the start
    /// (the nearest hit inside the first sector that has one): on a hit the ray's id and
    /// fraction are set and the answer is true. The ray's fraction limits the search.
    bool intersect(Common::Geom::Ray3D<GlobalNodeID, float>& ray) const;
    /// The node's own point test (NavMeshSector::isPointInsideNode); a node whose sector is
    /// not loaded asserts "Invalid nodeIndex" and answers false.
    bool isPointInsideNode(Common::Math::Vec3<float> const& point, GlobalNodeID id) const;
    /// The node's test with the tolerance of searchNode (NavMeshSector::isPointNearNode):
    /// false, without an assertion, for a node that is not in a loaded sector.
    bool isPointNearNode(Common::Math::Vec3<float> const& point, GlobalNodeID id) const;
    /// Whether the id names a node of a loaded sector. Each refusal but INVALID_NODEID writes
    /// a Message record that says why.
    bool isValidNodeID(GlobalNodeID id) const;
    /// Checks every edge of every loaded sector (neighbour ids valid, vertex indices in
    /// range), writing Message records as it goes; true when nothing was wrong.
    bool validateNavMesh() const;
    /// The global id of the node's connected component; UNLABELLED_COMPONENT for an id that
    /// names no node of a loaded sector or a node the graph has not labelled.
    uint32_t getConnectedComponentID(GlobalNodeID id) const;
    /// Whether the two nodes lie in different components.
    bool isNotConnected(GlobalNodeID a, GlobalNodeID b) const;

    // --- mesh files -------------------------------------------------------------------------

    /// Reads the mesh's settings from the file in `containerStream` (a packed stream
    /// dictionary), keeps the stream and switches to the view `viewName`, loading all its
    /// sectors when `loadAll` is set. A damaged or unsuitable file is refused with an Error
    /// record and false (with `loadAll`, also a sector that does not load). Only on an empty
    /// container.
    bool initFromContainer(Common::SharedPtr<Common::IO::Stream> const& containerStream,
                           Common::BasicString<char> const& viewName, bool loadAll);
    /// Reads the settings object ("navmesh", version 29) from the stream. A wrong version or
    /// damaged settings are refused with an Error record and false; the container is then
    /// fit only for deletion.
    bool initFromStream(Common::IO::Stream* navMeshStream);
    /// Writes the mesh file: the settings, then every sector version any view names, copied
    /// from the source file or written from the loaded sector. A sector version found in
    /// neither is refused with an Error record and false.
    bool writeToContainer(Common::IO::Stream* stream, Common::Platform::Endian::Endiness byteOrder) const;
    /// Writes the settings object in that byte order.
    void writeToStream(Common::IO::Stream* stream, Common::Platform::Endian::Endiness byteOrder) const;

private:
    MapLibraryHold mLibraryHold;  ///< first, so released last: destruction needs the library
    /// Raises "sectorID < mNumSectors" ("SectorID out of range"); apart from getSector, which
    /// stays small enough to inline into the searches.
    static void reportSectorOutOfRange();
    void clearSettings();
    void notify(SectorEvent event, uint32_t sectorID);
    /// Whether a sector other than `sectorID` (the layout's cell of `ground`, or none) may
    /// lie within the point tolerance of the ground point: it lies that near its cell's
    /// border, or, outside the layout, that near the layout.
    bool nearOtherSector(Common::Math::Vec2<float> const& ground, uint32_t sectorID) const;
    /// searchNode in the loaded sectors other than `sectorID` within the point tolerance of
    /// `point`, whose ground point is `ground`.
    GlobalNodeID searchNodeAcross(Common::Math::Vec3<float> const& point, Common::Math::Vec2<float> const& ground,
                                  uint32_t sectorID) const;
    /// Keeps what searchNode needs of a new layout at hand (mLayoutReach).
    void noteLayout();
    /// Reads a sector object for this mesh; null (with the reason logged) when the stream
    /// does not hold one that fits.
    NavMeshSector* readSector(Common::IO::Stream* sectorStream);
    /// Whether the connection records between the new sector and a loaded neighbour name
    /// nodes and edges that exist on both sides.
    bool connectionsFit(NavMeshSector const* sector, NavMeshSector const* neighbour) const;
    /// Checks the sector against its loaded neighbours and puts it in its slot (see
    /// loadSector); false, with the sector deleted, when it does not fit.
    bool installSector(NavMeshSector* sector);
    /// loadSector(uint32_t) telling whether the sector is loaded afterwards.
    bool loadSectorFromDictionary(uint32_t sectorID);
    Common::BasicString<char> resourceName(uint32_t sectorID, Common::Crypto::MD5Sum const& uniqueID) const;

    struct SectorListener {
        SectorListenerFunc mFunction;
        void* mUserData;
    };

    Common::Container::List<SectorListener> mListeners[3];
    HighLevelGraph* mHighLevelGraph;
    NavMeshSectorLayout* mLayout;
    /// The layout's box, stretched a cell down on both axes (the ground points that lie in
    /// or below the grid's cells) and grown by the greatest point tolerance there and the
    /// cell slack, with room to spare: the ground points that may lie within the tolerance
    /// of a cell (noteLayout). Inverted without a layout.
    Common::Geom::AABB2D<float> mLayoutReach;
    /// How far the layout's cell of a point and its cells' corners may disagree through
    /// rounding (noteLayout).
    float mCellSlack;
    Common::Container::Vector<NavMeshSector*> mSectors;
    uint32_t mNumSectors;
    Common::Container::Vector<View> mViews;
    uint32_t mCurrViewID;
    Common::Container::Vector<float> mHeights;  ///< per height class, ascending
    uint32_t mNumHeightMapping;
    Common::Math::Vec3<float> mUpDirection;
    Common::Math::Vec3<float> mXAxis;
    Common::Math::Vec3<float> mYAxis;
    float mCubeSize;
    Common::Container::Vector<CharacterInfo> mCharacters;
    Common::Container::Vector<SurfaceType> mSurfaceTypes;
    Common::SharedPtr<Common::IO::Stream> mSourceStream;
    Common::IO::PackedStreamDictionary* mNavMeshDict;
};

}  // namespace Map
}  // namespace VESK

#endif

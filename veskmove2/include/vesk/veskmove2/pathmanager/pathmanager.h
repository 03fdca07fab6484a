#ifndef VESK_VESKMOVE2_PATHMANAGER_PATHMANAGER_H
#define VESK_VESKMOVE2_PATHMANAGER_PATHMANAGER_H

#include <vesk/common/container/idvector.h>
#include <vesk/common/container/list.h>
#include <vesk/common/math/vec3.h>
#include <vesk/common/memory/memorymanaged.h>
#include <vesk/map/path/compiledsearchconfigptr.h>
#include <vesk/map/path/pathstraightener.h>
#include <vesk/veskmove2/api.h>
#include <vesk/veskmove2/pathmanager/pathanswer.h>
#include <vesk/veskmove2/pathmanager/pathinfo.h>
#include <vesk/veskmove2/pathmanager/pathrequestentry.h>
#include <vesk/veskmove2/pathmanager/pathsearchtype.h>
#include <vesk/veskmove2/pathmanager/pathsegment.h>

namespace VESK {
namespace Map {
class NavMeshContainer;
namespace Path {
class PathResult;
class PathSearch;
class PathSearchInstance;
class SearchRequest;
}  // namespace Path
}  // namespace Map

namespace VeskMove2 {

class EntityManager;

/// The movement library's single owner of path searches. A behaviour that needs a path makes
/// a record, queues searches for it, reads the answer segment by segment and removes the
/// record when it is done with it:
///
///     int pathID = paths->createPath(entityID);                  // PATH_PENDING
///     paths->requestPath(entityID, pathID, groundedStart, goal);
///     ...                                                        // the core calls update(budget) per frame
///     PathInfo const* info = paths->getPathInfo(pathID);         // PATH_FOUND: info->mNumSegments segments
///     paths->getPathSegment(pathID, 0, segment);
///     paths->removePath(pathID);
///
/// Searches run one at a time, first come first served, in slices of SLICE_STEPS search steps
/// charged against the budget of each update, so a long search spreads over several frames
/// without restarting. One strategy (Map::Path::PathSearch) and one search instance per
/// PathSearchType are made on first use from the map library's allocator and kept until the
/// manager ends; the map library must be started.
///
/// Made by Movement::setUp from the core's allocator after the mesh and the entity registry,
/// both of which must outlive it; its records, queue entries and segment lists come from its
/// own allocator. Movement::tearDown deletes it. No locks: the host's thread only, inside the
/// movement library's calls.
///
/// Failures: removePath of an unknown ID throws Exceptions::ArgumentException "Can't find
/// path <ID>", argument "pathID". A search that cannot start, finds no path, is aborted, has
/// no strategy (an undefined search type, after its assertion) or finds no memory for its
/// strategy, instance or answer is answered PATH_FAILED without segments. Memory that runs
/// out while a record or queue entry is made throws (Memory::OutOfMemoryException,
/// std::bad_alloc), with nothing changed.
class VESKMOVE2_API PathManager : public Common::Memory::MemoryManaged {
public:
    /// The search steps of one slice: update charges its budget per slice.
    static constexpr int SLICE_STEPS = 50;

    /// A manager for `navMesh` that finds the entities of `entities`; its default search
    /// configuration is an empty SearchConfig compiled for the mesh, its default search type
    /// PST_MIDPOINT and its default subdivision length FLT_MAX.
    PathManager(Map::NavMeshContainer const* navMesh, EntityManager* entities);
    /// Deletes every path record, then per type the search instance before its strategy
    /// (failing the request being searched), then every queued request, then releases the
    /// default configuration.
    ~PathManager() override;

    PathManager(PathManager const&) = delete;
    PathManager& operator=(PathManager const&) = delete;

    /// A new PATH_PENDING record without segments for `entityID`; its ID. IDs start at 0 and
    /// the last removed is given out first.
    int createPath(int entityID);

    /// Queues a search from `start` (used as it is: callers put it on the ground) to `goal`
    /// for record `pathID`, with the entity's compiled search configuration, its type's
    /// search type and subdivision length (0 and FLT_MAX, or no type: the manager's
    /// defaults). An entity that is not registered raises the assertion "entity != NULL" /
    /// "invalid entityID" and the record is answered PATH_FAILED at once.
    void requestPath(int entityID, int pathID, Common::Math::Vec3<float> const& start,
                     Common::Math::Vec3<float> const& goal);
    /// The same, the search pricing up the gaps narrower than `narrowWidth` (metres) by
    /// `narrowCost` (path cost) each (Map::Path::SearchRequest::setNarrowPassage; a width or
    /// cost not above 0: as the overload above).
    void requestPath(int entityID, int pathID, Common::Math::Vec3<float> const& start,
                     Common::Math::Vec3<float> const& goal, float narrowWidth, float narrowCost);

    /// Advances the queue while it holds requests and `budget` (search steps) is above 0. A
    /// request whose search cannot start (or has no strategy) is answered PATH_FAILED at no
    /// cost and the next one starts. A running search takes at least one slice, and more
    /// while the budget before each further slice is above 0, each slice costing SLICE_STEPS
    /// (a budget of 100 allows three slices, of 1 two, of 0 or less none). A search that is
    /// not done waits for the next update on the same instance. A finished one is answered:
    /// PATH_FOUND with one segment per path point (only the last point set to ground height,
    /// with node INVALID_NODEID and remaining cost 0), or PATH_FAILED. With straight paths
    /// on, the points are those of the path pulled tight (setStraightPaths).
    void update(int budget);

    /// Forgets record `pathID`: aborts its search if it is running and drops every queued
    /// request for it. An unknown ID throws ArgumentException "Can't find path <ID>",
    /// argument "pathID", and changes nothing.
    void removePath(int pathID);

    /// `segment`, out: segment `index` of record `pathID`. False, output unchanged, for an
    /// index not below the record's segment count or an unknown ID.
    bool getPathSegment(int pathID, unsigned int index, PathSegment& segment);
    /// `length`, out: the record's path length (PathInfo::mLength). The record's state; 0,
    /// output unchanged, for an unknown ID.
    int getPathLength(int pathID, float& length);
    /// `cost`, out: the remaining cost of segment `index` (segment 0: the whole path's
    /// cost). The record's state; 0, output unchanged, for an unknown ID or an index not
    /// below the segment count.
    int getSegmentCost(int pathID, unsigned int index, float& cost);
    /// The record of `pathID`; null for an ID not in use.
    PathInfo* getPathInfo(int pathID);
    /// Whether the search for `pathID` is the one under way: begun in an update and not yet
    /// answered. A request still waiting in the queue behind others' is not.
    bool isSearching(int pathID) const;
    /// Whether any search is under way.
    bool isSearching() const { return mCurrentRequest != nullptr; }

    /// The configuration of entity types that have none of their own.
    Map::Path::CompiledSearchConfigPtr const& getDefaultSearchConfig() const { return mDefaultSearchConfig; }
    void setDefaultSearchConfig(Map::Path::CompiledSearchConfigPtr const& config) { mDefaultSearchConfig = config; }
    /// The search type and subdivision length of entity types that name none.
    int getDefaultPathSearchType() const { return mDefaultPathSearchType; }
    float getDefaultSubdivisionLength() const { return mDefaultSubdivisionLength; }
    void setDefaultPathSearch(PathSearchType type, float subdivisionLength);
    /// Whether found paths are pulled tight through the edges they cross before they become
    /// segments (Map::Path::PathStraightener): the start, the bends round the corners and the
    /// goal, for every entity whatever its search configuration says (a path its
    /// configuration straightened already is taken as it is). Each path keeps its entity's
    /// hard radius (or the configuration's SearchConfig::setStraightPathClearance, if larger)
    /// off the corners where the walkable mesh ends, so that the body does not catch on
    /// them. The searches pick their corridor as for straight paths and leave the pulling
    /// tight to the manager (Map::Path::SearchRequest::setCorridorForStraightening): the
    /// midpoint search then takes the corridor whose straight path is short where nodes are
    /// large, not the one whose path through node middles is (see
    /// Map::Path::MidpointPathSearch). Off at first; Movement::setUp turns it on for a mesh as
    /// coarse as its ground (a loaded sector holds nodes whose ground follows their corners),
    /// whose nodes are large enough that paths through their edge midpoints zigzag, and off
    /// otherwise. Off, every path is as the search finds it. A search under way when it
    /// changes is answered as it was set up.
    void setStraightPaths(bool straight) { mStraightPaths = straight; }
    bool getStraightPaths() const { return mStraightPaths; }

    /// The search instance of `type`, made with its strategy on first use and kept; the
    /// `subdivisionLength` of the first PST_SUBDIVISION use fixes that strategy. Null
    /// when the type has no strategy: a type not below NUM_PSTYPE raises "psType <
    /// NUM_PSTYPE" / "Path search type out of range", another one not defined "false" /
    /// "undefined PathSearchType: <type>"; or when memory ran out.
    Map::Path::PathSearchInstance* getSearchInstance(PathSearchType type, float subdivisionLength);

    /// The mesh searched.
    Map::NavMeshContainer const* mNavMesh;
    /// The default compiled search configuration.
    Map::Path::CompiledSearchConfigPtr mDefaultSearchConfig;
    /// The default PathSearchType.
    int mDefaultPathSearchType;
    /// The default subdivision length; FLT_MAX also means "not set".
    float mDefaultSubdivisionLength;
    /// The path records by path ID, owned.
    Common::Container::IDVector<PathInfo*> mPaths;
    /// The strategy of each PathSearchType (index 0 unused), owned; null until first use.
    Map::Path::PathSearch* mSearches[NUM_PSTYPE];
    /// The search instance of each PathSearchType, owned; null until first use.
    Map::Path::PathSearchInstance* mInstances[NUM_PSTYPE];
    /// The queued searches in arrival order; the front one is searched first.
    Common::Container::List<PathRequestEntry> mRequestQueue;
    /// The request of the front entry while its search runs; null when idle.
    Map::Path::SearchRequest* mCurrentRequest;
    /// The instance running it; null when idle.
    Map::Path::PathSearchInstance* mCurrentInstance;
    /// The registry that knows each entity's configuration and type.
    EntityManager* mEntityManager;
    /// Whether found paths are straightened (setStraightPaths).
    bool mStraightPaths;
    /// Straightens them, its arrays kept from path to path.
    Map::Path::PathStraightener mStraightener;

private:
    /// Makes the strategy of `type` (1 to 3; another type raises "false" / "undefined
    /// PathSearchType: <type>") from the map library's allocator, and its instance; both stay
    /// null when memory runs out. Called only while the type has no instance.
    void createSearch(PathSearchType type, float subdivisionLength);
    /// Hands `answer` to its record: its segments move into the record, the segment count
    /// and length follow them, and the state becomes the lower of the record's and the
    /// answer's; a failed answer sets the record's failure. A record that does not exist
    /// raises "p!=NULL" / "mPathID of the PathAnswer is invalid".
    void deliverAnswer(PathAnswer& answer);
    /// Answers the front entry from its request's outcome and removes it; `noSearch`: no
    /// search could be made for it.
    void finishFront(bool noSearch = false);
    /// Before `request`'s search is set up: it keeps the straightening for this manager
    /// (Map::Path::SearchRequest::setCorridorForStraightening) when straight paths are on and
    /// its configuration does not straighten by itself; else it does not.
    void keepStraighteningFor(Map::Path::SearchRequest& request);
    /// `result`, the path `entry`'s request found, pulled tight when the request kept the
    /// straightening for this manager (keepStraighteningFor), kept the entry's clearance off
    /// the border's corners; the straight path then replaces the one the request holds
    /// (memory from the map library's allocator).
    Map::Path::PathResult const* straightened(PathRequestEntry& entry, Map::Path::PathResult const& result);
    /// Answers record `pathID` PATH_FAILED without segments, for `failure`.
    void answerFailed(int pathID, PathInfo::Failure failure);
};

}  // namespace VeskMove2
}  // namespace VESK

#endif

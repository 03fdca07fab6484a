#ifndef VESK_VESKMOVE2_PATHMANAGER_PATHINFO_H
#define VESK_VESKMOVE2_PATHMANAGER_PATHINFO_H

#include <vesk/common/container/vector.h>
#include <vesk/common/memory/memorymanaged.h>
#include <vesk/veskmove2/api.h>
#include <vesk/veskmove2/endreason.h>
#include <vesk/veskmove2/pathmanager/pathsegment.h>
#include <vesk/veskmove2/pathmanager/pathstate.h>

#include <cstdint>

namespace VESK {
namespace VeskMove2 {

/// The PathManager's record of one path ID: the entity it was made for and, once a search
/// has answered, the path as segments. PathManager::createPath makes it PATH_PENDING without
/// segments; each answer sets the segments and lowers the state (PathState), and the record
/// lives until PathManager::removePath or the manager's end. The path-following behaviours
/// look a record up (PathManager::getPathInfo) and read its fields directly; only the
/// manager writes them. Made from the manager's allocator; host thread only.
class VESKMOVE2_API PathInfo : public Common::Memory::MemoryManaged {
public:
    /// Why the last answer was PATH_FAILED: the path-search values of EndReason, the one list
    /// of reasons a command ends with, under the names this record has always used.
    using Failure = EndReason;
    static constexpr Failure FAILURE_NONE = END_REASON_NONE;            ///< no answer yet, or a path was found
    static constexpr Failure FAILURE_NO_START_NODE = END_NO_START_NODE;  ///< no mesh node under the start
    static constexpr Failure FAILURE_NO_GOAL_NODE = END_NO_GOAL_NODE;    ///< no mesh node under the goal
    /// start and goal lie in parts of the mesh that nothing joins
    static constexpr Failure FAILURE_NOT_JOINED = END_NOT_JOINED;
    /// the search ran out of ways the entity's search configuration allows
    static constexpr Failure FAILURE_NO_WAY = END_NO_WAY;
    /// no search of the entity type's search type could be made
    static constexpr Failure FAILURE_NO_SEARCH = END_NO_SEARCH;
    static constexpr Failure FAILURE_NO_MEMORY = END_NO_MEMORY;  ///< the path found did not fit into memory

    /// The reason in words, as the log records put it ("no node under the start", ...):
    /// describeEndReason.
    static char const* describe(Failure failure);

    /// A pending record without segments for `entityID`, under `pathID`.
    PathInfo(int pathID, int entityID);
    ~PathInfo() override;

    PathInfo(PathInfo const&) = delete;
    PathInfo& operator=(PathInfo const&) = delete;

    /// The record's ID in the PathManager.
    int mPathID;
    /// The path of the last answer, start first; from the record's allocator.
    Common::Container::Vector<PathSegment> mSegments;
    /// A PathState: the lowest of PATH_PENDING and every answer's state.
    int mState;
    /// The entity the path was made for.
    int mEntityID;
    /// The number of segments of the last answer; 0 until an answer arrives.
    uint32_t mNumSegments;
    /// The length of the last answer's path: the sum of the 3D distances between
    /// consecutive segments; 0 until an answer arrives, and for a failed one.
    float mLength;
    /// Why the last answer failed; FAILURE_NONE until one fails.
    Failure mFailure;
};

}  // namespace VeskMove2
}  // namespace VESK

#endif

#ifndef VESK_VESKMOVE2_PATHMANAGER_PATHANSWER_H
#define VESK_VESKMOVE2_PATHMANAGER_PATHANSWER_H

#include <vesk/common/container/vector.h>
#include <vesk/common/memory/allocator.h>
#include <vesk/common/memory/sharedptr.h>
#include <vesk/veskmove2/pathmanager/pathinfo.h>
#include <vesk/veskmove2/pathmanager/pathsegment.h>
#include <vesk/veskmove2/pathmanager/pathstate.h>

namespace VESK {
namespace VeskMove2 {

/// The outcome of one search that the PathManager hands to the path record it was made for.
struct PathAnswer {
    explicit PathAnswer(Common::SharedPtr<Common::Memory::Allocator> const& allocator)
        : mPathID(-1), mState(PATH_FAILED), mSegments(allocator), mFailure(PathInfo::FAILURE_NONE) {}

    /// The path record the search was made for.
    int mPathID;
    /// PATH_FOUND with the segments, or PATH_FAILED without any.
    PathState mState;
    /// The path from the start to the goal.
    Common::Container::Vector<PathSegment> mSegments;
    /// Why no path was found (PATH_FAILED); FAILURE_NONE with a path.
    PathInfo::Failure mFailure;
};

}  // namespace VeskMove2
}  // namespace VESK

#endif

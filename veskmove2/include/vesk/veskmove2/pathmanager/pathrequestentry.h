#ifndef VESK_VESKMOVE2_PATHMANAGER_PATHREQUESTENTRY_H
#define VESK_VESKMOVE2_PATHMANAGER_PATHREQUESTENTRY_H

#include <vesk/map/path/searchrequest.h>
#include <vesk/veskmove2/pathmanager/pathsearchtype.h>

namespace VESK {
namespace VeskMove2 {

/// One search waiting in the PathManager's queue. The entry owns its request: removing the
/// entry destroys the request, its path result and its configuration reference.
struct PathRequestEntry {
    PathRequestEntry(Map::Path::SearchRequest const& request, int pathID, float subdivisionLength,
                     PathSearchType type, float clearance = 0.0f)
        : mRequest(request),
          mPathID(pathID),
          mSubdivisionLength(subdivisionLength),
          mType(type),
          mClearance(clearance) {}

    /// What to search; bound to a search instance while its search runs.
    Map::Path::SearchRequest mRequest;
    /// The path record that gets the answer.
    int mPathID;
    /// The subdivision strategy's length, should this request be the first to need it.
    float mSubdivisionLength;
    /// The strategy to search with.
    PathSearchType mType;
    /// How far, in metres, a straightened path keeps off the mesh border's corners: the
    /// requesting entity's hard radius.
    float mClearance;
};

}  // namespace VeskMove2
}  // namespace VESK

#endif

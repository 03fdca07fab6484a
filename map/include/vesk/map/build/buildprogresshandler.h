#ifndef VESK_MAP_BUILD_BUILDPROGRESSHANDLER_H
#define VESK_MAP_BUILD_BUILDPROGRESSHANDLER_H

#include <vesk/common/utility/basicstring.h>
#include <vesk/map/api.h>

namespace VESK {
namespace Map {
namespace Build {

/// Implemented by the host: receives the progress of navigation mesh builds, one line of
/// text at a time.
///
/// Calls come from the build thread and from pool workers, but never two at once: the build
/// makes them under its progress lock. The kit does not own or delete a handler; the host
/// keeps it alive while builds run.
class VESKMAP_API BuildProgressHandler {
public:
    /// Never called by the kit.
    virtual ~BuildProgressHandler();

    /// `progress`: the build's progress in percent (0 to 100; sectors taken over unchanged or
    /// read from the cache add nothing, so a build may end below 100). `message`: what just
    /// happened, such as "Sector [(0.000000,0.000000)/(8.000000,8.000000)] finished !  Result:
    /// Sector has no geometry !".
    virtual void reportProgress(float progress, Common::BasicString<char> const& message) = 0;
};

}  // namespace Build
}  // namespace Map
}  // namespace VESK

#endif

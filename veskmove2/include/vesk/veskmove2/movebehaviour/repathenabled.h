#ifndef VESK_VESKMOVE2_MOVEBEHAVIOUR_REPATHENABLED_H
#define VESK_VESKMOVE2_MOVEBEHAVIOUR_REPATHENABLED_H

#include <vesk/common/math/vec3.h>
#include <vesk/veskmove2/api.h>

namespace VESK {
namespace VeskMove2 {

/// The part of a driving behaviour that can give up going straight and plan a path
/// instead: the path-following and follow behaviours take it as their third base. No
/// configuration key sets its fields; copyParameters of those behaviours copies them.
class VESKMOVE2_API RepathEnabled {
public:
    /// Going straight (`mRepath` false), not blocked, repath after 0.5 s of blocked line.
    RepathEnabled();
    virtual ~RepathEnabled();

    /// Plans a new path to `goal` (a point in 3D) and follows it from then on.
    virtual void repath(Common::Math::Vec3<float> const& goal) = 0;

    /// Takes the three fields of `other`, as copyParameters of the path-using behaviours does.
    void copyRepathFields(RepathEnabled const& other);

    /// The behaviour follows a planned path instead of going straight.
    bool mRepath;
    /// How long the straight line has been blocked, seconds.
    float mBlockedTime;
    /// Seconds of blocked straight line after which a follow behaviour plans a path.
    float mRepathTime;
};

}  // namespace VeskMove2
}  // namespace VESK

#endif

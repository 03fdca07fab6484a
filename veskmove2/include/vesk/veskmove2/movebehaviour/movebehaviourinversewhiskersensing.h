#ifndef VESK_VESKMOVE2_MOVEBEHAVIOUR_MOVEBEHAVIOURINVERSEWHISKERSENSING_H
#define VESK_VESKMOVE2_MOVEBEHAVIOUR_MOVEBEHAVIOURINVERSEWHISKERSENSING_H

#include <vesk/common/math/vec3.h>
#include <vesk/veskmove2/api.h>
#include <vesk/veskmove2/movebehaviour/movebehaviourinverse.h>

namespace VESK {
namespace VeskMove2 {

class EntityManager;
template <class T>
class GeomDataWhiskersInverseDirection;

/// What the wall-avoiding behaviours (MoveBehaviourInverseAvoidBlockedLand and
/// MoveBehaviourInverseAvoidBlockedLandFormation) share: one whisker along each cell of the
/// entity's motion slice, cast over the mesh from the entity's ground position
/// (EntityManager::traceWhiskers), and the rule that saves casts: after a cast that hit
/// nothing, the next one waits until the entity has moved 0.9 × `mSensorSize` ("wall_dist")
/// from where it cast. A whisker that cannot start (the entity stands on no node) reads as a
/// hit at distance -1.
///
/// The subclasses make the whiskers in init (rebuildWhiskers), rate the hits in rateSlice
/// and refuse to drive. The whisker record is freed by release and destruction. Host's
/// thread only.
class VESKMOVE2_API MoveBehaviourInverseWhiskerSensing : public MoveBehaviourInverse {
public:
    /// Unbound, `mSensorSize` -1 (unset), no whiskers, a cast due; the core's registry.
    explicit MoveBehaviourInverseWhiskerSensing(MoveBehaviourType::MoveBehaviourType type);
    /// Frees the whiskers.
    ~MoveBehaviourInverseWhiskerSensing() override;

    /// Frees the whiskers.
    void release() override;
    /// Reads "report_wanted", then "wall_dist" into `mSensorSize`; true.
    bool initFromXML(Common::Parser::XML::XMLNodeElements* parameters) override;

    /// One hit distance per slice cell, owned; null before init.
    GeomDataWhiskersInverseDirection<float>* mWhiskers;
    /// The whiskers' reach ("wall_dist"); -1 while unset.
    float mSensorSize;
    /// The ground position of the last cast; (FLT_MAX, FLT_MAX, FLT_MAX) before the first.
    Common::Math::Vec3<float> mLastSensingPosition;
    /// The last cast hit something (true at first, so the first sub-step casts).
    bool mHit;
    /// The movement core's registry.
    EntityManager* mEntityManager;

protected:
    /// Binds the behaviour (MoveBehaviour::init) and takes the core's registry. A negative
    /// `mSensorSize` raises the assertion "mSensorSize>= .0f" / "sensor size not set. Please
    /// do that in the configuration file"; the behaviour goes on (its whiskers then have no
    /// length and hit nothing).
    void bindSensing(MoveCommand const& command);
    /// Frees the whiskers and makes new ones of `length` along the bound entity's slice.
    void rebuildWhiskers(float length);
    /// When a cast is due (see the class comment), casts the whiskers from the entity's
    /// ground position, clears `mHit` and remembers the position; whether it cast. False
    /// without whiskers.
    bool castIfDue();
    /// Copies the base's settings, the binding and `mSensorSize` into `target` (a clone):
    /// it gets no whiskers until init.
    void copySensingTo(MoveBehaviourInverseWhiskerSensing& target) const;
};

}  // namespace VeskMove2
}  // namespace VESK

#endif

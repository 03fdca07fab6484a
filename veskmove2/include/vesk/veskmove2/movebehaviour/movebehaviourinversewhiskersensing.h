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

    /// Binds the behaviour (MoveBehaviour::init), takes the core's registry and lets the
    /// subclass build its whiskers (sense). A negative `mSensorSize` raises the assertion
    /// "mSensorSize>= .0f" / "sensor size not set. Please do that in the configuration
    /// file" first; the whiskers are built anyway (without length they hit nothing).
    void init(MoveCommand const& command) override;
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
    /// Takes what the bound entity's type and group give the whiskers and builds them anew
    /// (rebuildWhiskers).
    virtual void sense() = 0;
    /// copyParameters of the subclasses, given `other` as their own class (null for
    /// another): takes its `mSensorSize` and, when bound, senses anew; whether `source` was
    /// given.
    bool takeSensorSize(MoveBehaviourInverseWhiskerSensing const* source);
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

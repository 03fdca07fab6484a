#ifndef VESK_VESKMOVE2_MOVEBEHAVIOUR_MOVEBEHAVIOURTURN_H
#define VESK_VESKMOVE2_MOVEBEHAVIOUR_MOVEBEHAVIOURTURN_H

#include <vesk/common/math/vec3.h>
#include <vesk/veskmove2/api.h>
#include <vesk/veskmove2/movebehaviour/movebehaviour.h>

namespace VESK {
namespace VeskMove2 {

class EntityManager;

/// Turns the entity on the spot until it faces a point (MoveCommandTurn; configuration word
/// "TURN", type MBT_TURN). Each sub-step it asks for the heading toward the point; the
/// movement core turns the entity toward it within the type's maximum rotation speed, and
/// the command finishes once the entity's rotation lies within TOLERANCE of that heading.
/// Angles are compared in [0, 2π) as they are, so a heading just above 0 and a rotation just
/// below 2π count as apart. Reads only "report_wanted"; otherwise as MoveBehaviour.
class VESKMOVE2_API MoveBehaviourTurn : public MoveBehaviour {
public:
    /// How close (radians) the rotation must come to the wanted heading.
    static constexpr float TOLERANCE = 0.0001f;

    /// No target yet ((FLT_MAX, FLT_MAX, FLT_MAX)); the core's entity registry.
    MoveBehaviourTurn();
    ~MoveBehaviourTurn() override;

    /// Binds the behaviour (MoveBehaviour::init) and takes the command's `mTargetPosition`
    /// as the target, lifted to 3D on the mesh's main up axis at height 0 (liftToUpAxis). A
    /// command other than TURN raises the assertion "unexpected command type " + type and
    /// leaves no target.
    void init(MoveCommand const& command) override;
    /// Nothing to free.
    void release() override;
    /// `velocity` = (0, 0); `rotation` = the heading from the entity's ground position to
    /// the target on the mesh's horizontal pair, in [0, 2π) (π/2 when the entity stands on
    /// the target); the entity's rotation smoothing is cleared. MOVE_STATUS_DONE when the
    /// host's current rotation of the entity lies within TOLERANCE of that heading, else
    /// MOVE_STATUS_CONTINUE. Without a target: MOVE_STATUS_DONE, `rotation` unchanged.
    MoveStatus computeMotion(Common::Math::Vec2<float>& velocity, float& rotation) override;
    MoveBehaviour* clone() const override;
    /// Nothing to copy: true.
    bool copyParameters(MoveBehaviour const& other) override;

    /// Writes this behaviour's settings, binding and target into `target` (not null);
    /// `target`.
    virtual MoveBehaviourTurn* copyTo(MoveBehaviourTurn* target) const;

    /// The point to face, on the main up axis at height 0; (FLT_MAX, FLT_MAX, FLT_MAX) for
    /// none.
    Common::Math::Vec3<float> mTargetPoint;
    /// The entity registry whose ground positions the behaviour asks.
    EntityManager* mEntityManager;
};

}  // namespace VeskMove2
}  // namespace VESK

#endif

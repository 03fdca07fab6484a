#ifndef VESK_VESKMOVE2_MOVEBEHAVIOUR_MOVEBEHAVIOURINVERSEFLEE_H
#define VESK_VESKMOVE2_MOVEBEHAVIOUR_MOVEBEHAVIOURINVERSEFLEE_H

#include <vesk/common/math/vec2.h>
#include <vesk/common/math/vec3.h>
#include <vesk/veskmove2/api.h>
#include <vesk/veskmove2/movebehaviour/movebehaviourinverse.h>
#include <vesk/veskmove2/slicetodirectiondefault.h>

#include <cstdint>

namespace VESK {
namespace VeskMove2 {

class EntityManager;

/// Runs away from a point (configuration word "FLEE", type MBT_FLEE; a GOTO_POSITION
/// command, MoveCommandPosition: `mPosition` the point fled from, `mEps` the distance that
/// is far enough). It is the driving (last) behaviour of an INVERSE actuator.
///
/// Each sub-step the half of the motion slice that points back toward the point (the 9
/// cells from the flee direction's cell + 4 to + 12) costs BACKWARD_COST more, and the
/// entity heads straight away from the point through the free cell nearest to that way.
/// Standing exactly on the point it goes along its current heading. The command finishes
/// (MOVE_STATUS_DONE) once the entity is farther than `mEps` from the point, measured
/// horizontally.
///
/// Configuration, after "report_wanted": "reached_distance" (float, -1 = unset). A
/// command `mEps` of 0 or more overrides it; with neither, init raises the assertion
/// "mEps != -1.0f" / "reached_distance (mEps) not set. Set it either in the config file or
/// directly in the command" and the behaviour goes on with -1 (finishing at once). A
/// command other than GOTO_POSITION raises the assertion "unexpected command type " + type,
/// reads nothing of it and ends in the first sub-step (MOVE_STATUS_DONE). Nothing here
/// throws but init (an unregistered entity). Host's thread only.
class VESKMOVE2_API MoveBehaviourInverseFlee : public MoveBehaviourInverse, public SliceToDirectionDefault {
public:
    /// The cost added to each cell of the half facing the point.
    static constexpr uint32_t BACKWARD_COST = 10;

    /// Unbound, `mEps` -1, the flee point and the last position at the origin, flee
    /// direction (0, 0); the core's registry.
    MoveBehaviourInverseFlee();
    ~MoveBehaviourInverseFlee() override;

    /// Binds the behaviour (MoveBehaviour::init) and takes the point and `mEps` of the
    /// command; see the class comment for the checks.
    void init(MoveCommand const& command) override;
    /// Nothing to free.
    void release() override;
    /// A new unbound behaviour with this one's settings and state (copyTo).
    MoveBehaviour* clone() const override;
    /// Reads "report_wanted", then "reached_distance"; true.
    bool initFromXML(Common::Parser::XML::XMLNodeElements* parameters) override;
    /// Takes `mEps` of `other` (of this class) unless the running command set this one's.
    /// False, after an assertion, for another class.
    bool copyParameters(MoveBehaviour const& other) override;
    /// MOVE_STATUS_CONTINUE (MOVE_STATUS_DONE after a command of another type).
    MoveStatus step(float const& dt) override;
    /// Rates the half facing the point; false (nothing rated) while the entity stands on
    /// the point, else true.
    bool rateSlice() override;
    /// The steering of the class comment: MOVE_STATUS_DONE farther than `mEps` from the
    /// point, else MOVE_STATUS_CONTINUE.
    MoveStatus computeDirection(Common::Math::Vec2<float>& velocity, float& rotation,
                                InverseMotionSlice* slice) override;

    /// Writes this behaviour's settings and state into `target` (not null). `target`.
    virtual MoveBehaviourInverseFlee* copyTo(MoveBehaviourInverseFlee* target) const;

    /// The point fled from.
    Common::Math::Vec3<float> mFleePoint;
    /// The entity's ground position when it was last looked at.
    Common::Math::Vec3<float> mLastPosition;
    /// The distance from the point that is far enough; -1 while unset.
    float mEps;
    /// The movement core's registry.
    EntityManager* mEntityManager;
    /// The running command set `mEps`.
    bool mEpsFromCommand;
    /// The unit horizontal direction away from the point, (0, 0) until the first steering.
    Common::Math::Vec2<float> mFleeDirection;

private:
    /// A command of another type was given: the first sub-step ends it.
    bool mWrongCommand;

    /// Stores and answers the entity's ground position.
    Common::Math::Vec3<float> const& lookAround();
};

}  // namespace VeskMove2
}  // namespace VESK

#endif

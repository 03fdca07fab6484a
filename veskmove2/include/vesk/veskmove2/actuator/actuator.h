#ifndef VESK_VESKMOVE2_ACTUATOR_ACTUATOR_H
#define VESK_VESKMOVE2_ACTUATOR_ACTUATOR_H

#include <vesk/common/container/vector.h>
#include <vesk/common/math/vec2.h>
#include <vesk/veskmove2/api.h>
#include <vesk/veskmove2/movebehaviour/movebehaviour.h>

namespace VESK {
namespace VeskMove2 {

class GameInterface;

/// Turns the work of its behaviours into what the movement core needs for one sub-step of
/// one entity: a status (step), then a velocity and a wanted rotation (computeMotion). The
/// kinds are ActuatorMoveWithInertia ("MOVE_WITH_INERTIA"), ActuatorMoveWithoutInertia
/// ("MOVE_WITHOUT_INERTIA") and ActuatorInverse ("INVERSE"). Actuators are behaviours
/// themselves (type MBT_ACTUATOR), so they nest: an inertia actuator may hold an inverse
/// actuator as its first entry.
///
///     Actuator* actuator = prototype->clone();   // the command manager does this
///     actuator->init(command);                   // binds it and every behaviour
///     MoveStatus status = actuator->step(dt);    // every sub-step
///     if (status == MOVE_STATUS_CONTINUE) {
///         status = actuator->computeMotion(velocity, rotation);
///     }
///     delete actuator;                           // when the command ends
///
/// The actuator owns its behaviours (`mBehaviours`, in the order they were added: the
/// configuration's entry order) and deletes them with itself; clones hold clones of them in
/// the same order. Reports of its behaviours go to the host's Callback::sendReport and are
/// deleted after the call. Made from the resource allocator; used on the host's thread only.
class VESKMOVE2_API Actuator : public MoveBehaviour {
public:
    /// An actuator without behaviours, not bound to an entity.
    Actuator();
    /// Deletes every behaviour.
    ~Actuator() override;

    /// Binds the actuator (MoveBehaviour::init) and then every behaviour in list order to
    /// `command`; an entity that is not registered, or a behaviour's own failure, throws
    /// as MoveBehaviour::init says.
    void init(MoveCommand const& command) override;
    /// Deletes every behaviour and empties the list; the actuator is then only fit to be
    /// deleted.
    void release() override;
    /// A new unbound actuator of the same class holding a clone of every behaviour in
    /// order, from the resource allocator; null without a started library.
    Actuator* clone() const override = 0;
    /// Actuators read no parameters: true.
    bool initFromXML(Common::Parser::XML::XMLNodeElements* parameters) override;
    /// Calls copyParameters of each behaviour with the behaviour at the same place in
    /// `other` (an actuator with at least as many behaviours), every one of them; true when
    /// all answered true. Another kind of behaviour, or an actuator with fewer behaviours,
    /// raises the assertion "otherHasEveryBehaviour" / "copyParameters needs an actuator with
    /// at least as many behaviours" and answers false without copying.
    bool copyParameters(MoveBehaviour const& other) override;
    /// The smallest status of the behaviours' steps (all of them are asked), starting from
    /// MOVE_STATUS_CONTINUE: the command goes on only while every one answers CONTINUE. No
    /// behaviours: MOVE_STATUS_CONTINUE.
    MoveStatus step(float const& dt) override;

    /// Appends `behaviour` (not null); the actuator owns it from then on.
    virtual void addBehaviour(MoveBehaviour* behaviour);

    /// The behaviours in order, owned.
    Common::Container::Vector<MoveBehaviour*> mBehaviours;
    /// The holder of the host's Callback, to which the reports go.
    GameInterface* mGameInterface;

protected:
    /// Appends a clone of each behaviour to `target` (fresh, not null) and answers it; when
    /// a clone fails, `target` is deleted and the failure passes on.
    Actuator* withClonedBehaviours(Actuator* target) const;
    /// Whether computeMotion has behaviours to ask: the actuator is bound (else the
    /// assertion "mEntity != NULL" / "entity not set") and its list is not empty. When not,
    /// `velocity` becomes (0, 0) and computeMotion answers MOVE_STATUS_CONTINUE.
    bool canComputeMotion(Common::Math::Vec2<float>& velocity) const;
    /// The first behaviour's computeMotion (`velocity`, `rotation` as there); its report of
    /// the velocity goes to the host when it wants reports.
    MoveStatus firstBehaviourMotion(Common::Math::Vec2<float>& velocity, float& rotation);
    /// Hands `report` (may be null: nothing happens) to the host and deletes it.
    void sendReport(MoveReport* report) const;
};

}  // namespace VeskMove2
}  // namespace VESK

#endif

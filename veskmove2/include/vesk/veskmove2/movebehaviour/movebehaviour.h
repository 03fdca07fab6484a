#ifndef VESK_VESKMOVE2_MOVEBEHAVIOUR_MOVEBEHAVIOUR_H
#define VESK_VESKMOVE2_MOVEBEHAVIOUR_MOVEBEHAVIOUR_H

#include <vesk/common/math/vec2.h>
#include <vesk/common/memory/memorymanaged.h>
#include <vesk/veskmove2/api.h>
#include <vesk/veskmove2/movebehaviour/movestatus.h>
#include <vesk/veskmove2/movebehaviourtype.h>
#include <vesk/veskmove2/movecommand.h>

#include <initializer_list>

namespace VESK {
namespace Common {
namespace Parser {
namespace XML {
class XMLNodeElements;
}
}  // namespace Parser
}  // namespace Common

namespace VeskMove2 {

class EntityInfo;
class Movement;
struct MoveReport;

/// One rule of steering: stand still, wait, turn, follow a path, keep off walls, keep away
/// from others. Behaviours are composed into actuators (Actuator), which are behaviours
/// themselves. Plain behaviours (isInverse false) compute a velocity and a rotation with
/// computeMotion and sit first in a MOVE_WITH_INERTIA or MOVE_WITHOUT_INERTIA actuator;
/// inverse behaviours (MoveBehaviourInverse) rate the entity's motion slice inside an
/// INVERSE actuator.
///
/// Life of a behaviour: the configuration makes one prototype per behaviour word and clones
/// it for each command mapping, whose parameters the clone reads (initFromXML); the command
/// manager clones that again for every command that starts, and the clone is bound to the
/// command's entity by init, stepped each sub-step and destroyed with the command's actuator:
///
///     MoveBehaviour* behaviour = prototype->clone();      // unbound
///     behaviour->init(command);                           // binds mEntity; may throw
///     if (behaviour->step(dt) == MOVE_STATUS_CONTINUE) {  // every sub-step
///         behaviour->computeMotion(velocity, rotation);
///     }
///     delete behaviour;
///
/// Behaviours are made from the library's resource allocator (clone() included) and take
/// the movement core (Movement::getInstance()) when they are made. Used on the host's thread
/// only, inside the movement calls.
///
/// Failures: init throws for an entity that is not registered; misused classes raise
/// assertions and answer the status their header names; nothing else throws except
/// Memory::OutOfMemoryException from clone().
class VESKMOVE2_API MoveBehaviour : public Common::Memory::MemoryManaged {
public:
    /// A behaviour of `type`, not bound to an entity, reports not wanted, with the movement
    /// core of the time (null without one).
    explicit MoveBehaviour(MoveBehaviourType::MoveBehaviourType type);
    ~MoveBehaviour() override;

    MoveBehaviour(MoveBehaviour const&) = delete;
    MoveBehaviour& operator=(MoveBehaviour const&) = delete;

    /// Binds the behaviour to the record of `command`'s entity (`mEntity`), found in the
    /// core's registry. An entity that is not registered (or no core) throws
    /// Exceptions::ArgumentException "Can't initialize behaviour since entity " + ID +
    /// " could not be found.", argument "entityID", and `mEntity` is left null.
    virtual void init(MoveCommand const& command);
    /// Frees what init made (a path, sensing data); the behaviour may be initialised again.
    virtual void release() = 0;
    /// `velocity`, out: the wanted velocity on the mesh's horizontal pair, as a fraction of
    /// the type's maximum speed (0 to 1); `rotation`, in: the entity's rotation in radians,
    /// out: the wanted one (unchanged when the behaviour does not turn). The status of the
    /// sub-step.
    virtual MoveStatus computeMotion(Common::Math::Vec2<float>& velocity, float& rotation) = 0;
    /// A new unbound behaviour of the same class with the same settings, from the resource
    /// allocator; null without a started library.
    virtual MoveBehaviour* clone() const = 0;
    /// Reads the behaviour's keys from `parameters` (a mapping's "behaviour" element) in the
    /// class's order, from the element's cursor on; each class reads the optional bool
    /// "report_wanted" first. A missing optional key keeps its value. Whether the keys were
    /// acceptable; the base reads only "report_wanted" and answers true (also for null).
    virtual bool initFromXML(Common::Parser::XML::XMLNodeElements* parameters);
    /// Takes over the configured values of `other` (of the same class); a command's own
    /// values survive. Whether the copy succeeded.
    virtual bool copyParameters(MoveBehaviour const& other) = 0;
    /// The behaviour's own check at the start of a sub-step of `dt` seconds: MOVE_STATUS_
    /// CONTINUE unless the class knows better.
    virtual MoveStatus step(float const& dt);
    /// A report of this behaviour about `vec`: a MoveBehaviourReport (the entity's ID, this
    /// behaviour's type, report type REPORT_BEHAVIOUR) from the resource allocator, which the
    /// caller hands to Callback::sendReport and then deletes. Null when the allocator has no
    /// room; null after the assertion "mEntity != NULL" / "entity not set" before init.
    virtual MoveReport* createReport(Common::Math::Vec2<float> const& vec);
    /// Whether the behaviour rates a motion slice (MoveBehaviourInverse): false.
    virtual bool isInverse() const;

    /// The behaviour's number, copied into its reports.
    MoveBehaviourType::MoveBehaviourType mType;
    /// Whether the behaviour's reports go to the host; false unless configured.
    bool mReportWanted;
    /// The record of the command's entity; null until init.
    EntityInfo* mEntity;
    /// The movement core taken at construction; null when there was none.
    Movement* mMovement;

protected:
    /// Whether `command` is of one of the `accepted` types, so that its fields may be read as
    /// that class's. Otherwise raises the assertion "unexpected command type " + type and
    /// answers false; the behaviour then reads nothing of the command and finishes it in its
    /// first sub-step (MOVE_STATUS_DONE).
    static bool acceptsCommand(MoveCommand const& command, std::initializer_list<MoveCommand::CommandType> accepted);
    /// Copies the base's settings and binding (type, report flag, entity) into `target`.
    void copyBaseTo(MoveBehaviour& target) const;
    /// The report of the behaviours that concern another entity: a MoveIDReport (the
    /// entity's ID, this behaviour's type, `vec`, the other entity `otherID`, report type
    /// REPORT_ID) from the resource allocator; null as createReport's.
    MoveReport* createIDReport(Common::Math::Vec2<float> const& vec, int otherID);
};

}  // namespace VeskMove2
}  // namespace VESK

#endif

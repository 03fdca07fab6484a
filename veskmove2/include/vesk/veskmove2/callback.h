#ifndef VESK_VESKMOVE2_CALLBACK_H
#define VESK_VESKMOVE2_CALLBACK_H

#include <vesk/common/math/vec3.h>
#include <vesk/veskmove2/api.h>

namespace VESK {
namespace VeskMove2 {

class Geom;
class MoveCommand;
struct MoveReport;
template <class T>
class GeomData;

/// The host's side of the movement library: the host owns its entities' positions and
/// rotations, and the library asks for them here each time it needs them and hands the new
/// values back; finished commands and reports arrive here too.
///
/// The host derives from this class, implements every operation and passes an instance to
/// Interface::initLibrary in a SharedPtr<Callback> (a separate, atomic reference count, so
/// the host may copy and release its pointers on any thread); the library releases its
/// reference at Interface::closeLibrary, so a callback made with plain `new` is deleted then
/// when the host keeps no reference of its own. Hosts declare the operations in the order
/// below.
///
/// Threads: every operation is called on the host's thread, from inside the Interface call
/// that causes it. Exceptions thrown here are not caught by the library.
///
/// Objects handed to the host (the command copies of commandFinished and commandEnded, the
/// reports of sendReport) belong to the library and are destroyed right after the call:
/// copy what you want to keep.
class VESKMOVE2_API Callback {
public:
    virtual ~Callback();

    /// The entity's new position after a sub-step's move (clipped against the mesh, at
    /// ground height); called only for entities that moved.
    virtual void setEntityPosition(int entityID, Common::Math::Vec3<float> const& position) = 0;
    /// The entity's new rotation in radians, in [0, 2π); once per sub-step for each entity
    /// whose actuator asks to move, also when it does not advance.
    virtual void setEntityRotation(int entityID, float rotation) = 0;
    /// The entity's position now. Asked before every use, also for IDs that were never
    /// registered (targets of commands).
    virtual Common::Math::Vec3<float> getEntityPosition(int entityID) = 0;
    /// The entity's rotation now, in radians; must lie in [0, 2π].
    virtual float getEntityRotation(int entityID) = 0;
    /// Fills `query` (not null) with the IDs of the entities inside its shape, which the
    /// caller has placed and turned. The answer is not used by the library.
    virtual unsigned int getEntitiesInGeom(GeomData<int>* query) = 0;
    /// The entity's actuator finished `command`: a copy that the library deletes after the
    /// call.
    virtual void commandFinished(int entityID, MoveCommand* command) = 0;
    /// The entity's actuator ended `command` (a copy, deleted after the call) with a status
    /// other than done or continue: `status` says which (a MoveStatus), and
    /// Interface::getCommandEndReason(entityID), which may be called here, says why. The
    /// entity's next command, if any, already runs.
    virtual void commandEnded(int entityID, MoveCommand* command, int status) = 0;
    /// A report of the library (activity, surface change, behaviour reports); deleted or
    /// gone out of scope after the call.
    virtual void sendReport(MoveReport* report) = 0;
    /// The entity type of an entity that the host registers with type -1.
    virtual int getEntityTypeID(int entityID) = 0;
    /// The hard size of an entity whose type the configuration does not define; the
    /// library clones the shape and never deletes the one answered. The size questions up to
    /// getEntityMaxBreak are asked together, once per such type, for the first entity
    /// registered with it.
    virtual Geom* getEntityHardSize(int entityID) = 0;
    /// As getEntityHardSize, the soft size: the room around the body that entity avoidance
    /// keeps clear of others (it steers apart before two soft sizes meet); about twice the
    /// hard size. A soft size no larger than the hard one makes entities react only as their
    /// bodies come close.
    virtual Geom* getEntitySoftSize(int entityID) = 0;
    /// As getEntityHardSize, the priority.
    virtual int getEntityPriority(int entityID) = 0;
    /// As getEntityHardSize, the maximum speed per second.
    virtual float getEntityMaxSpeed(int entityID) = 0;
    /// As getEntityHardSize, the maximum rotation speed in radians per second.
    virtual float getEntityMaxRotationSpeed(int entityID) = 0;
    /// As getEntityHardSize, the maximum acceleration per second squared.
    virtual float getEntityMaxAcceleration(int entityID) = 0;
    /// As getEntityHardSize, the maximum braking per second squared.
    virtual float getEntityMaxBreak(int entityID) = 0;
    /// A debug line from `from` to `to` in the colour (`red`, `green`, `blue`), each 0 to 1.
    virtual void drawLine(int entityID, Common::Math::Vec3<float> const& from, Common::Math::Vec3<float> const& to,
                          float red, float green, float blue) = 0;
    /// A movement sub-step begins; its length is set, no entity has been looked at yet.
    virtual void beginStep() = 0;
};

}  // namespace VeskMove2
}  // namespace VESK

#endif

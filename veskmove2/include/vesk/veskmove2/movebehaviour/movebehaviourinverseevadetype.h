#ifndef VESK_VESKMOVE2_MOVEBEHAVIOUR_MOVEBEHAVIOURINVERSEEVADETYPE_H
#define VESK_VESKMOVE2_MOVEBEHAVIOUR_MOVEBEHAVIOURINVERSEEVADETYPE_H

#include <vesk/common/container/vector.h>
#include <vesk/common/math/vec2.h>
#include <vesk/common/math/vec3.h>
#include <vesk/veskmove2/api.h>
#include <vesk/veskmove2/movebehaviour/movebehaviourinverse.h>
#include <vesk/veskmove2/slicetodirectiondefault.h>

#include <cstdint>

namespace VESK {
namespace VeskMove2 {

template <class T>
class GeomDataCircle;

/// Gets away from the entities of one type (configuration word "EVADE_TYPE", type
/// MBT_EVADE_TYPE). The threats are the registered entities of the evaded type, other
/// than the entity itself and virtual leaders, that the host senses within the evade
/// distance of the entity's ground position (Callback::getEntitiesInGeom with a circle
/// sensor; the distance is measured in 3D) and that a straight line reaches over the mesh.
/// Sensed IDs that the registry does not hold are passed over; an unset (negative) evade
/// distance reaches nobody.
///
/// As an avoiding entry before another driver (rateSlice), every cell within a quarter
/// turn of the way to each threat costs EVADE_COST more, unless "send_only_report" is set:
/// then only the report (a MoveIDReport naming the nearest threat, when reports are
/// wanted) tells of it. As the driving (last) behaviour (computeDirection) the entity
/// heads straight away from the nearest threat, through the free cell nearest to that
/// way, and stands while there is none. Evading never finishes by itself.
///
/// The distance and the type come from an EVADE command (MoveCommandEvade: `mTargetID`
/// the entity type, `mEps` the distance), else from the configuration, after
/// "report_wanted": "evade_dist" (float, -1), "evade_type" (int, -1), "send_only_report"
/// (bool, false). Nothing here throws but init (an unregistered entity) and the sensor's
/// allocation (Memory::OutOfMemoryException). Host's thread only.
class VESKMOVE2_API MoveBehaviourInverseEvadeType : public MoveBehaviourInverse, public SliceToDirectionDefault {
public:
    /// The cost that a threat adds to each cell toward it.
    static constexpr uint32_t EVADE_COST = 10;
    /// Half the width of the cells toward a threat that it makes expensive.
    static constexpr float THREAT_HALF_ANGLE = 1.5707964f;

    /// Unbound, nothing configured (distance and type -1), no sensor, nothing evaded yet.
    MoveBehaviourInverseEvadeType();
    /// Frees the sensor.
    ~MoveBehaviourInverseEvadeType() override;

    /// Binds the behaviour (MoveBehaviour::init), takes the distance and the type in use
    /// from the command or the configuration and builds the sensor anew: a circle of the
    /// evade distance around the origin.
    void init(MoveCommand const& command) override;
    /// Frees the sensor.
    void release() override;
    /// A new unbound behaviour with all of this one's fields and a sensor of its own (when
    /// this one has one).
    MoveBehaviour* clone() const override;
    /// Reads "report_wanted", "evade_dist", "evade_type", "send_only_report"; true.
    bool initFromXML(Common::Parser::XML::XMLNodeElements* parameters) override;
    /// Takes the configured distance, type and report flag of `other` (of this class), and
    /// the distance and type in use unless the running command set them; builds the sensor
    /// anew. False, after an assertion, for another class.
    bool copyParameters(MoveBehaviour const& other) override;
    /// Rates the threats as the class comment says; whether a threat was found (the
    /// report then names it). False before init.
    bool rateSlice() override;
    /// Away from the nearest threat as the class comment says: `velocity` that direction
    /// and `rotation` its heading, or `velocity` (0, 0) and `rotation` unchanged without a
    /// threat. Always MOVE_STATUS_CONTINUE.
    MoveStatus computeDirection(Common::Math::Vec2<float>& velocity, float& rotation,
                                InverseMotionSlice* slice) override;
    /// A MoveIDReport of `vec` naming the last threat evaded (-1 before the first); null as
    /// MoveBehaviour::createReport's.
    MoveReport* createReport(Common::Math::Vec2<float> const& vec) override;

    /// The evade distance in use; -1 while unset.
    float mEvadeDistance;
    /// The entity type evaded in use; -1 while unset.
    int32_t mEvadeType;
    /// The circle sensor, owned; null before init.
    GeomDataCircle<int>* mSensor;
    /// Threats are only reported, the slice is not rated.
    bool mSendOnlyReport;
    /// The configured evade distance; -1 while unset.
    float mConfiguredDistance;
    /// The configured entity type; -1 while unset.
    int32_t mConfiguredType;
    /// The running command set the distance and the type in use.
    bool mFromCommand;
    /// The last threat evaded; -1 before the first.
    int32_t mLastEvadedID;

private:
    /// The positions of the threats found by the last search; kept so that searching does
    /// not allocate once it has grown.
    Common::Container::Vector<Common::Math::Vec3<float>> mThreats;
    /// The cells toward the threat rated at the moment; kept so that rating allocates nothing.
    Common::Container::Vector<int> mRange;

    /// The nearest threat to ground position `position` (its ID, or -1), the positions of
    /// all of them in `mThreats`.
    int nearestThreat(Common::Math::Vec3<float> const& position);
    /// Frees the sensor and makes a new one of the evade distance around the origin.
    void rebuildSensor();
};

}  // namespace VeskMove2
}  // namespace VESK

#endif

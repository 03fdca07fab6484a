/*
 * Adds a 2D vector to a MoveReport, which takes the entity ID, behaviour type and report type.
 */
#include <vesk/veskmove2/movebehaviourreport.h>

namespace VESK {
namespace VeskMove2 {

MoveBehaviourReport::MoveBehaviourReport(int entityID, MoveBehaviourType::MoveBehaviourType behaviourType,
                                         Common::Math::Vec2<float> const& vec, ReportType reportType)
    : MoveReport(entityID, behaviourType, reportType), mVec(vec) {}

}  // namespace VeskMove2
}  // namespace VESK

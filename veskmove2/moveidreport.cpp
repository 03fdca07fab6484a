/*
 * Adds an integer ID to a MoveBehaviourReport, which takes the entity ID, behaviour type, vector
 * and report type.
 */
#include <vesk/veskmove2/moveidreport.h>

namespace VESK {
namespace VeskMove2 {

MoveIDReport::MoveIDReport(int entityID, MoveBehaviourType::MoveBehaviourType behaviourType,
                           Common::Math::Vec2<float> const& vec, int id, ReportType reportType)
    : MoveBehaviourReport(entityID, behaviourType, vec, reportType), mID(id) {}

}  // namespace VeskMove2
}  // namespace VESK

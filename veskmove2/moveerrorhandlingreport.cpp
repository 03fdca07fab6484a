/*
 * Adds an error handling type to a MoveBehaviourReport, which keeps the vector itself and hands
 * the entity ID, behaviour type and report type on to MoveReport.
 */
#include <vesk/veskmove2/moveerrorhandlingreport.h>

namespace VESK {
namespace VeskMove2 {

MoveErrorHandlingReport::MoveErrorHandlingReport(int entityID, MoveBehaviourType::MoveBehaviourType behaviourType,
                                                 Common::Math::Vec2<float> const& vec,
                                                 MoveErrorHandlingType::MoveErrorHandlingType errorHandlingType,
                                                 ReportType reportType)
    : MoveBehaviourReport(entityID, behaviourType, vec, reportType), mErrorHandlingType(errorHandlingType) {}

}  // namespace VeskMove2
}  // namespace VESK

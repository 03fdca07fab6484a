#include <vesk/veskmove2/movereport.h>

namespace VESK {
namespace VeskMove2 {

MoveReport::MoveReport(int entityID, MoveBehaviourType::MoveBehaviourType behaviourType, ReportType reportType)
    : mEntityID(entityID), mBehaviourType(behaviourType), mReportType(reportType) {}

MoveReport::~MoveReport() = default;

}  // namespace VeskMove2
}  // namespace VESK

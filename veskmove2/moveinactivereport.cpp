/*
 * Builds a MoveReport whose behaviour type is fixed at MBT_INACTIVE for the given entity.
 */
#include <vesk/veskmove2/moveinactivereport.h>

namespace VESK {
namespace VeskMove2 {

MoveInactiveReport::MoveInactiveReport(int entityID, ReportType reportType)
    : MoveReport(entityID, MoveBehaviourType::MBT_INACTIVE, reportType) {}

}  // namespace VeskMove2
}  // namespace VESK

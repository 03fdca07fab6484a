/*
 * Fixes the behaviour type at MBT_ACTIVE, leaving entity and report type to the caller.
 */
#include <vesk/veskmove2/movesurfacechangedreport.h>

namespace VESK {
namespace VeskMove2 {

MoveSurfaceChangedReport::MoveSurfaceChangedReport(int entityID, unsigned int, ReportType reportType)
    : MoveReport(entityID, MoveBehaviourType::MBT_ACTIVE, reportType) {}

}  // namespace VeskMove2
}  // namespace VESK

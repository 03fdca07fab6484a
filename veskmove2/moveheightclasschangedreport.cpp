/*
 * Builds a MoveReport whose behaviour type is fixed at MBT_ACTIVE rather than chosen by the
 * caller.
 */
#include <vesk/veskmove2/moveheightclasschangedreport.h>

namespace VESK {
namespace VeskMove2 {

MoveHeightClassChangedReport::MoveHeightClassChangedReport(int entityID, unsigned int, ReportType reportType)
    : MoveReport(entityID, MoveBehaviourType::MBT_ACTIVE, reportType) {}

}  // namespace VeskMove2
}  // namespace VESK

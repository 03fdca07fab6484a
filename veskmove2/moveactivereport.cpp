/*
 * A move report whose behaviour type is fixed to MBT_ACTIVE, whatever its report type.
 */
#include <vesk/veskmove2/moveactivereport.h>

namespace VESK {
namespace VeskMove2 {

MoveActiveReport::MoveActiveReport(int entityID, ReportType reportType)
    : MoveReport(entityID, MoveBehaviourType::MBT_ACTIVE, reportType) {}

}  // namespace VeskMove2
}  // namespace VESK

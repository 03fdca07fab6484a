#ifndef VESK_VESKMOVE2_MOVEINACTIVEREPORT_H
#define VESK_VESKMOVE2_MOVEINACTIVEREPORT_H

#include <vesk/veskmove2/api.h>
#include <vesk/veskmove2/movereport.h>

namespace VESK {
namespace VeskMove2 {

/// Tells that an entity ran out of commands or had them cleared (report type REPORT_INACTIVE),
/// or a formation member reached its slot.
struct VESKMOVE2_API MoveInactiveReport : public MoveReport {
    /// Behaviour type MBT_INACTIVE (3).
    MoveInactiveReport(int entityID, ReportType reportType);
};

}  // namespace VeskMove2
}  // namespace VESK

#endif

#ifndef VESK_VESKMOVE2_MOVEACTIVEREPORT_H
#define VESK_VESKMOVE2_MOVEACTIVEREPORT_H

#include <vesk/veskmove2/api.h>
#include <vesk/veskmove2/movereport.h>

namespace VESK {
namespace VeskMove2 {

/// Tells that an entity started a command while idle (report type REPORT_ACTIVE), or a
/// formation member left its slot.
struct VESKMOVE2_API MoveActiveReport : public MoveReport {
    /// Behaviour type MBT_ACTIVE (2).
    MoveActiveReport(int entityID, ReportType reportType);
};

}  // namespace VeskMove2
}  // namespace VESK

#endif

#ifndef VESK_VESKMOVE2_MOVEHEIGHTCLASSCHANGEDREPORT_H
#define VESK_VESKMOVE2_MOVEHEIGHTCLASSCHANGEDREPORT_H

#include <vesk/veskmove2/api.h>
#include <vesk/veskmove2/movereport.h>

namespace VESK {
namespace VeskMove2 {

/// Tells that an entity entered a mesh node of another height class. The library never builds
/// one; the report type is whatever its builder passes.
struct VESKMOVE2_API MoveHeightClassChangedReport : public MoveReport {
    /// Behaviour type MBT_ACTIVE (2); `heightClassID` is taken but not kept.
    MoveHeightClassChangedReport(int entityID, unsigned int heightClassID, ReportType reportType);
};

}  // namespace VeskMove2
}  // namespace VESK

#endif

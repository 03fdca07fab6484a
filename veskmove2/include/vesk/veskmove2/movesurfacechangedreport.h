#ifndef VESK_VESKMOVE2_MOVESURFACECHANGEDREPORT_H
#define VESK_VESKMOVE2_MOVESURFACECHANGEDREPORT_H

#include <vesk/veskmove2/api.h>
#include <vesk/veskmove2/movereport.h>

namespace VESK {
namespace VeskMove2 {

/// Tells that an entity entered a mesh node of another surface type (report type
/// REPORT_SURFACE_CHANGED). The host asks the mesh for the new surface.
struct VESKMOVE2_API MoveSurfaceChangedReport : public MoveReport {
    /// Behaviour type MBT_ACTIVE (2); `surfaceTypeID` is taken but not kept.
    MoveSurfaceChangedReport(int entityID, unsigned int surfaceTypeID, ReportType reportType);
};

}  // namespace VeskMove2
}  // namespace VESK

#endif

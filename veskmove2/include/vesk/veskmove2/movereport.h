#ifndef VESK_VESKMOVE2_MOVEREPORT_H
#define VESK_VESKMOVE2_MOVEREPORT_H

#include <vesk/common/memory/allocator.h>
#include <vesk/common/memory/sharedptr.h>
#include <vesk/veskmove2/api.h>
#include <vesk/veskmove2/movebehaviourtype.h>

#include <cstddef>
#include <cstdint>

namespace VESK {
namespace VeskMove2 {

/// What happens to an entity besides the commands that end: it became active or idle, it
/// entered a mesh node of another surface type, or a behaviour has something to say. The
/// library hands every report to Callback::sendReport and destroys it right after the call
/// (reports it allocates come from the resource allocator; others live on its stack), so
/// the host copies what it wants to keep.
///
/// Memory: as for commands, a report made with plain `new` lives on the run-time heap and one
/// made with `new (allocator)` in that allocator; either way `delete` returns the memory to
/// where it came from.
///
/// A plain value family: copies copy every field. Subclasses: MoveActiveReport,
/// MoveInactiveReport, MoveSurfaceChangedReport, MoveHeightClassChangedReport,
/// MoveBehaviourReport, MoveIDReport, MoveErrorHandlingReport.
struct VESKMOVE2_API MoveReport {
    /// The kind of a report (32-bit), as the library fills it. 4 is not produced; the
    /// height-class and error-handling reports carry whatever their builder passes.
    enum ReportType : int32_t {
        REPORT_PLAIN = 1,           ///< a plain MoveReport (sent by a behaviour); the default
        REPORT_ACTIVE = 2,          ///< MoveActiveReport
        REPORT_INACTIVE = 3,        ///< MoveInactiveReport
        REPORT_BEHAVIOUR = 5,       ///< MoveBehaviourReport
        REPORT_ID = 6,              ///< MoveIDReport
        REPORT_SURFACE_CHANGED = 7  ///< MoveSurfaceChangedReport
    };

    /// Entity -1, behaviour type 0, report type REPORT_PLAIN by default.
    MoveReport(int entityID = -1,
               MoveBehaviourType::MoveBehaviourType behaviourType = MoveBehaviourType::MoveBehaviourType(0),
               ReportType reportType = REPORT_PLAIN);
    virtual ~MoveReport();

    /// Memory from the run-time heap, as the global `new` (std::bad_alloc when none).
    static void* operator new(std::size_t size);
    /// Memory from `allocator`, which stays referenced until the report is deleted; null
    /// when the allocator is empty or has no room (the constructor then does not run).
    static void* operator new(std::size_t size, Common::SharedPtr<Common::Memory::Allocator> const& allocator) noexcept;
    /// Returns the memory to the heap or allocator it came from.
    static void operator delete(void* object);
    /// Used when a constructor throws after the allocator form of new.
    static void operator delete(void* object, Common::SharedPtr<Common::Memory::Allocator> const& allocator) noexcept;

    /// The entity reported on.
    int32_t mEntityID;
    /// The reporting behaviour's type; MBT_ACTIVE or MBT_INACTIVE for the library's own reports.
    MoveBehaviourType::MoveBehaviourType mBehaviourType;
    /// The kind of report.
    ReportType mReportType;
};

}  // namespace VeskMove2
}  // namespace VESK

#endif

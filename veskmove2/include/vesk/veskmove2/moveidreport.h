#ifndef VESK_VESKMOVE2_MOVEIDREPORT_H
#define VESK_VESKMOVE2_MOVEIDREPORT_H

#include <vesk/common/math/vec2.h>
#include <vesk/veskmove2/api.h>
#include <vesk/veskmove2/movebehaviourreport.h>
#include <vesk/veskmove2/movebehaviourtype.h>

#include <cstdint>

namespace VESK {
namespace VeskMove2 {

/// A behaviour's report about another entity (one avoided, evaded or followed), sent with
/// report type REPORT_ID.
struct VESKMOVE2_API MoveIDReport : public MoveBehaviourReport {
    /// Entity `entityID`, the reporting `behaviourType`, the `vec` it reports, the other
    /// entity `id`, `reportType`.
    MoveIDReport(int entityID, MoveBehaviourType::MoveBehaviourType behaviourType, Common::Math::Vec2<float> const& vec,
                 int id, ReportType reportType);

    int32_t mID;  ///< the other entity, or -1 where the behaviour says so
};

}  // namespace VeskMove2
}  // namespace VESK

#endif

#ifndef VESK_VESKMOVE2_MOVEBEHAVIOURREPORT_H
#define VESK_VESKMOVE2_MOVEBEHAVIOURREPORT_H

#include <vesk/common/math/vec2.h>
#include <vesk/veskmove2/api.h>
#include <vesk/veskmove2/movebehaviourtype.h>
#include <vesk/veskmove2/movereport.h>

namespace VESK {
namespace VeskMove2 {

/// A behaviour's report with a direction (an obstacle, a way chosen). Behaviours build them
/// with report type REPORT_BEHAVIOUR and their own behaviour type.
struct VESKMOVE2_API MoveBehaviourReport : public MoveReport {
    /// Entity `entityID`, the reporting `behaviourType`, the `vec` it reports, `reportType`.
    MoveBehaviourReport(int entityID, MoveBehaviourType::MoveBehaviourType behaviourType,
                        Common::Math::Vec2<float> const& vec, ReportType reportType);

    Common::Math::Vec2<float> mVec;  ///< the direction or offset the behaviour reports
};

}  // namespace VeskMove2
}  // namespace VESK

#endif

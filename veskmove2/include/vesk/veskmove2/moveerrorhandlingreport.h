#ifndef VESK_VESKMOVE2_MOVEERRORHANDLINGREPORT_H
#define VESK_VESKMOVE2_MOVEERRORHANDLINGREPORT_H

#include <vesk/common/math/vec2.h>
#include <vesk/veskmove2/api.h>
#include <vesk/veskmove2/movebehaviourreport.h>
#include <vesk/veskmove2/movebehaviourtype.h>
#include <vesk/veskmove2/moveerrorhandlingtype.h>

namespace VESK {
namespace VeskMove2 {

/// A behaviour's report of how it handles an error. The library never builds one; it is
/// there for behaviours of the host's own.
struct VESKMOVE2_API MoveErrorHandlingReport : public MoveBehaviourReport {
    /// Entity `entityID`, the reporting `behaviourType`, the `vec` it reports, the kind of
    /// `errorHandlingType`, `reportType`.
    MoveErrorHandlingReport(int entityID, MoveBehaviourType::MoveBehaviourType behaviourType,
                            Common::Math::Vec2<float> const& vec,
                            MoveErrorHandlingType::MoveErrorHandlingType errorHandlingType, ReportType reportType);

    MoveErrorHandlingType::MoveErrorHandlingType mErrorHandlingType;
};

}  // namespace VeskMove2
}  // namespace VESK

#endif

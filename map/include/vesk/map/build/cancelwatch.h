#ifndef VESK_MAP_BUILD_CANCELWATCH_H
#define VESK_MAP_BUILD_CANCELWATCH_H

#include <atomic>
#include <cstdint>

namespace VESK {
namespace Map {
namespace Build {

/// Lets the loops of a sector task's stage (voxel work, connector, edge reducer,
/// decompositions) notice a cancelled build long before the stage would end. The stage counts
/// its work in steps, each a small bounded piece (an edge tested, a ring position moved, a
/// block of edges compared, a cell subdivided), and the watch reads the build's cancel flag
/// once its interval of steps (CHECK_INTERVAL unless the stage names another) has been
/// counted: the loops pay for the shared load rarely and still stop within a few thousand
/// steps.
///
///     CancelWatch watch;
///     watch.setFlag(&build->mCancelFlag);  // null: the stage is never cancelled
///     for (...) {
///         if (watch.advance(stepsOfThisPass)) {
///             return false;  // leave the work unfinished; the caller asks cancelled()
///         }
///     }
///
/// Once the flag was seen set, advance and cancelled answer true until setFlag is called
/// again. A stage object keeps one watch across its calls, so that a stage run on many small
/// polygons still looks at the flag. Not locked: one thread uses a watch; the flag may be set
/// from any thread.
class CancelWatch {
public:
    /// Steps between two looks at the flag: a look is one atomic load, and this many steps
    /// take well under a millisecond.
    static constexpr uint64_t CHECK_INTERVAL = 4096;

    /// A watch without a flag that looks at it every `interval` steps (at least 1).
    explicit CancelWatch(uint64_t interval = CHECK_INTERVAL)
        : mFlag(nullptr), mInterval(interval > 0 ? interval : 1), mSteps(0), mCancelled(false) {}

    /// Watches `flag` (may be null; must outlive the watch's use) from now on, with no step
    /// counted and not cancelled.
    void setFlag(std::atomic<bool> const* flag) {
        mFlag = flag;
        mSteps = 0;
        mCancelled = false;
    }

    /// Counts `steps` more steps of work, looks at the flag when the interval has gathered
    /// since the last look, and answers whether the flag was seen set.
    bool advance(uint64_t steps) {
        mSteps += steps;
        if (mSteps >= mInterval) {
            mSteps = 0;
            mCancelled = mCancelled || (mFlag != nullptr && mFlag->load(std::memory_order_relaxed));
        }
        return mCancelled;
    }

    /// Whether the flag was seen set.
    bool cancelled() const { return mCancelled; }

private:
    std::atomic<bool> const* mFlag;
    uint64_t mInterval;
    uint64_t mSteps;
    bool mCancelled;
};

}  // namespace Build
}  // namespace Map
}  // namespace VESK

#endif

#ifndef VESK_VESKMOVE2_MOVEBEHAVIOUR_PROGRESSWATCH_H
#define VESK_VESKMOVE2_MOVEBEHAVIOUR_PROGRESSWATCH_H

#include <cfloat>

namespace VESK {
namespace VeskMove2 {

/// Tells when a walk along a path has stopped getting anywhere, so that no command walks for
/// ever: an entity wedged where its steering finds no free way, pushing against a step its
/// path leads over but its moves may not climb, or turning back and forth between two
/// nodes. The path-following behaviour asks it once per sub-step, with the straight distance
/// from the entity's ground position to the command's goal (metres) and what is left of the
/// walk along the path: the cost of the straight line to the path point it heads for plus
/// the cost the path has left from there (path cost, metres on plain ground):
///
///     switch (watch.look(dt, goalDistance, pathLeft, speed)) {
///         case ProgressWatch::GOING:   break;                 // on its way
///         case ProgressWatch::REPLAN:  repath(goal); break;   // plan again from here
///         case ProgressWatch::GIVE_UP: return MOVE_STATUS_NO_PATH;
///     }
///
/// Progress is bringing either of the two PROGRESS_DISTANCE below the lowest it had since
/// the last progress. Passing path points is no progress by itself. The new path the watch
/// asked for (REPLAN) starts its own lowest values from where it begins (takePlan), so a
/// longer plan is not held against the walk: progress along it keeps the walk going, while
/// only progress below the lowest of the walk before that new plan earns another one. The
/// time a path search for the walk runs counts as time without progress too (waitForPath):
/// a search the path budget cannot finish does not hold the walk for ever. After
/// STALL_SECONDS of game time without progress the answer is REPLAN once; after as long
/// again without progress since then, GIVE_UP. A host that sets the entity somewhere else
/// starts the watch afresh (restart). A plain value that its behaviour owns and copies;
/// host's thread only.
class ProgressWatch {
public:
    /// Game time (seconds) without progress after which the walk is planned again, and after
    /// which, once more without progress, it is given up. An entity of the README's size on a
    /// staircase of narrow treads may work its way to and fro for several seconds before it
    /// finds its footing and goes on.
    static constexpr float STALL_SECONDS = 10.0f;
    /// How much lower (metres, or path cost) either measure must come to count as progress: a
    /// tenth of a metre, or a quarter of what the entity may walk in STALL_SECONDS when that
    /// is less.
    static constexpr float PROGRESS_DISTANCE = 0.1f;

    enum Verdict {
        GOING,   ///< progress, or not for long yet
        REPLAN,  ///< no progress for STALL_SECONDS: plan again from where the entity stands
        GIVE_UP  ///< none for as long again since that new plan
    };

    /// A watch for a new command, or for an entity the host has set somewhere else: nothing
    /// seen yet, no new plan made.
    void restart() {
        *this = ProgressWatch();
    }

    /// One sub-step of `dt` seconds. `goalDistance` in metres and `pathLeft` in path cost
    /// (both >= 0); `speed` what the entity may walk per second (its type's maximum speed
    /// times the command's speed factor). An entity that may not walk (`speed` <= 0) makes no
    /// progress and is not expected to: GOING, and the time without progress starts anew.
    Verdict look(float dt, float goalDistance, float pathLeft, float speed) {
        if (!(speed > 0.0f)) {
            mStalledSeconds = 0.0f;
            return GOING;
        }
        float const step = PROGRESS_DISTANCE < speed * STALL_SECONDS * 0.25f ? PROGRESS_DISTANCE
                                                                             : speed * STALL_SECONDS * 0.25f;
        bool const progress = goalDistance <= mLeastGoal - step || pathLeft <= mLeastPathLeft - step;
        if (!progress) {
            return stall(dt);
        }
        // Progress along the new plan only keeps the walk going: a walk that goes to and fro
        // between plans must still come below its lowest before it may plan anew.
        if (goalDistance <= mWalkLeastGoal - step || pathLeft <= mWalkLeastPathLeft - step) {
            mReplanned = false;
        }
        mLeastGoal = goalDistance < mLeastGoal ? goalDistance : mLeastGoal;
        mLeastPathLeft = pathLeft < mLeastPathLeft ? pathLeft : mLeastPathLeft;
        mWalkLeastGoal = goalDistance < mWalkLeastGoal ? goalDistance : mWalkLeastGoal;
        mWalkLeastPathLeft = pathLeft < mWalkLeastPathLeft ? pathLeft : mWalkLeastPathLeft;
        mStalledSeconds = 0.0f;
        return GOING;
    }

    /// One sub-step of `dt` seconds in which the walk waits for its path search, which is
    /// under way: no progress can be made, and the time counts as in look. A REPLAN answer
    /// here asks for nothing new (the search under way is the new plan) but uses up the
    /// one new plan, so the next verdict without progress is GIVE_UP. `speed` as in look.
    Verdict waitForPath(float dt, float speed) {
        if (!(speed > 0.0f)) {
            mStalledSeconds = 0.0f;
            return GOING;
        }
        return stall(dt);
    }

    /// The new path asked for by REPLAN has arrived: `goalDistance` (metres) and `pathLeft`
    /// (path cost), measured as in look on the new path, become the lowest that progress is
    /// measured against. The time without progress goes on.
    void takePlan(float goalDistance, float pathLeft) {
        mLeastGoal = goalDistance;
        mLeastPathLeft = pathLeft;
    }

    /// Game time (seconds) since the last progress or the last new plan.
    float getStalledSeconds() const { return mStalledSeconds; }

private:
    Verdict stall(float dt) {
        mStalledSeconds += dt;
        if (mStalledSeconds < STALL_SECONDS) {
            return GOING;
        }
        mStalledSeconds = 0.0f;
        if (mReplanned) {
            return GIVE_UP;
        }
        mReplanned = true;
        return REPLAN;
    }

    float mStalledSeconds = 0.0f;
    // The lowest since the last new plan the watch asked for, against which progress counts.
    float mLeastGoal = FLT_MAX;
    float mLeastPathLeft = FLT_MAX;
    // The lowest of the whole walk, which only progress lowers.
    float mWalkLeastGoal = FLT_MAX;
    float mWalkLeastPathLeft = FLT_MAX;
    bool mReplanned = false;
};

}  // namespace VeskMove2
}  // namespace VESK

#endif

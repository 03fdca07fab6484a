#include <vesk/veskmove2/movebehaviour/progresswatch.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using VESK::VeskMove2::ProgressWatch;

namespace {

/// One look: the sub-step, the distance to the goal, what is left of the path, the speed;
/// `op` 'L' a look, 'W' a sub-step waiting for a running search (goal and path unused), 'P'
/// the new plan's first values (takePlan; dt and speed unused).
struct Look {
    float dt;
    float goal;
    float pathLeft;
    float speed;
    char op = 'L';
};

/// The verdicts of `looks` on a fresh watch, "G", "R" or "X" (give up) each, "-" for 'P'.
std::string verdicts(std::vector<Look> const& looks) {
    ProgressWatch watch;
    std::string text;
    for (Look const& l : looks) {
        if (l.op == 'P') {
            watch.takePlan(l.goal, l.pathLeft);
            text += "-";
            continue;
        }
        ProgressWatch::Verdict const verdict =
            l.op == 'W' ? watch.waitForPath(l.dt, l.speed) : watch.look(l.dt, l.goal, l.pathLeft, l.speed);
        switch (verdict) {
            case ProgressWatch::GOING:
                text += "G";
                break;
            case ProgressWatch::REPLAN:
                text += "R";
                break;
            case ProgressWatch::GIVE_UP:
                text += "X";
                break;
        }
    }
    return text;
}

}  // namespace

TEST(ProgressWatch, PlansAgainAfterAStallAndGivesUpAfterAnotherUnlessTheWalkGetsSomewhere) {
    float const h = ProgressWatch::STALL_SECONDS / 2;
    struct Case {
        char const* name;
        std::vector<Look> looks;
        char const* verdicts;
    };
    std::vector<Case> const cases = {
        {"standing still", {{1, 10, 12, 2}, {h, 10, 12, 2}, {h, 10, 12, 2}, {h, 10, 12, 2}, {h, 10, 12, 2}}, "GGRGX"},
        {"less of the path left", {{1, 10, 12, 2}, {h, 10, 11.8f, 2}, {h, 10, 11.6f, 2}, {h, 10, 11.4f, 2}}, "GGGG"},
        {"nearer the goal, round a bend of the path", {{1, 10, 12, 2}, {h, 9.8f, 12.3f, 2}, {h, 9.6f, 12.6f, 2},
                                                        {h, 9.4f, 12.9f, 2}},
         "GGGG"},
        // Less than PROGRESS_DISTANCE to and fro is none; so is a look-ahead that finds the
        // same way a little shorter now and then, as new plans from one place do.
        {"turning back and forth", {{1, 10, 12, 2}, {h, 10, 11.95f, 2}, {h, 10, 12, 2}, {h, 10, 11.95f, 2},
                                    {h, 10, 12, 2}, {h, 10, 11.95f, 2}},
         "GGRGXG"},
        {"progress after the new plan clears it",
         {{1, 10, 12, 2}, {h, 10, 12, 2}, {h, 10, 12, 2}, {h, 10, 12, 2}, {h, 10, 11.5f, 2}, {h, 10, 11.5f, 2},
          {h, 10, 11.5f, 2}},
         "GGRGGGR"},
        // A slow entity needs less: a quarter of what it may walk in STALL_SECONDS.
        {"a slow walker", {{1, 10, 12, 0.02f}, {h, 10, 11.97f, 0.02f}, {h, 10, 11.94f, 0.02f}, {h, 10, 11.91f, 0.02f}},
         "GGGG"},
        {"one that may not walk", {{1, 10, 12, 0}, {h, 10, 12, 0}, {h, 10, 12, 0}, {h, 10, 12, 0}}, "GGGG"},
        // The new plan goes round: longer than the lowest seen, yet walking it is progress.
        {"walking a longer new plan", {{1, 10, 12, 2}, {h, 10, 12, 2}, {h, 10, 12, 2}, {0, 11, 30, 0, 'P'},
                                        {h, 11, 29, 2}, {h, 11.5f, 28, 2}, {h, 12, 27, 2}, {h, 12, 26, 2},
                                        {h, 12, 25, 2}},
         "GGR-GGGGG"},
        // Progress along the new plan earns no further one: a walk that goes to and fro
        // between plans ends all the same.
        {"to and fro after the new plan", {{1, 10, 12, 2}, {h, 10, 12, 2}, {h, 10, 12, 2}, {0, 11, 30, 0, 'P'},
                                            {h, 11, 29, 2}, {h, 11, 30, 2}, {h, 11, 29.5f, 2}},
         "GGR-GGX"},
        // A search the budget does not finish counts as standing still, and a search under way
        // is the new plan.
        {"a search that does not finish", {{h, 0, 0, 2, 'W'}, {h, 0, 0, 2, 'W'}, {h, 0, 0, 2, 'W'}, {h, 0, 0, 2, 'W'}},
         "GRGX"},
        {"a search, then the walk", {{h, 0, 0, 2, 'W'}, {h, 0, 0, 2, 'W'}, {0, 10, 12, 0, 'P'}, {h, 10, 11, 2},
                                      {h, 10, 10, 2}, {h, 10, 9, 2}, {h, 10, 8, 2}},
         "GR-GGGG"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.verdicts, verdicts(c.looks));
    }
}

#ifndef VESK_TESTS_VESKMOVE2_SUPPORT_SCRIPTEDBEHAVIOURS_H
#define VESK_TESTS_VESKMOVE2_SUPPORT_SCRIPTEDBEHAVIOURS_H

// Behaviours whose answers a test scripts and whose calls it records, for the tests of the
// actuators and of the behaviour framework.

#include <vesk/common/math/vec2.h>
#include <vesk/veskmove2/movebehaviour/movebehaviour.h>
#include <vesk/veskmove2/movebehaviour/movebehaviourinverse.h>

#include <string>
#include <vector>

namespace VeskTest {

/// What a scripted behaviour answers, and where it records its calls as
/// "<operation> <name>" ("copy <name> from <other's name>", "delete <name>" when deleted).
struct BehaviourScript {
    std::string name;
    std::vector<std::string>* log = nullptr;
    VESK::VeskMove2::MoveStatus step = VESK::VeskMove2::MOVE_STATUS_CONTINUE;
    /// computeMotion's or computeDirection's status and velocity.
    VESK::VeskMove2::MoveStatus motion = VESK::VeskMove2::MOVE_STATUS_CONTINUE;
    VESK::Common::Math::Vec2<float> velocity;
    bool copyAnswer = true;
    bool rateAnswer = false;

    void record(std::string const& operation) const;
};

/// A plain behaviour (type MBT_WAIT unless set) that follows its script.
class ScriptedBehaviour : public VESK::VeskMove2::MoveBehaviour {
public:
    explicit ScriptedBehaviour(BehaviourScript const& script);
    ~ScriptedBehaviour() override;

    void release() override {}
    VESK::VeskMove2::MoveStatus computeMotion(VESK::Common::Math::Vec2<float>& velocity, float& rotation) override;
    MoveBehaviour* clone() const override;
    bool copyParameters(MoveBehaviour const& other) override;
    VESK::VeskMove2::MoveStatus step(float const& dt) override;

    BehaviourScript mScript;
};

/// An inverse behaviour (type MBT_FOLLOW_PATH unless set) that follows its script.
class ScriptedInverseBehaviour : public VESK::VeskMove2::MoveBehaviourInverse {
public:
    explicit ScriptedInverseBehaviour(BehaviourScript const& script);
    ~ScriptedInverseBehaviour() override;

    void release() override {}
    MoveBehaviour* clone() const override;
    VESK::VeskMove2::MoveStatus step(float const& dt) override;
    bool rateSlice() override;
    VESK::VeskMove2::MoveStatus computeDirection(VESK::Common::Math::Vec2<float>& velocity, float& rotation,
                                                 VESK::VeskMove2::InverseMotionSlice* slice) override;

    BehaviourScript mScript;
};

/// A new scripted behaviour from the resource allocator.
ScriptedBehaviour* scriptedBehaviour(BehaviourScript const& script);
ScriptedInverseBehaviour* scriptedInverseBehaviour(BehaviourScript const& script);

}  // namespace VeskTest

#endif

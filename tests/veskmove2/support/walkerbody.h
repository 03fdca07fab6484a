#ifndef VESK_TESTS_VESKMOVE2_SUPPORT_WALKERBODY_H
#define VESK_TESTS_VESKMOVE2_SUPPORT_WALKERBODY_H

// The body every scene walk host gives its entities, as the README's veskmove2 host does:
// priority 1, 2 m/s, turning at 4 rad/s, speeding up at 2 m/s^2 and braking at 4 m/s^2;
// reports, lines and frame starts ignored. For scenewalk.h and groupwalk.h. Header only.

#include <vesk/common/math/vec3.h>
#include <vesk/veskmove2/callback.h>

namespace VeskTest {

/// The shared part of a walk host; the host adds where its entities are, their shapes and
/// types, and what becomes of their commands.
class WalkerBody : public VESK::VeskMove2::Callback {
public:
    static constexpr float MAX_SPEED = 2.0f;  ///< metres per second

    void sendReport(VESK::VeskMove2::MoveReport*) override {}
    int getEntityPriority(int) override { return 1; }
    float getEntityMaxSpeed(int) override { return MAX_SPEED; }
    float getEntityMaxRotationSpeed(int) override { return 4.0f; }
    float getEntityMaxAcceleration(int) override { return 2.0f; }
    float getEntityMaxBreak(int) override { return 4.0f; }
    void drawLine(int, VESK::Common::Math::Vec3<float> const&, VESK::Common::Math::Vec3<float> const&, float, float,
                  float) override {}
    void beginStep() override {}
};

}  // namespace VeskTest

#endif

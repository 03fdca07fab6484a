/*
 * Checks the choice of the main up axis from a vector and the conversion between a horizontal pair
 * and a point in space. Axes are numbered 0 to 2 for x, y and z, and the two remaining components
 * keep their order.
 */
#include <vesk/veskmove2/entitymanager.h>
#include <vesk/veskmove2/upaxis.h>

#include <gtest/gtest.h>

using VESK::Common::Math::Vec2;
using VESK::Common::Math::Vec3;
using VESK::VeskMove2::dropUpAxis;
using VESK::VeskMove2::EntityManager;
using VESK::VeskMove2::getMainUpAxis;
using VESK::VeskMove2::liftToUpAxis;

TEST(UpAxis, IsTheLargestComponentWithTiesGoingToTheLaterAxis) {
    struct Case {
        Vec3<float> up;
        unsigned char axis;
    };
    // Size counts without sign: (0, -1, 0) gives axis 1, although its other components are greater
    // as signed numbers. A zero vector is a three-way tie and gives 2.
    Case const cases[] = {
        {Vec3<float>(1, 0, 0), 0},  {Vec3<float>(0, -1, 0), 1}, {Vec3<float>(0, 0, -1), 2},
        {Vec3<float>(1, 1, 0), 1},  {Vec3<float>(1, 0, 1), 2},  {Vec3<float>(0, 1, 1), 2},
        {Vec3<float>(1, 1, 1), 2},  {Vec3<float>(2, 1, 1), 0},  {Vec3<float>(-1, 2, -1), 1},
        {Vec3<float>(0, 0, 0), 2},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.up.mX << ", " << c.up.mY << ", " << c.up.mZ);
        EXPECT_EQ(c.axis, getMainUpAxis(c.up));
    }
}

TEST(UpAxis, LiftAndDropMoveBetweenTheHorizontalPairAndSpace) {
    Vec2<float> const horizontal(1.0f, 2.0f);
    struct Case {
        unsigned char axis;
        Vec3<float> lifted;
    };
    Case const cases[] = {
        {0, Vec3<float>(9, 1, 2)},
        {1, Vec3<float>(1, 9, 2)},
        {2, Vec3<float>(1, 2, 9)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.axis));
        // The height 9 lands on the up axis: with axis 1, (1, 2) becomes (1, 9, 2), and dropping
        // that axis returns (1, 2).
        Vec3<float> lifted = liftToUpAxis(horizontal, c.axis, 9.0f);
        EXPECT_EQ(c.lifted, lifted);
        EXPECT_EQ(0.0f, lifted.mW);
        EXPECT_EQ(horizontal, EntityManager::dropUpAxis(lifted, c.axis));
        EXPECT_EQ(horizontal, dropUpAxis(lifted, c.axis));
    }
    // An axis number above 2 yields zeros in both directions.
    EXPECT_EQ(Vec3<float>(0, 0, 0), liftToUpAxis(horizontal, 3, 9.0f));
    EXPECT_EQ(Vec2<float>(0, 0), EntityManager::dropUpAxis(Vec3<float>(1, 2, 3), 3));
    EXPECT_EQ(Vec2<float>(0, 0), EntityManager::dropUpAxis(Vec3<float>(1, 2, 3), 255));
}

/*
 * Checks the shapes of the movement library (box, circle, sector and two kinds of whisker fan) and
 * the function that makes them from a word. The shapes share one interface: test a point, move,
 * turn, read from XML, clone; a shape that cannot do one of these returns false. Which axis is up
 * matters to those that work in the ground plane: a sector asks the movement core at each call,
 * while a fan carries its own axis. Plain tests run without a core and so have z up; the fixture
 * sets up a core on a mesh with y up. The XML readers go forward through the keys, so a key out of
 * its place is passed over and its value stays as it was.
 */
#include "support/kitexception.h"
#include "support/testsupport.h"
#include "veskmove2/support/movementtest.h"
#include "veskmove2/support/xmldocument.h"

#include <vesk/common/exceptions/argumentexception.h>
#include <vesk/veskmove2/geom/creategeomfromname.h>
#include <vesk/veskmove2/geom/geomaabb.h>
#include <vesk/veskmove2/geom/geomcircle.h>
#include <vesk/veskmove2/geom/geomsector.h>
#include <vesk/veskmove2/geom/geomwhiskers.h>
#include <vesk/veskmove2/geom/geomwhiskersinversedirection.h>
#include <vesk/veskmove2/inversemotionslice.h>
#include <vesk/veskmove2/movement.h>
#include <vesk/veskmove2/resourceinterface.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

using VESK::Common::Exceptions::ArgumentException;
using VESK::Common::Math::Vec2;
using VESK::Common::Math::Vec3;
using VESK::VeskMove2::Geom;
using VESK::VeskMove2::GeomAABB;
using VESK::VeskMove2::GeomCircle;
using VESK::VeskMove2::GeomSector;
using VESK::VeskMove2::GeomWhiskers;
using VESK::VeskMove2::GeomWhiskersBase;
using VESK::VeskMove2::GeomWhiskersInverseDirection;
using VESK::VeskMove2::InverseMotionSlice;
using VESK::VeskMove2::Movement;
using VeskTest::takeAssertions;
using VeskTest::takeSingleAssertion;
using VeskTest::XMLDocument;

namespace {

constexpr float PI = 3.1415927f;

/// `v` with three decimals; a component that rounds to zero shows as 0.000, whatever its sign.
std::string text(Vec3<float> const& v) {
    auto shown = [](float x) { return std::fabs(x) < 0.0005f ? 0.0f : x; };
    char out[96];
    std::snprintf(out, sizeof(out), "(%.3f, %.3f, %.3f)", shown(v.mX), shown(v.mY), shown(v.mZ));
    return out;
}

// Box corners are whole numbers, so they are shown without decimals.
std::string text(Vec3<int> const& v) {
    return "(" + std::to_string(v.mX) + ", " + std::to_string(v.mY) + ", " + std::to_string(v.mZ) + ")";
}

Vec3<float> centerOf(Geom const& shape) {
    Vec3<float> center;
    shape.getCenter(center);
    return center;
}

/// Every whisker of `fan` as "(x, y, z)" one after another.
std::string whiskers(GeomWhiskersBase const& fan, unsigned int count) {
    std::string result;
    // `count` must not exceed the number of whiskers: an ID past the end reports an assertion and
    // yields (0, 0, 0).
    for (unsigned int i = 0; i < count; ++i) {
        result += text(fan.getWhiskerDirection(static_cast<unsigned char>(i)));
    }
    return result;
}

// Deletes through the base pointer, so one pointer type can hold a clone of any shape.
struct Deleter {
    void operator()(Geom* shape) const { delete shape; }
};
typedef std::unique_ptr<Geom, Deleter> GeomPtr;

/// A mesh without nodes whose up direction is NavMeshBuildConfig::MAIN_AXES[upIndex].
struct EmptyMesh {
    explicit EmptyMesh(int32_t upIndex) {
        VeskTest::HandMeshBuilder builder(
            VESK::Common::Geom::AABB2D<float>(Vec2<float>(0, 0), Vec2<float>(5, 5)), 10.0f, upIndex);
        builder.addCharacter("walker", 2.0f, 0.5f, 1.0f);
        container = builder.build();
    }
    // Owns the container, which therefore has to outlive the movement core that is set up on it.
    ~EmptyMesh() { delete container; }
    VESK::Map::NavMeshContainer* container;
};

/// The movement core set up on a mesh whose main up axis is y (1).
struct MovementOnYUpMesh : VeskTest::StartedMovementLibrary {
    void SetUp() override {
        StartedMovementLibrary::SetUp();
        // The library has to be started first, because the core takes its allocator from the
        // library's resource interface.
        Movement::createInstance(VESK::VeskMove2::ResourceInterface::getInstance()->getResourceAllocator());
        Movement::getInstance()->setUp(mesh.container);
        // Makes sure that the axis index of the mesh really led to y; the tests below mean nothing
        // otherwise.
        ASSERT_EQ(1, Movement::getInstance()->getMainUpAxis());
    }
    void TearDown() override {
        // The core goes before the library that supplied its allocator.
        Movement::destroyInstance();
        StartedMovementLibrary::TearDown();
    }
    // As a member it lives until after TearDown, so the core does not outlast its mesh.
    EmptyMesh mesh{4};
};

}  // namespace

TEST(GeomAABB, InsideTestsXAndYWithTheBoundsAndIgnoresZ) {
    GeomAABB box(Vec3<int>(0, 0, 0), Vec3<int>(4, 2, 1));
    struct Case {
        Vec3<float> point;
        bool inside;
    };
    // The bounds belong to the box: 0 and 4 are inside in x, 4.01 is not. Heights of 1000 and
    // -1000 pass although the box reaches from 0 to 1 in z.
    Case const cases[] = {
        {Vec3<float>(2, 1, 0.5f), true},   {Vec3<float>(0, 0, 0), true},       {Vec3<float>(4, 2, 1), true},
        {Vec3<float>(4, 1, 0), true},      {Vec3<float>(2, 1, 1000), true},    {Vec3<float>(2, 1, -1000), true},
        {Vec3<float>(4.01f, 1, 0), false}, {Vec3<float>(2, -0.01f, 0), false}, {Vec3<float>(-1, 3, 0.5f), false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(text(c.point));
        EXPECT_EQ(c.inside, box.isInside(c.point));
    }
    EXPECT_EQ(Geom::AABB, box.getType());
}

TEST(GeomAABB, MovesByWholeNumbersCutTowardZero) {
    GeomAABB box(Vec3<int>(0, 0, 0), Vec3<int>(4, 2, 6));
    EXPECT_EQ(4u, box.getXSize());
    EXPECT_EQ(2u, box.getYSize());
    EXPECT_EQ(6u, box.getZSize());
    EXPECT_EQ(2.0f, box.getRadius());  // half the larger of x and y; z does not count
    EXPECT_EQ("(2.000, 1.000, 3.000)", text(centerOf(box)));

    // 1.7 becomes 1 and -1.7 becomes -1. Rounding down would have given -2.
    EXPECT_TRUE(box.translate(Vec3<float>(1.7f, -1.7f, 0.0f)));
    EXPECT_EQ("(1, -1, 0)", text(box.getLowerLeft()));
    EXPECT_EQ("(5, 1, 6)", text(box.getUpperRight()));
    EXPECT_TRUE(box.translate(Vec3<int>(-1, 1, 2)));
    EXPECT_EQ("(0, 0, 2)", text(box.getLowerLeft()));

    // setCenter keeps the sizes: lower = centre − size / 2, cut toward zero.
    box.setCenter(Vec3<float>(0.0f, 0.0f, 0.0f));
    EXPECT_EQ("(-2, -1, -3)", text(box.getLowerLeft()));
    EXPECT_EQ("(2, 1, 3)", text(box.getUpperRight()));
    // An odd size cannot be centred on whole numbers: 0 - 1.5 is cut to -1 and the upper corner is
    // -1 + 3 = 2, so the centre comes out at 0.5 instead of the 0 that was asked for.
    GeomAABB odd(Vec3<int>(0, 0, 0), Vec3<int>(3, 3, 3));
    odd.setCenter(Vec3<float>(0.0f, 0.0f, 0.0f));
    EXPECT_EQ("(-1, -1, -1)", text(odd.getLowerLeft()));
    EXPECT_EQ("(2, 2, 2)", text(odd.getUpperRight()));
    EXPECT_EQ("(0.500, 0.500, 0.500)", text(centerOf(odd)));

    // Offsets beyond the int range are held at its ends; NaN counts as 0.
    GeomAABB far;
    EXPECT_EQ("(0, 0, 0)", text(far.getUpperRight()));
    // Converting a float outside the int range is undefined in C++, so the offset must be limited
    // before it is converted.
    far.translate(Vec3<float>(1e20f, -1e20f, std::nanf("")));
    EXPECT_EQ("(2147483647, -2147483648, 0)", text(far.getLowerLeft()));
}

TEST(GeomAABB, CannotTurnOrReadParametersAndClonesItsCorners) {
    GeomAABB box(Vec3<int>(1, 2, 3), Vec3<int>(4, 5, 6));
    XMLDocument parameters("<parameters><radius>2</radius></parameters>");
    EXPECT_FALSE(box.rotate(Vec3<float>(0, 1, 0)));
    EXPECT_FALSE(box.setDirection(Vec3<float>(0, 1, 0)));
    EXPECT_FALSE(box.initFromXML(parameters.root()));
    // The refused calls left the corners as they were.
    EXPECT_EQ("(1, 2, 3)", text(box.getLowerLeft()));

    GeomPtr copy(box.clone());
    // Asserted, not just expected, because the cast on the next line relies on it.
    ASSERT_EQ(Geom::AABB, copy->getType());
    GeomAABB const& cloned = static_cast<GeomAABB const&>(*copy);
    EXPECT_EQ("(1, 2, 3)", text(cloned.getLowerLeft()));
    EXPECT_EQ("(4, 5, 6)", text(cloned.getUpperRight()));
}

TEST(GeomCircle, InsideIsWithinTheRadiusIn3D) {
    GeomCircle circle(Vec3<float>(1, 1, 1), 2.0f);
    EXPECT_TRUE(circle.isInside(Vec3<float>(3, 1, 1)));    // on the border
    EXPECT_TRUE(circle.isInside(Vec3<float>(1, 1, -1)));   // below, on the border
    EXPECT_FALSE(circle.isInside(Vec3<float>(1, 1, 3.01f)));
    // 1.5 away in both x and y makes about 2.12, more than the radius of 2, although neither
    // offset alone exceeds it.
    EXPECT_FALSE(circle.isInside(Vec3<float>(2.5f, 2.5f, 1)));

    // A circle looks the same from every side, so turning succeeds and changes nothing. The new
    // centre below comes from the translation alone.
    EXPECT_TRUE(circle.rotate(Vec3<float>(0, 1, 0)));
    EXPECT_TRUE(circle.setDirection(Vec3<float>(0, 1, 0)));
    EXPECT_TRUE(circle.translate(Vec3<float>(1, 0, -1)));
    EXPECT_EQ("(2.000, 1.000, 0.000)", text(centerOf(circle)));
    circle.setRadius(0.5f);
    GeomPtr copy(circle.clone());
    EXPECT_EQ(Geom::CIRCLE, copy->getType());
    EXPECT_EQ(0.5f, copy->getRadius());
    EXPECT_EQ("(2.000, 1.000, 0.000)", text(centerOf(*copy)));
    EXPECT_EQ(GeomCircle().getRadius(), 0.0f);
}

TEST(GeomCircle, ReadsRadiusThenCenterAndSkipsWhatIsOutOfOrder) {
    struct Case {
        char const* parameters;
        float radius;
        char const* center;
    };
    Case const cases[] = {
        {"<p><radius>2.5</radius><center>1/2/3</center></p>", 2.5f, "(1.000, 2.000, 3.000)"},
        // "center" first: the radius is not found at the cursor, the centre is read.
        {"<p><center>1/2/3</center><radius>2.5</radius></p>", 9.0f, "(1.000, 2.000, 3.000)"},
        {"<p><radius>2.5</radius></p>", 2.5f, "(9.000, 9.000, 9.000)"},
        {"<p></p>", 9.0f, "(9.000, 9.000, 9.000)"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.parameters);
        XMLDocument document(c.parameters);
        // Starts with nines everywhere, so a value that was not read can be told from one that
        // was. Missing keys are no error: the reading returns true even for an empty element.
        GeomCircle circle(Vec3<float>(9, 9, 9), 9.0f);
        EXPECT_TRUE(circle.initFromXML(document.root()));
        EXPECT_EQ(c.radius, circle.getRadius());
        EXPECT_EQ(c.center, text(centerOf(circle)));
    }
}

TEST(GeomSector, InsideIsTheIntersectionOfTheTwoHalfPlanesWithinTheRadius) {
    struct Case {
        float halfAngle;
        Vec3<float> point;
        bool inside;
    };
    float const quarter = PI / 4.0f;
    // The distance is measured in 3D but the angle in the ground plane: (3, 0, 4) has length 5 and
    // lies straight ahead. For a half angle of 3π/4 the upper ray admits angles from -π/4 to 3π/4
    // and the lower one from -3π/4 to π/4. Both together leave -π/4 to π/4, so widening the half
    // angle beyond π/2 makes the sector narrower again.
    Case const cases[] = {
        {quarter, Vec3<float>(0, 0, 0), true},          // its own centre
        {quarter, Vec3<float>(0, 0, 4), true},          // straight above the centre
        {quarter, Vec3<float>(5, 0, 0), true},          // on the arc
        {quarter, Vec3<float>(5.01f, 0, 0), false},     // beyond it
        {quarter, Vec3<float>(3, 0, 4), true},          // on the arc in 3D
        {quarter, Vec3<float>(2, 2, 0), true},          // on the upper ray
        {quarter, Vec3<float>(2, -2, 0), true},         // on the lower ray
        {quarter, Vec3<float>(2, 2.1f, 0), false},      // just past the upper ray
        {quarter, Vec3<float>(-3, 0, 0), false},        // behind
        {3 * quarter, Vec3<float>(3, 0, 0), true},      // 3π/4 leaves the wedge ±π/4
        {3 * quarter, Vec3<float>(2, 1.9f, 0), true},
        {3 * quarter, Vec3<float>(0, 3, 0), false},
        {3 * quarter, Vec3<float>(-3, 0.1f, 0), false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.halfAngle << " " << text(c.point));
        GeomSector sector(Vec3<float>(0, 0, 0), 5.0f, c.halfAngle, 0.0f);
        EXPECT_EQ(c.inside, sector.isInside(c.point));
    }
}

TEST(GeomSector, TurnsToTheAngleOfADirection) {
    GeomSector sector(Vec3<float>(1, 2, 3), 5.0f, 0.5f, 0.0f);
    struct Case {
        Vec3<float> direction;
        float angle;
    };
    // The length of the direction and its vertical part do not count: (0, 2, 0) gives π/2 and (1,
    // 1, 7) gives π/4. Where nothing horizontal is left, as in (0, 0, 1) and (0, 0, 0), the angle
    // is π/2.
    Case const cases[] = {
        {Vec3<float>(1, 0, 0), 0.0f},     {Vec3<float>(0, 2, 0), PI / 2},  {Vec3<float>(-1, 0, 0), PI},
        {Vec3<float>(0, -1, 0), -PI / 2}, {Vec3<float>(0, 0, 1), PI / 2},  {Vec3<float>(0, 0, 0), PI / 2},
        {Vec3<float>(1, 1, 7), PI / 4},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(text(c.direction));
        EXPECT_TRUE(sector.setDirection(c.direction));
        EXPECT_NEAR(c.angle, sector.getDirection(), 1e-6f);
    }
    sector.setDirection(Vec3<float>(1, 0, 0));
    // rotate adds the angle of its argument to the present one, where setDirection replaces it: 0
    // + π/2 + π/2 = π.
    EXPECT_TRUE(sector.rotate(Vec3<float>(0, 1, 0)));
    EXPECT_TRUE(sector.rotate(Vec3<float>(0, 0, 1)));  // vertical: π/2 again
    EXPECT_NEAR(PI, sector.getDirection(), 1e-6f);
    // Seen from the centre (1, 2, 3) this point lies 3 along -x, straight ahead after the turn.
    // The next one lies 2 along +x, behind.
    EXPECT_TRUE(sector.isInside(Vec3<float>(-2, 2, 3)));
    EXPECT_FALSE(sector.isInside(Vec3<float>(3, 2, 3)));

    GeomPtr copy(sector.clone());
    EXPECT_EQ(Geom::SECTOR, copy->getType());
    EXPECT_TRUE(copy->isInside(Vec3<float>(-2, 2, 3)));
    EXPECT_FALSE(copy->isInside(Vec3<float>(3, 2, 3)));
}

TEST(GeomSector, ReadsItsKeysInOrder) {
    // The sector takes the centre first and then the radius, the reverse of the circle's order.
    XMLDocument inOrder(
        "<p><center>1/2/3</center><radius>4</radius><half_angle>0.5</half_angle><direction>1.5</direction></p>");
    GeomSector sector;
    EXPECT_EQ(0.0f, sector.getRadius());
    EXPECT_TRUE(sector.initFromXML(inOrder.root()));
    EXPECT_EQ("(1.000, 2.000, 3.000)", text(centerOf(sector)));
    EXPECT_EQ(4.0f, sector.getRadius());
    EXPECT_EQ(0.5f, sector.getHalfAngle());
    EXPECT_EQ(1.5f, sector.getDirection());

    // "radius" before "center": the centre is not found, the rest is read.
    XMLDocument outOfOrder("<p><radius>4</radius><center>1/2/3</center><half_angle>0.5</half_angle></p>");
    GeomSector other;
    EXPECT_TRUE(other.initFromXML(outOfOrder.root()));
    EXPECT_EQ("(0.000, 0.000, 0.000)", text(centerOf(other)));
    EXPECT_EQ(4.0f, other.getRadius());
    // After the radius the cursor stands on the centre, so the half angle is not found there and
    // keeps its default of 0.
    EXPECT_EQ(0.0f, other.getHalfAngle());
}

TEST_F(MovementOnYUpMesh, ShapesTakeTheUpAxisOfTheMovementMeshAtEachCall) {
    // Seen from above y, (1, 5, 0.5) lies at (x, z) = (1, 0.5), inside the sector; seen from
    // above z it would lie at (1, 5), outside.
    GeomSector sector(Vec3<float>(0, 0, 0), 10.0f, PI / 4, 0.0f);
    Vec3<float> const point(1.0f, 5.0f, 0.5f);
    EXPECT_TRUE(sector.isInside(point));
    // With y up the ground plane is spanned by x and z, so a direction along z is a quarter turn.
    sector.setDirection(Vec3<float>(0, 0, 1));  // along z: the second horizontal axis
    EXPECT_NEAR(PI / 2, sector.getDirection(), 1e-6f);
    // Turns the sector back along x, so that the checks below differ from the first one in the up
    // axis alone.
    sector.setDirection(Vec3<float>(1, 0, 0));

    // Sector and point stay the same from here on. The answer changes with the core because the
    // sector does not store the axis.
    Movement::getInstance()->tearDown();  // without a mesh, z is up
    EXPECT_FALSE(sector.isInside(point));
    Movement::getInstance()->setUp(mesh.container);
    EXPECT_TRUE(sector.isInside(point));

    Movement::destroyInstance();  // without a core, z is up
    EXPECT_FALSE(sector.isInside(point));
    // Puts an instance back for TearDown to destroy.
    Movement::createInstance(VESK::VeskMove2::ResourceInterface::getInstance()->getResourceAllocator());
}

TEST(GeomWhiskers, FullConstructorBuildsAnEvenFan) {
    // The arguments are centre, direction, half angle, number, length and up axis.
    GeomWhiskers three(Vec3<float>(1, 1, 0), 0.0f, PI / 4, 3, 2.0f, 2);
    EXPECT_EQ(Geom::WHISKERS, three.getType());
    // The whiskers run from direction - half angle to direction + half angle in number - 1 equal
    // steps: -45, 0 and 45 degrees.
    EXPECT_EQ("(0.707, -0.707, 0.000)(1.000, 0.000, 0.000)(0.707, 0.707, 0.000)", whiskers(three, 3));
    EXPECT_EQ(2.0f, three.getRadius());
    EXPECT_EQ(2.0f, three.getLength());

    // One whisker points along the direction, whatever the half angle.
    GeomWhiskers one(Vec3<float>(), PI / 2, 1.0f, 1, 2.0f, 2);
    EXPECT_EQ("(0.000, 1.000, 0.000)", whiskers(one, 1));

    // The whiskers lie in the plane of the fan's own up axis.
    GeomWhiskers xUp(Vec3<float>(), PI / 2, 0.0f, 1, 2.0f, 0);
    // With x up the plane is (y, z), so a quarter turn from y ends at z. With y up it is (x, z),
    // and angle 0 is x.
    EXPECT_EQ("(0.000, 0.000, 1.000)", whiskers(xUp, 1));
    GeomWhiskers yUp(Vec3<float>(), 0.0f, 0.0f, 1, 2.0f, 1);
    EXPECT_EQ("(1.000, 0.000, 0.000)", whiskers(yUp, 1));

    // An ID beyond the fan reads nothing.
    EXPECT_EQ("(0.000, 0.000, 0.000)", text(three.getWhiskerDirection(3)));
    EXPECT_EQ("whiskerID < mWhiskers.size()\nError Message: no such whisker", takeSingleAssertion());
}

TEST(GeomWhiskers, TurnsItsWhiskers) {
    GeomWhiskers fan(Vec3<float>(), 0.0f, PI / 4, 3, 2.0f, 2);
    // Adds to the direction and turns the whiskers already built: -45, 0 and 45 degrees become 45,
    // 90 and 135.
    EXPECT_TRUE(fan.rotateAngle(PI / 2));
    EXPECT_NEAR(PI / 2, fan.getDirection(), 1e-6f);
    EXPECT_EQ("(0.707, 0.707, 0.000)(0.000, 1.000, 0.000)(-0.707, 0.707, 0.000)", whiskers(fan, 3));
    EXPECT_TRUE(fan.rotate(Vec3<float>(0, 0, 5)));  // vertical: π/2
    EXPECT_NEAR(PI, fan.getDirection(), 1e-6f);
    EXPECT_EQ("(-0.707, 0.707, 0.000)(-1.000, 0.000, 0.000)(-0.707, -0.707, 0.000)", whiskers(fan, 3));

    // Replaces the direction instead of adding to it: the whiskers are now at -135, -90 and -45
    // degrees.
    EXPECT_TRUE(fan.setDirection(Vec3<float>(0, -1, 0)));
    EXPECT_NEAR(-PI / 2, fan.getDirection(), 1e-6f);
    EXPECT_EQ("(-0.707, -0.707, 0.000)(0.000, -1.000, 0.000)(0.707, -0.707, 0.000)", whiskers(fan, 3));
    // Spreads the same three whiskers anew around the direction of -90 degrees, at -180, -90 and
    // 0.
    fan.setHalfAngle(PI / 2);
    EXPECT_EQ("(-1.000, 0.000, 0.000)(0.000, -1.000, 0.000)(1.000, 0.000, 0.000)", whiskers(fan, 3));

    // Whiskers are directions without a position, so moving the fan changes its centre and leaves
    // them alone.
    EXPECT_TRUE(fan.translate(Vec3<float>(1, 2, 3)));
    fan.setLength(4.0f);
    GeomPtr copy(fan.clone());
    GeomWhiskers const& cloned = static_cast<GeomWhiskers const&>(*copy);
    EXPECT_EQ(whiskers(fan, 3), whiskers(cloned, 3));
    EXPECT_EQ("(1.000, 2.000, 3.000)", text(centerOf(cloned)));
    EXPECT_EQ(4.0f, cloned.getLength());
}

TEST(GeomWhiskers, KnowsNoWhiskerOfAPoint) {
    GeomWhiskers fan(Vec3<float>(), 0.0f, PI / 4, 3, 2.0f, 2);
    EXPECT_EQ(GeomWhiskersBase::NO_WHISKER, fan.getWhiskerID(Vec3<float>(1, 0, 0)));
    // Each refused call leaves one assertion, which is taken before the next call so that the two
    // do not mix.
    EXPECT_EQ("false\nError Message: use GeomDataWhiskers", takeSingleAssertion());
    EXPECT_FALSE(fan.isInside(Vec3<float>(1, 0, 0)));
    EXPECT_EQ("false\nError Message: use GeomDataWhiskers", takeSingleAssertion());
}

TEST(GeomWhiskers, ReadFromTheConfigurationBuildsNothingUntilTurnedOrCloned) {
    // The key for the half angle is written halfAngle here, while the sector reads half_angle.
    XMLDocument document(
        "<p><center>1/2/3</center><direction>0</direction><halfAngle>0.7853982</halfAngle><length>4</length>"
        "<number>3</number></p>");
    GeomWhiskers fan(2);
    EXPECT_TRUE(fan.initFromXML(document.root()));
    EXPECT_EQ("(1.000, 2.000, 3.000)", text(centerOf(fan)));
    EXPECT_EQ(0.7853982f, fan.getHalfAngle());
    EXPECT_EQ(4.0f, fan.getLength());
    EXPECT_EQ(3, fan.getNumber());
    // The reading stores the numbers but makes no whiskers, so a fan fresh from the configuration
    // has nothing to look up yet.
    EXPECT_TRUE(fan.getWhiskers().empty());

    // Cloning builds the list from the stored numbers for the copy: half angle 45 degrees, three
    // whiskers.
    GeomPtr copy(fan.clone());
    EXPECT_EQ("(0.707, -0.707, 0.000)(1.000, 0.000, 0.000)(0.707, 0.707, 0.000)",
              whiskers(static_cast<GeomWhiskers const&>(*copy), 3));

    // setHalfAngle on the empty list builds it.
    fan.setHalfAngle(PI / 2);
    EXPECT_EQ("(0.000, -1.000, 0.000)(1.000, 0.000, 0.000)(0.000, 1.000, 0.000)", whiskers(fan, 3));

    // A number read anew rebuilds the list to its size.
    XMLDocument five("<p><number>5</number></p>");
    fan.initFromXML(five.root());
    // The new number takes effect with this call. Five whiskers over 180 degrees stand 45 apart,
    // from -90 to 90, so whisker 4 points along +y.
    fan.setHalfAngle(PI / 2);
    EXPECT_EQ(5u, fan.getWhiskers().size());
    EXPECT_EQ("(0.000, 1.000, 0.000)", text(fan.getWhiskerDirection(4)));
}

TEST(GeomWhiskers, KeepsTheLowEightBitsOfTheNumber) {
    struct Case {
        char const* number;
        unsigned char stored;
    };
    // 256 leaves nothing in the low eight bits, 259 leaves 3, and -1 has all bits set, which gives
    // 255.
    for (Case const& c : {Case{"255", 255}, Case{"256", 0}, Case{"259", 3}, Case{"-1", 255}}) {
        SCOPED_TRACE(c.number);
        XMLDocument document(std::string("<p><number>") + c.number + "</number></p>");
        GeomWhiskers fan(2);
        // Keys before "number" are missing: the reading goes on to it.
        EXPECT_TRUE(fan.initFromXML(document.root()));
        EXPECT_EQ(c.stored, fan.getNumber());
    }

    // A fan of no whiskers cannot be built.
    XMLDocument zero("<p><number>256</number></p>");
    // Starts with two whiskers, so that the empty list at the end shows they were dropped.
    GeomWhiskers fan(Vec3<float>(), 0.0f, 0.0f, 2, 1.0f, 2);
    fan.initFromXML(zero.root());
    // Turning still returns true; the failure to build shows in the assertion and the empty list.
    EXPECT_TRUE(fan.setDirection(Vec3<float>(1, 0, 0)));
    EXPECT_EQ("mNumber>0\nError Message: number of ray's must be positive", takeSingleAssertion());
    EXPECT_TRUE(fan.getWhiskers().empty());
}

TEST(GeomWhiskersInverseDirection, FollowsTheCellsOfItsSlice) {
    InverseMotionSlice slice(Vec2<float>(1.0f, 0.0f));
    // The fan keeps the pointer to the slice and reads it again in update() and clone(), so the
    // slice has to live as long as the fan is used that way.
    GeomWhiskersInverseDirection fan(Vec3<float>(0, 0, 0), 20.0f, &slice, 2);
    EXPECT_EQ(Geom::WHISKERS_INVERSE_DIRECTION, fan.getType());
    EXPECT_EQ(16, fan.getNumber());
    EXPECT_EQ("(1.000, 0.000, 0.000)", text(fan.getWhiskerDirection(0)));
    // The slice has sixteen cells of 22.5 degrees each, so whisker 4 is a quarter turn from
    // whisker 0.
    EXPECT_EQ("(0.000, 1.000, 0.000)", text(fan.getWhiskerDirection(4)));
    EXPECT_EQ(20.0f, fan.getRadius());

    // The fan copied its directions when it was made. Turning the slice does not reach it until
    // update() is called, so until then a clone and its original may differ.
    slice.realign(Vec2<float>(0.0f, 1.0f));
    EXPECT_EQ("(1.000, 0.000, 0.000)", text(fan.getWhiskerDirection(0)));
    GeomPtr copy(fan.clone());  // the clone takes the slice as it is now
    EXPECT_EQ("(0.000, 1.000, 0.000)",
              text(static_cast<GeomWhiskersInverseDirection const&>(*copy).getWhiskerDirection(0)));
    fan.update();
    EXPECT_EQ("(0.000, 1.000, 0.000)", text(fan.getWhiskerDirection(0)));
    EXPECT_EQ("(-1.000, 0.000, 0.000)", text(fan.getWhiskerDirection(4)));

    GeomWhiskersInverseDirection none(Vec3<float>(), 1.0f, nullptr, 2);
    EXPECT_EQ("slice != NULL\nError Message: the whiskers need a motion slice", takeSingleAssertion());
    // The constructor still finishes after the report and leaves a fan without whiskers.
    EXPECT_EQ(0, none.getNumber());
}

TEST(GeomWhiskersInverseDirection, NamesTheFirstWhiskerPassingWithinTenOfAPoint) {
    InverseMotionSlice slice(Vec2<float>(1.0f, 0.0f));
    GeomWhiskersInverseDirection fan(Vec3<float>(0, 0, 7), 20.0f, &slice, 2);
    struct Case {
        Vec3<float> point;
        unsigned char whisker;
    };
    // The search goes up from whisker 0 and stops at the first one near enough, not at the
    // nearest: (0, 15, 0) lies on whisker 4, but whisker 3 already passes within 10. The length
    // counts too: whisker 4 points straight at (0, 100, 0) but ends 80 short of it.
    Case const cases[] = {
        {Vec3<float>(15, 0, 0), 0},
        // 15 from whisker 0, 13.9 from whisker 1, 10.6 from whisker 2, 5.7 from whisker 3.
        {Vec3<float>(0, 15, 0), 3},
        {Vec3<float>(0, 100, 0), GeomWhiskersBase::NO_WHISKER},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(text(c.point));
        EXPECT_EQ(c.whisker, fan.getWhiskerID(c.point));
        // The call reports this even when it finds a whisker, so one assertion is taken in each
        // case.
        EXPECT_EQ("false\nError Message: dont use this", takeSingleAssertion());
    }
}

TEST(GeomWhiskersInverseDirection, CannotTurnOrTestInside) {
    InverseMotionSlice slice(Vec2<float>(1.0f, 0.0f));
    GeomWhiskersInverseDirection fan(Vec3<float>(), 20.0f, &slice, 2);
    // Each of the four calls leaves one report, in the order of the calls. The direction of
    // whisker 0 is checked afterwards to show that none of them turned the fan.
    EXPECT_FALSE(fan.isInside(Vec3<float>(1, 0, 0)));
    EXPECT_FALSE(fan.rotate(Vec3<float>(0, 1, 0)));
    EXPECT_FALSE(fan.setDirection(Vec3<float>(0, 1, 0)));
    EXPECT_FALSE(fan.rotateAngle(1.0f));
    EXPECT_EQ((std::vector<std::string>{"false\nError Message: not impl!", "false\nError Message: not impl.!",
                                        "false\nError Message: not impl.!", "false\nError Message: not impl.!"}),
              takeAssertions());
    EXPECT_EQ("(1.000, 0.000, 0.000)", text(fan.getWhiskerDirection(0)));

    // The centre and the length can be read and the centre can be moved; the directions still come
    // from the slice.
    XMLDocument document("<p><center>1/2/3</center><length>6</length></p>");
    EXPECT_TRUE(fan.initFromXML(document.root()));
    EXPECT_EQ("(1.000, 2.000, 3.000)", text(centerOf(fan)));
    EXPECT_EQ(6.0f, fan.getLength());
    EXPECT_TRUE(fan.translate(Vec3<float>(1, 1, 1)));
    EXPECT_EQ("(2.000, 3.000, 4.000)", text(centerOf(fan)));
}

TEST_F(MovementOnYUpMesh, ShapeWordsMakeDefaultShapesFromTheResourceAllocator) {
    struct Case {
        char const* word;
        Geom::Type type;
    };
    for (Case const& c : {Case{"CIRCLE", Geom::CIRCLE}, Case{"AABB", Geom::AABB}, Case{"WHISKERS", Geom::WHISKERS},
                          Case{"SECTOR", Geom::SECTOR}}) {
        SCOPED_TRACE(c.word);
        GeomPtr shape(VESK::VeskMove2::createGeomFromName(c.word));
        ASSERT_NE(nullptr, shape);
        EXPECT_EQ(c.type, shape->getType());
        EXPECT_EQ(VESK::VeskMove2::ResourceInterface::getInstance()->getResourceAllocator().get(),
                  shape->getAllocator());
        EXPECT_EQ(0.0f, shape->getRadius());
        // The fan made from a word gets its up axis from the movement core at that moment, here 1
        // for y.
        if (c.type == Geom::WHISKERS) {
            EXPECT_EQ(1, static_cast<GeomWhiskers const&>(*shape).getMainUpAxis());
        }
    }
    // Words are matched with their case. The fan over a motion slice is not made from its word;
    // its constructor needs a slice.
    for (char const* word : {"circle", "WHISKERS_INVERSE_DIRECTION", ""}) {
        EXPECT_EQ(std::string("name: unknown geom : ") + word,
                  VeskTest::thrownMessage<ArgumentException>([&] { VESK::VeskMove2::createGeomFromName(word); }));
    }
}

TEST(CreateGeomFromName, NeedsTheStartedLibrary) {
    // Uses no fixture, so the library is not started and there is no resource allocator. The
    // function then reports and returns null, whereas an unknown word makes it throw.
    EXPECT_EQ(nullptr, VESK::VeskMove2::createGeomFromName("CIRCLE"));
    EXPECT_EQ(
        "ResourceInterface::getInstance() != NULL\nError Message: Make a call to "
        "VESK::VeskMove2::Interface::initLibrary(...) first !",
        takeSingleAssertion());
}

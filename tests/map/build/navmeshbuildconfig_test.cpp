/*
 * Checks that NavMeshBuildConfig keeps its cube and sector sizes in step and that prepare turns
 * the settings into what a build reads. The size setters round to a whole number of cubes per
 * sector and leave both sizes alone when they refuse a value. prepare then checks the fields,
 * including those written directly, and derives the main axis, the plane axes, the height classes
 * and the checksum, so it has to run before any of these is read. Refusals show up as recorded
 * assertions, which the tests take and compare by their text.
 */
#include "support/testsupport.h"

#include <vesk/common/geom/utility.h>
#include <vesk/map/build/navmeshbuildconfig.h>
#include <vesk/map/navmesh/md5tohexstring.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace VESK::Common;
using Math::Vec3;
using VESK::Map::CharacterInfo;
using VESK::Map::SurfaceType;
using VESK::Map::Build::NavMeshBuildConfig;

namespace {

CharacterInfo character(char const* name, float physical, float jump, float fall) {
    CharacterInfo info;
    info.mName = name;
    info.mPhysicalHeight = physical;
    info.mJumpHeight = jump;
    info.mFallHeight = fall;
    return info;
}

// Runs prepare first, since that is what computes mConfigChecksum; hence the non-const reference.
// EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot stand in
// a function that returns one.
std::string checksumOf(NavMeshBuildConfig& config) {
    EXPECT_TRUE(config.prepare());
    return VESK::Map::md5ToHexString(config.mConfigChecksum).getCString();
}

float const NaN = std::numeric_limits<float>::quiet_NaN();
float const INF = std::numeric_limits<float>::infinity();

}  // namespace

TEST(NavMeshBuildConfig, StartsWithTheDefaults) {
    NavMeshBuildConfig config;
    EXPECT_EQ(Vec3<float>(0, 0, 1), config.mUpDirection);
    EXPECT_EQ(0.25f, config.mCubeSize);
    EXPECT_EQ(1024.0f, config.mSectorSize);
    EXPECT_EQ(NavMeshBuildConfig::RELATION_SECTOR_FIXED, config.mSectorCubeSizeRelation);
    EXPECT_TRUE(config.mUseEdgeReduction);
    EXPECT_EQ(NavMeshBuildConfig::DECOMPOSITION_FAST, config.mDecompositionMode);
    EXPECT_EQ(nullptr, config.mHeightClassifier);

    ASSERT_TRUE(config.prepare());
    // Index 1 is +Z in MAIN_AXES, and component 2 is the z coordinate.
    EXPECT_EQ(1, config.mMainAxis);
    EXPECT_EQ(2, config.mVerticalComponent);
    EXPECT_EQ(Vec3<float>(-1, 0, 0), config.mXAxis);
    EXPECT_EQ(Vec3<float>(0, 1, 0), config.mYAxis);
    ASSERT_NE(nullptr, config.mHeightClassifier);
    EXPECT_TRUE(config.mHeightClassifier->getHeightClasses().empty());
}

TEST(NavMeshBuildConfig, SizeSettersKeepAWholeNumberOfCubesPerSector) {
    struct Case {
        char const* name;
        // 0 keeps the cube size and adapts the sector, 1 keeps the sector size and adapts the
        // cube, 2 keeps whichever was set last. Other numbers are unknown relations.
        int32_t relation;
        float cube, sector;  // before
        bool setCube;        // else setSectorSize
        float argument;
        // For a refused argument these equal the sizes before the call: a setter changes both or
        // neither.
        float wantCube, wantSector;
        char const* assertion;  // "" for none
    };
    // The text before the line break is the failed condition, which is empty for these messages.
    std::string const invalid = "\nError Message: Invalid cube or sector size";
    // The count is n = floor(sector / cube + 0.5), and the size that is not kept is recomputed
    // from it. 1024 / 0.3 = 3413.3 gives n = 3413, so either the cube becomes 1024 / 3413 or the
    // sector 0.3 * 3413. 100.1 / 0.25 = 400.4 gives n = 400. A sector of 0.4 with a cube of 1
    // gives floor(0.9) = 0 and is refused, as is a cube of 17 for a sector of 8. With relation 7
    // and a NaN the relation alone is reported, so it is checked before the size.
    Case const cases[] = {
        {"sector fixed: the count is rounded", 1, 0.25f, 1024.0f, true, 0.3f, 1024.0f / 3413.0f, 1024.0f, ""},
        {"sector fixed: sector set", 1, 0.25f, 1024.0f, false, 100.1f, 100.1f / 400.0f, 100.1f, ""},
        {"cube fixed: sector rounded", 0, 0.25f, 1024.0f, false, 100.1f, 0.25f, 100.0f, ""},
        {"cube fixed: cube set", 0, 0.25f, 1024.0f, true, 0.3f, 0.3f, 0.3f * 3413.0f, ""},
        {"last set: cube", 2, 0.25f, 1024.0f, true, 0.3f, 0.3f, 0.3f * 3413.0f, ""},
        {"last set: sector", 2, 0.25f, 1024.0f, false, 100.1f, 100.1f / 400.0f, 100.1f, ""},
        {"half a cube rounds up", 0, 1.0f, 8.0f, false, 0.5f, 1.0f, 1.0f, ""},
        {"below half a cube: n = 0", 0, 1.0f, 8.0f, false, 0.4f, 1.0f, 8.0f, "invalid"},
        {"cube above twice the sector", 1, 1.0f, 8.0f, true, 17.0f, 1.0f, 8.0f, "invalid"},
        {"zero", 2, 1.0f, 8.0f, true, 0.0f, 1.0f, 8.0f, "invalid"},
        {"negative", 2, 1.0f, 8.0f, false, -8.0f, 1.0f, 8.0f, "invalid"},
        {"NaN", 1, 1.0f, 8.0f, true, NaN, 1.0f, 8.0f, "invalid"},
        {"infinite", 0, 1.0f, 8.0f, false, INF, 1.0f, 8.0f, "invalid"},
        {"count overflows", 0, 1e-30f, 8.0f, false, 3e38f, 1e-30f, 8.0f, "invalid"},
        {"unknown relation", 3, 1.0f, 8.0f, true, 2.0f, 1.0f, 8.0f, "relation"},
        {"unknown relation, bad size", 7, 1.0f, 8.0f, false, NaN, 1.0f, 8.0f, "relation"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        NavMeshBuildConfig config;
        config.mSectorCubeSizeRelation = static_cast<NavMeshBuildConfig::SectorCubeSizeRelation>(c.relation);
        // Written to the fields, not through the setters, so that each row starts from exactly
        // these sizes without any rounding.
        config.mCubeSize = c.cube;
        config.mSectorSize = c.sector;
        if (c.setCube) {
            config.setCubeSize(c.argument);
        } else {
            config.setSectorSize(c.argument);
        }
        EXPECT_EQ(c.wantCube, config.mCubeSize);
        EXPECT_EQ(c.wantSector, config.mSectorSize);
        std::string const expected = std::string(c.assertion) == "invalid"    ? invalid
                                     : std::string(c.assertion) == "relation" ? "\nError Message: Unknown SectorCubeSizeRelation"
                                                                              : "";
        EXPECT_EQ(expected, expected.empty() ? std::string() : VeskTest::takeSingleAssertion());
    }
}

TEST(NavMeshBuildConfig, OnlyPrepareRefusesSizesThatPutMoreThanTheLimitOfCubesInASector) {
    std::string const tooMany =
        "\nError Message: Too many cubes per sector: at most 4096 cubes fit along a sector edge, increase the cube "
        "size or decrease the sector size";
    struct Case {
        float cube;  // with the default sector size 1024
        bool accepted;
    };
    Case const cases[] = {
        {0.25f, true},              // the default: 4096 x 4096 cubes, the limit itself
        {1024.0f / 4097.0f, false}, // one cube more along the edge
        {0.005f, false},
        {1e-6f, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.cube);
        // Through the setter: stored as asked, a later setter may still bring the sector down.
        NavMeshBuildConfig set;
        // Moves the cube size off its default of 0.25; otherwise the first row would pass even if
        // the setter did nothing.
        set.mCubeSize = 1.0f;
        set.setCubeSize(c.cube);
        // The default relation keeps the sector, so the cube is the sector divided by the rounded
        // count. The setter does this for counts above the limit too; only prepare refuses them.
        EXPECT_EQ(1024.0f / std::floor(1024.0f / c.cube + 0.5f), set.mCubeSize);
        EXPECT_EQ(1024.0f, set.mSectorSize);
        EXPECT_EQ(c.accepted, set.prepare());
        EXPECT_EQ(c.accepted ? "" : tooMany, c.accepted ? std::string() : VeskTest::takeSingleAssertion());

        // Written directly: prepare refuses it the same way, so no build starts with it.
        NavMeshBuildConfig direct;
        direct.mCubeSize = c.cube;
        EXPECT_EQ(c.accepted, direct.prepare());
        EXPECT_EQ(c.accepted ? "" : tooMany, c.accepted ? std::string() : VeskTest::takeSingleAssertion());
    }
    // The limit is on the count, not on the cube size: a small sector of small cubes is fine.
    NavMeshBuildConfig small;
    // 8 / 0.005 is 1600 cubes along the edge, while the same cube in a sector of 1024 was refused
    // above.
    small.mSectorSize = 8.0f;
    small.mCubeSize = 0.005f;
    EXPECT_TRUE(small.prepare());
}

TEST(NavMeshBuildConfig, TheOrderOfTheSizeSettersDoesNotMatter) {
    // A cube of 0.1 would put 10240 cubes along the default sector's edge; a sector of 10
    // set before or after brings that down to 100.
    for (int32_t relation = 0; relation < 3; ++relation) {
        for (bool cubeFirst : {true, false}) {
            SCOPED_TRACE(testing::Message() << "relation " << relation << (cubeFirst ? ", cube first" : ", sector first"));
            NavMeshBuildConfig config;
            config.mSectorCubeSizeRelation = static_cast<NavMeshBuildConfig::SectorCubeSizeRelation>(relation);
            if (cubeFirst) {
                config.setCubeSize(0.1f);
                config.setSectorSize(10.0f);
            } else {
                config.setSectorSize(10.0f);
                config.setCubeSize(0.1f);
            }
            // Both sizes come out exactly, because 10 / 0.1 is a whole 100 cubes. With the cube
            // fixed and the sector set first, the count is 10 / 0.25 = 40 on the way and the
            // sector stays at 10; the new cube then makes it 100 cubes, and the sector is 10
            // again.
            EXPECT_EQ(0.1f, config.mCubeSize);
            EXPECT_EQ(10.0f, config.mSectorSize);
            EXPECT_TRUE(config.prepare());
        }
    }
}

TEST(NavMeshBuildConfig, ChecksumHashesTheListedFieldsOneByOne) {
    NavMeshBuildConfig config;
    // MD5 of the little-endian bytes of 0, 0, 1, 0.25, the byte 1, the int32 0, then 2, 0.5, 0.75.
    config.addCharacter(character("walker", 2.0f, 0.5f, 0.75f));
    std::string const reference = checksumOf(config);
    // A literal, so that a change in the order, width or byte order of the hashed values is
    // noticed; comparing checksums with each other would not show it.
    EXPECT_EQ("26BF6B04E8A4C3A78033A85701446D70", reference);

    // What does not enter: the sector size, the relation, names, user ids, surface types.
    config.setSectorSize(512.0f);
    // The cube size is hashed, so it must not move here: 512 / 0.25 = 2048 cubes, and 512 / 2048
    // is 0.25 again.
    EXPECT_EQ(1024.0f / 4096.0f, config.mCubeSize);
    config.mSectorCubeSizeRelation = NavMeshBuildConfig::RELATION_LAST_SET;
    config.mCharacters[0].mName = "runner";
    config.mCharacters[0].mUserID = 77;
    config.addSurfaceType(SurfaceType("road", 3));
    EXPECT_EQ(reference, checksumOf(config));

    // What does: every hashed field.
    struct Change {
        char const* name;
        void (*apply)(NavMeshBuildConfig&);
    };
    // An up direction of (0, 0, 2) leads to the same main axis as the reference, yet must change
    // the checksum: the vector is hashed as written, not normalised. The bytes listed for the
    // reference have none for mCoarseMesh, but switching it on must still make a difference.
    Change const changes[] = {
        {"up", [](NavMeshBuildConfig& c) { c.mUpDirection = Vec3<float>(0, 0, 2); }},
        {"cube", [](NavMeshBuildConfig& c) { c.setCubeSize(0.5f); }},
        {"edge reduction", [](NavMeshBuildConfig& c) { c.mUseEdgeReduction = false; }},
        {"decomposition", [](NavMeshBuildConfig& c) { c.mDecompositionMode = 1; }},
        {"coarse mesh", [](NavMeshBuildConfig& c) { c.mCoarseMesh = true; }},
        {"jump", [](NavMeshBuildConfig& c) { c.mCharacters[0].mJumpHeight = 0.6f; }},
        {"another character", [](NavMeshBuildConfig& c) { c.addCharacter(character("child", 1, 0, 0)); }},
    };
    for (Change const& change : changes) {
        SCOPED_TRACE(change.name);
        // A new configuration for each row, so that every change is measured alone against the
        // reference.
        NavMeshBuildConfig changed;
        changed.addCharacter(character("walker", 2.0f, 0.5f, 0.75f));
        change.apply(changed);
        EXPECT_NE(reference, checksumOf(changed));
    }
}

TEST(NavMeshBuildConfig, MainAxisIsTheNearestAxisOfTheNormalisedUpDirection) {
    struct Case {
        Vec3<float> up;
        // Index into MAIN_AXES, which the rows show to run -X, +Z, +X, -Z, +Y, -Y.
        int32_t axis;
        // The coordinate the axis runs along: 0 for x, 1 for y, 2 for z, whatever the sign.
        int32_t vertical;
    };
    // The last two rows are hard to normalise in single precision: the square of 1e-30 underflows
    // to zero, and the length of (3e38, 0, 2e38), about 3.6e38, is above the largest float.
    Case const cases[] = {
        {Vec3<float>(0, 0, 1), 1, 2},
        {Vec3<float>(0, -1, 0), 5, 1},
        {Vec3<float>(0.70710677f, 0, 0.70710677f), 1, 2},  // a tie: +Z comes before +X
        {Vec3<float>(-1, 0, 0), 0, 0},
        {Vec3<float>(0, 0, 2), 1, 2},  // not of unit length
        {Vec3<float>(0.1f, 3, -0.2f), 4, 1},
        {Vec3<float>(0, 0, -1e-30f), 3, 2},
        {Vec3<float>(3e38f, 0, 2e38f), 2, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.up.mX << "/" << c.up.mY << "/" << c.up.mZ);
        NavMeshBuildConfig config;
        config.mUpDirection = c.up;
        ASSERT_TRUE(config.prepare());
        EXPECT_EQ(c.axis, config.mMainAxis);
        EXPECT_EQ(c.vertical, config.mVerticalComponent);
        // The plane axes are those of the axis vector, not of the up direction.
        Vec3<float> x;
        Vec3<float> y;
        // For the up direction (0.1, 3, -0.2) this passes +Y itself, so a tilted up direction does
        // not tilt the plane axes.
        Geom::Utility::GetPlaneCoordSystem(x, y, NavMeshBuildConfig::MAIN_AXES[c.axis]);
        EXPECT_EQ(x, config.mXAxis);
        EXPECT_EQ(y, config.mYAxis);
    }
}

TEST(NavMeshBuildConfig, PrepareRefusesWhatABuildCannotUse) {
    struct Case {
        char const* name;
        void (*apply)(NavMeshBuildConfig&);
        char const* assertion;
    };
    // The sector of 0.2 with a cube of 0.25 would still round to one cube, but prepare wants the
    // sector to be no smaller than the cube. The setters cannot leave such a pair, as a count of
    // one makes both sizes equal; only writing the field can.
    Case const cases[] = {
        {"zero up", [](NavMeshBuildConfig& c) { c.mUpDirection = Vec3<float>(0, 0, 0); },
         "axis < 6\nError Message: No main surface axis found, propably your up direction is 0/0/0"},
        {"NaN up", [](NavMeshBuildConfig& c) { c.mUpDirection = Vec3<float>(0, NaN, 1); },
         "axis < 6\nError Message: No main surface axis found, propably your up direction is 0/0/0"},
        {"infinite up", [](NavMeshBuildConfig& c) { c.mUpDirection = Vec3<float>(0, INF, 1); },
         "axis < 6\nError Message: No main surface axis found, propably your up direction is 0/0/0"},
        {"zero cube", [](NavMeshBuildConfig& c) { c.mCubeSize = 0.0f; },
         "\nError Message: Invalid cube or sector size"},
        {"NaN sector", [](NavMeshBuildConfig& c) { c.mSectorSize = NaN; },
         "\nError Message: Invalid cube or sector size"},
        {"sector below a cube", [](NavMeshBuildConfig& c) { c.mSectorSize = 0.2f; },
         "\nError Message: Invalid cube or sector size"},
        {"NaN height", [](NavMeshBuildConfig& c) { c.addCharacter(character("ghost", NaN, 0, 0)); },
         "\nError Message: Invalid character heights: ghost"},
        {"negative fall", [](NavMeshBuildConfig& c) { c.addCharacter(character("mole", 1, 0, -1)); },
         "\nError Message: Invalid character heights: mole"},
        {"infinite jump", [](NavMeshBuildConfig& c) { c.addCharacter(character("flea", 1, INF, 0)); },
         "\nError Message: Invalid character heights: flea"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        NavMeshBuildConfig config;
        // Gives main axis 4 instead of the default's 1, so the check at the end can tell kept axes
        // from axes derived anew or reset.
        config.mUpDirection = Vec3<float>(0, 1, 0);
        ASSERT_TRUE(config.prepare());
        c.apply(config);
        EXPECT_FALSE(config.prepare());
        // Taking the assertion also keeps it from being counted in the next row.
        EXPECT_EQ(c.assertion, VeskTest::takeSingleAssertion());
        EXPECT_EQ(4, config.mMainAxis);  // the axes of the last good prepare stay
    }
}

TEST(NavMeshBuildConfig, HeightClassesNumberTheDistinctPhysicalHeights) {
    NavMeshBuildConfig config;
    config.addCharacter(character("a", 2.0f, 0.5f, 1.0f));
    config.addCharacter(character("b", 1.0f, 0.7f, 0.2f));
    config.addCharacter(character("c", 2.0f, 0.1f, 3.0f));
    ASSERT_TRUE(config.prepare());
    // Three characters but two heights: the classes are numbered from 0 by rising height, so 1.0
    // is class 0 and 2.0 is class 1, shared by "a" and "c".
    ASSERT_EQ(2u, config.mHeightClassifier->getHeightClasses().size());
    EXPECT_EQ(0u, config.mHeightClassifier->getHeightClasses().at(1.0f));
    EXPECT_EQ(1u, config.mHeightClassifier->getHeightClasses().at(2.0f));
    EXPECT_EQ(1u, config.mCharacters[0].mMaxHeightClassID);
    EXPECT_EQ(0u, config.mCharacters[1].mMaxHeightClassID);
    EXPECT_EQ(1u, config.mCharacters[2].mMaxHeightClassID);
    // The largest fall height of all characters, here that of "c", whatever their physical
    // heights.
    EXPECT_EQ(3.0f, config.mHeightClassifier->getMaxFallHeight());

    // A second prepare replaces the classes.
    config.clearCharacters();
    config.addCharacter(character("d", 1.5f, 0, 0));
    ASSERT_TRUE(config.prepare());
    ASSERT_EQ(1u, config.mHeightClassifier->getHeightClasses().size());
    // The height 1.5 gets class 0 again; had the old classes stayed, 1.0 would come before it.
    EXPECT_EQ(0u, config.mCharacters[0].mMaxHeightClassID);
}

TEST(NavMeshBuildConfig, DuplicatesAreReportedAndAddedAllTheSame) {
    NavMeshBuildConfig config;
    config.addCharacter(character("walker", 2, 0, 0));
    config.addCharacter(character("walker", 1, 0, 0));
    config.addCharacter(character("walker", 3, 0, 0));
    // Two reports for three characters: the third matches both earlier ones but is reported once.
    EXPECT_EQ(std::vector<std::string>({"\nError Message: There is already a character with equal name: walker",
                                        "\nError Message: There is already a character with equal name: walker"}),
              VeskTest::takeAssertions());
    EXPECT_EQ(3u, config.mCharacters.size());

    config.addSurfaceType(SurfaceType("road", 1));
    config.addSurfaceType(SurfaceType("mud", 2));
    config.addSurfaceType(SurfaceType("road", 2));  // clashes with both
    // Unlike the characters, each clashing entry is reported: the last type shares its name with
    // the first and its id with the second, which gives the same message twice.
    EXPECT_EQ(std::vector<std::string>(
                  2, "\nError Message: There is already a surface type with equal name or id. Try to add:road / 2"),
              VeskTest::takeAssertions());
    ASSERT_EQ(3u, config.mSurfaceTypes.size());
    // With duplicates stored, a search returns the entry added first: "road" finds index 0 and the
    // id 2 finds "mud" at index 1, never the third entry.
    EXPECT_EQ(&config.mSurfaceTypes[0], config.findSurfaceType("road"));
    EXPECT_EQ(&config.mSurfaceTypes[1], config.findSurfaceType(2));
    EXPECT_EQ(nullptr, config.findSurfaceType("ice"));
    EXPECT_EQ(nullptr, config.findSurfaceType(9));
    config.clearSurfaceTypes();
    EXPECT_TRUE(config.mSurfaceTypes.empty());
}

#include <vesk/common/crypto/md5builder.h>
#include <vesk/common/debug/assert.h>
#include <vesk/common/geom/utility.h>
#include <vesk/map/build/navmeshbuildconfig.h>

#include "memory/mapallocator.h"
#include "navmesh/hashfeeder.h"

#include <cfloat>
#include <cmath>

namespace VESK {
namespace Map {
namespace Build {

using Common::Math::Vec3;

Vec3<float> const NavMeshBuildConfig::MAIN_AXES[6] = {Vec3<float>(-1.0f, 0.0f, 0.0f), Vec3<float>(0.0f, 0.0f, 1.0f),
                                                      Vec3<float>(1.0f, 0.0f, 0.0f),  Vec3<float>(0.0f, 0.0f, -1.0f),
                                                      Vec3<float>(0.0f, 1.0f, 0.0f),  Vec3<float>(0.0f, -1.0f, 0.0f)};

int32_t const NavMeshBuildConfig::VERTICAL_COMPONENTS[6] = {0, 2, 0, 2, 1, 1};

namespace {

constexpr char const* const INVALID_SIZE = "Invalid cube or sector size";
constexpr char const* const TOO_MANY_CUBES =
    "Too many cubes per sector: at most 4096 cubes fit along a sector edge, increase the cube size or "
    "decrease the sector size";

bool isUsableSize(float size) {
    return std::isfinite(size) && size > 0.0f;
}

bool isUsableHeight(float height) {
    return std::isfinite(height) && height >= 0.0f;
}

// The whole number of cubes nearest to the quotient q, in single precision.
float wholeCount(float q) {
    return std::floor(q + 0.5f);
}

}  // namespace

NavMeshBuildConfig::NavMeshBuildConfig()
    : mCharacters(allocatorOf(*this)),
      mSurfaceTypes(allocatorOf(*this)),
      mUpDirection(0.0f, 0.0f, 1.0f),
      mCubeSize(0.25f),
      mSectorSize(1024.0f),
      mSectorCubeSizeRelation(RELATION_SECTOR_FIXED),
      mUseEdgeReduction(true),
      mDecompositionMode(DECOMPOSITION_FAST),
      mCoarseMesh(false),
      mHeightClassifier(nullptr),
      mMainAxis(0),
      mVerticalComponent(0) {}

NavMeshBuildConfig::~NavMeshBuildConfig() { delete mHeightClassifier; }

// --- characters and surface types ------------------------------------------------------------

void NavMeshBuildConfig::addCharacter(CharacterInfo const& character) {
    for (CharacterInfo const& existing : mCharacters) {
        if (existing.mName == character.mName) {
            VESK_ASSERT_ALWAYS("There is already a character with equal name: " << character.mName);
            break;
        }
    }
    mCharacters.push_back(character);
}

void NavMeshBuildConfig::clearCharacters() { mCharacters.clear(); }

void NavMeshBuildConfig::addSurfaceType(SurfaceType const& surfaceType) {
    for (SurfaceType const& existing : mSurfaceTypes) {
        if (existing.mID == surfaceType.mID || existing.mName == surfaceType.mName) {
            VESK_ASSERT_ALWAYS("There is already a surface type with equal name or id. Try to add:"
                               << surfaceType.mName << " / " << static_cast<unsigned int>(surfaceType.mID));
        }
    }
    mSurfaceTypes.push_back(surfaceType);
}

void NavMeshBuildConfig::clearSurfaceTypes() { mSurfaceTypes.clear(); }

SurfaceType const* NavMeshBuildConfig::findSurfaceType(Common::BasicString<char> const& name) const {
    for (SurfaceType const& surfaceType : mSurfaceTypes) {
        if (surfaceType.mName == name) {
            return &surfaceType;
        }
    }
    return nullptr;
}

SurfaceType const* NavMeshBuildConfig::findSurfaceType(unsigned short id) const {
    for (SurfaceType const& surfaceType : mSurfaceTypes) {
        if (surfaceType.mID == id) {
            return &surfaceType;
        }
    }
    return nullptr;
}

// --- sizes ------------------------------------------------------------------------------------

bool NavMeshBuildConfig::fitsCubeLimit(float cubeSize, float sectorSize) {
    // Rounded like the setters count, so that a cube size a setter derived from the sector
    // size is not refused for the last bit of a float.
    double const perEdge = std::floor(static_cast<double>(sectorSize) / cubeSize + 0.5);
    return perEdge * perEdge <= static_cast<double>(MAX_CUBES_PER_SECTOR);
}

void NavMeshBuildConfig::setSectorSize(float size) { setSize(size, false); }

void NavMeshBuildConfig::setCubeSize(float size) { setSize(size, true); }

void NavMeshBuildConfig::setSize(float size, bool isCube) {
    if (mSectorCubeSizeRelation != RELATION_CUBE_FIXED && mSectorCubeSizeRelation != RELATION_SECTOR_FIXED &&
        mSectorCubeSizeRelation != RELATION_LAST_SET) {
        VESK_ASSERT_ALWAYS("Unknown SectorCubeSizeRelation");
        return;
    }
    float n = 0.0f;
    float cube = mCubeSize;
    float sector = mSectorSize;
    if (isUsableSize(size)) {
        // Either the size just set stays and the other one follows, or the other one stays
        // and the size set only chooses the count.
        bool const keepsArgument = mSectorCubeSizeRelation != (isCube ? RELATION_SECTOR_FIXED : RELATION_CUBE_FIXED);
        if (isCube) {
            n = wholeCount(mSectorSize / size);
            cube = keepsArgument ? size : mSectorSize / n;
            sector = keepsArgument ? size * n : mSectorSize;
        } else {
            n = wholeCount(size / mCubeSize);
            sector = keepsArgument ? size : n * mCubeSize;
            cube = keepsArgument ? size / n : mCubeSize;
        }
    }
    if (!(n >= 1.0f && std::isfinite(n) && isUsableSize(cube) && isUsableSize(sector))) {
        VESK_ASSERT_ALWAYS(INVALID_SIZE);
        return;
    }
    // The cube count is left to prepare(): judged here, a small cube set before a small
    // sector would be measured against the sector it is about to leave, and refused.
    mCubeSize = cube;
    mSectorSize = sector;
}

// --- derived values ---------------------------------------------------------------------------

bool NavMeshBuildConfig::prepare() {
    if (!isUsableSize(mCubeSize) || !isUsableSize(mSectorSize) || mSectorSize < mCubeSize) {
        VESK_ASSERT_ALWAYS(INVALID_SIZE);
        return false;
    }
    if (!fitsCubeLimit(mCubeSize, mSectorSize)) {
        VESK_ASSERT_ALWAYS(TOO_MANY_CUBES);
        return false;
    }
    // NaN heights would break the ordering of the height classes.
    for (CharacterInfo const& character : mCharacters) {
        if (!isUsableHeight(character.mPhysicalHeight) || !isUsableHeight(character.mJumpHeight) ||
            !isUsableHeight(character.mFallHeight)) {
            VESK_ASSERT_ALWAYS("Invalid character heights: " << character.mName);
            return false;
        }
    }

    // The checksum takes the fields one by one: a Vec3 carries padding, and sector caches
    // written on one machine are read on others.
    Common::Crypto::MD5Builder builder(allocatorOf(*this));
    {
        HashFeeder feed(builder);
        feed.addXYZ(mUpDirection);
        feed.add(mCubeSize);
        feed.addByte(mUseEdgeReduction ? 1 : 0);
        feed.add(mDecompositionMode);
        for (CharacterInfo const& character : mCharacters) {
            feed.add(character.mPhysicalHeight);
            feed.add(character.mJumpHeight);
            feed.add(character.mFallHeight);
        }
        // Fed only when set: the input then has another length than any terraced one.
        if (mCoarseMesh) {
            feed.addByte(1);
        }
    }
    mConfigChecksum = builder.computeSum();

    delete mHeightClassifier;
    mHeightClassifier = nullptr;
    Common::SharedPtr<Common::Memory::Allocator> allocator = allocatorOf(*this);
    mHeightClassifier = checkedNew(new (allocator) HeightClassifier(allocator, mCharacters));
    HeightClassifier::HeightClassMap const& classes = mHeightClassifier->getHeightClasses();
    for (CharacterInfo& character : mCharacters) {
        // The class with the largest height not above the character's (its own height's).
        HeightClassifier::HeightClassMap::const_iterator entry = classes.upper_bound(character.mPhysicalHeight);
        --entry;
        character.mMaxHeightClassID = entry->second;
    }

    // The angles come from the normalised up direction in double precision, so that an up
    // direction of any length finds its axis and rounding cannot push a cosine beyond 1.
    double const up[3] = {mUpDirection.mX, mUpDirection.mY, mUpDirection.mZ};
    double const length = std::sqrt(up[0] * up[0] + up[1] * up[1] + up[2] * up[2]);
    int32_t axis = 6;
    if (std::isfinite(length) && length > 0.0) {
        double smallest = FLT_MAX;
        for (int32_t i = 0; i < 6; ++i) {
            Vec3<float> const& a = MAIN_AXES[i];
            double cosine = (a.mX * up[0] + a.mY * up[1] + a.mZ * up[2]) / length;
            cosine = cosine < -1.0 ? -1.0 : (cosine > 1.0 ? 1.0 : cosine);
            double const angle = std::acos(cosine);
            if (angle < smallest) {
                smallest = angle;
                axis = i;
            }
        }
    }
    VESK_ASSERT(axis < 6, "No main surface axis found, propably your up direction is 0/0/0");
    if (axis >= 6) {
        return false;
    }
    mMainAxis = axis;
    Common::Geom::Utility::GetPlaneCoordSystem(mXAxis, mYAxis, MAIN_AXES[axis]);
    mVerticalComponent = VERTICAL_COMPONENTS[axis];
    return true;
}

}  // namespace Build
}  // namespace Map
}  // namespace VESK

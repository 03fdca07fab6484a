#include <vesk/map/build/navmeshbuildconfig.h>

#include "memory/mapallocator.h"

namespace VESK {
namespace Map {
namespace Build {

using Common::Math::Vec3;

Vec3<float> const NavMeshBuildConfig::MAIN_AXES[6] = {Vec3<float>(-1.0f, 0.0f, 0.0f), Vec3<float>(0.0f, 0.0f, 1.0f),
                                                      Vec3<float>(1.0f, 0.0f, 0.0f),  Vec3<float>(0.0f, 0.0f, -1.0f),
                                                      Vec3<float>(0.0f, 1.0f, 0.0f),  Vec3<float>(0.0f, -1.0f, 0.0f)};

NavMeshBuildConfig::NavMeshBuildConfig()
    : mCharacters(allocatorOf(*this)),
      mSurfaceTypes(allocatorOf(*this)),
      mCubeSize(0.25f),
      mHeightClassifier(nullptr),
      mMainAxis(0) {}

NavMeshBuildConfig::~NavMeshBuildConfig() { delete mHeightClassifier; }

}  // namespace Build
}  // namespace Map
}  // namespace VESK

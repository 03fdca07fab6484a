#ifndef VESK_BENCH_SUPPORT_WALKERFLOOR_H
#define VESK_BENCH_SUPPORT_WALKERFLOOR_H

// The build settings of the benchmarks' generated floors.

#include <vesk/common/geom/utility.h>
#include <vesk/map/build/heightclassifier.h>
#include <vesk/map/build/navmeshbuildconfig.h>
#include <vesk/map/interface.h>

namespace VeskBench {

/// Sets `config` up for a floor walked by one character "walker" 2 units tall: +z up (main
/// axis 1), the plane axes the build derives from it, the walker's height classifier from
/// the map library's global allocator. Surface types are the caller's.
inline void setUpWalkerFloor(VESK::Map::Build::NavMeshBuildConfig& config) {
    using namespace VESK::Map;
    VESK::Common::SharedPtr<VESK::Common::Memory::Allocator> const& allocator = Interface::getGlobalAllocator();
    CharacterInfo walker;
    walker.mName = "walker";
    walker.mPhysicalHeight = 2.0f;
    config.mCharacters.push_back(walker);
    config.mHeightClassifier = new (allocator) Build::HeightClassifier(allocator, config.mCharacters);
    config.mMainAxis = 1;
    VESK::Common::Geom::Utility::GetPlaneCoordSystem(config.mXAxis, config.mYAxis,
                                                     Build::NavMeshBuildConfig::MAIN_AXES[1]);
}

}  // namespace VeskBench

#endif

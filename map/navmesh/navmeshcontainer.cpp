#include <vesk/common/debug/assert.h>
#include <vesk/map/build/navmeshbuildconfig.h>
#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/map/navmesh/navmeshsector.h>
#include <vesk/map/navmesh/navmeshsectorlayout.h>

#include "memory/mapallocator.h"

#include <cmath>

namespace VESK {
namespace Map {

using Common::Math::Vec3;

NavMeshContainer::NavMeshContainer(Build::NavMeshBuildConfig const& config, NavMeshSectorLayout* layout)
    : mLayout(layout),
      mSectors(allocatorOf(*this)),
      mNumSectors(layout != nullptr ? layout->getNumSectors() : 0),
      mHeights(allocatorOf(*this)),
      mNumHeightMapping(0),
      mUpDirection(0.0f, 0.0f, 1.0f),
      mXAxis(config.mXAxis),
      mYAxis(config.mYAxis),
      mCubeSize(config.mCubeSize),
      mCharacters(allocatorOf(*this)),
      mSurfaceTypes(allocatorOf(*this)) {
    mSectors.resize(mNumSectors, nullptr);
    mCharacters.insert(mCharacters.end(), config.mCharacters.begin(), config.mCharacters.end());
    mSurfaceTypes.insert(mSurfaceTypes.end(), config.mSurfaceTypes.begin(), config.mSurfaceTypes.end());
    if (config.mHeightClassifier != nullptr) {
        // The map is ordered by height, so class i is the i-th smallest height.
        for (auto const& heightClass : config.mHeightClassifier->getHeightClasses()) {
            mHeights.push_back(heightClass.first);
        }
    }
    mNumHeightMapping = static_cast<uint32_t>(mHeights.size());
    VESK_ASSERT(config.mMainAxis >= 0 && config.mMainAxis < 6, "Invalid up axis index " << config.mMainAxis);
    if (config.mMainAxis >= 0 && config.mMainAxis < 6) {
        mUpDirection = Build::NavMeshBuildConfig::MAIN_AXES[config.mMainAxis];
    }
}

NavMeshContainer::~NavMeshContainer() {
    for (NavMeshSector* sector : mSectors) {
        delete sector;
    }
    delete mLayout;
}

uint32_t NavMeshContainer::getMainAxis() const {
    float x = std::fabs(mUpDirection.mX);
    float y = std::fabs(mUpDirection.mY);
    float z = std::fabs(mUpDirection.mZ);
    if (x > y && x > z) {
        return 0;
    }
    return y > z ? 1 : 2;
}

float NavMeshContainer::getHeightClassHeight(uint32_t heightClassID) const {
    VESK_ASSERT_COND(heightClassID < mNumHeightMapping, "heightClassID < mNumHeightMapping",
                     "Height class id is out of range");
    return heightClassID < mNumHeightMapping ? mHeights[heightClassID] : 0.0f;
}

uint32_t NavMeshContainer::getMaxHeightClassID() const {
    VESK_ASSERT_COND(mNumHeightMapping > 0, "mNumHeightMapping > 0", "Container uninitialized");
    return mNumHeightMapping > 0 ? mNumHeightMapping - 1 : 0;
}

NavMeshSector* NavMeshContainer::getSector(uint32_t sectorID) {
    VESK_ASSERT_COND(sectorID < mNumSectors, "sectorID < mNumSectors", "SectorID out of range");
    return sectorID < mNumSectors ? mSectors[sectorID] : nullptr;
}

NavMeshSector const* NavMeshContainer::getSector(uint32_t sectorID) const {
    return const_cast<NavMeshContainer*>(this)->getSector(sectorID);
}

bool NavMeshContainer::isSectorLoaded(uint32_t sectorID) const {
    VESK_ASSERT_COND(sectorID < mNumSectors, "sectorID < mNumSectors", "sectorID out of range");
    return sectorID < mNumSectors && mSectors[sectorID] != nullptr;
}

void NavMeshContainer::setSector(uint32_t sectorID, NavMeshSector* sector) {
    VESK_ASSERT_COND(sectorID < mNumSectors, "sectorID < mNumSectors", "SectorID out of range");
    if (sectorID >= mNumSectors) {
        return;
    }
    VESK_ASSERT_COND(sector == nullptr || sector->getID() == sectorID, "(sector == NULL) || (sector->getID() == sectorID)",
                     "sector has wrong sector id");
    if (sector != nullptr && sector->getID() != sectorID) {
        return;
    }
    mSectors[sectorID] = sector;
}

}  // namespace Map
}  // namespace VESK

#include <vesk/common/debug/assert.h>
#include <vesk/map/build/buildprogresshandler.h>
#include <vesk/map/build/navmeshbuild.h>
#include <vesk/map/build/navmeshbuildconfig.h>
#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/map/navmesh/navmeshsector.h>

#include "memory/mapallocator.h"

#include <iomanip>
#include <locale>
#include <sstream>

namespace VESK {
namespace Map {
namespace Build {

namespace {

// "(%f,%f)" in the C locale, whatever locale the host has set.
void writePoint(std::ostringstream& text, float x, float y) {
    text << '(' << static_cast<double>(x) << ',' << static_cast<double>(y) << ')';
}

}  // namespace

NavMeshBuild::NavMeshBuild()
    : mInputGeometry(allocatorOf(*this)),
      mBuildConfig(nullptr),
      mResult(nullptr),
      mProgressHandler(nullptr),
      mProgressLock(4000),
      mProgress(0.0f),
      mProgressStep(0.0f),
      mUpdateNavMesh(nullptr),
      mCancelFlag(false),
      mResultLock(4000) {
    mBuildConfig = checkedNew(new (allocatorOf(*this)) NavMeshBuildConfig());
}

NavMeshBuild::~NavMeshBuild() {
    delete mResult;
    delete mBuildConfig;
}

void NavMeshBuild::reportSectorFinished(SectorGridInfo const& cell, Common::BasicString<char> const& text,
                                        NavMeshSector* sector) {
    {
        Common::Threading::SpinLockGuard guard(mResultLock);
        VESK_ASSERT_COND(mResult != nullptr, "mResult != NULL", "No result container to store the sector in");
        if (mResult != nullptr) {
            mResult->setSector(cell.mSectorID, sector);
        } else {
            delete sector;
        }
    }
    if (mProgressHandler == nullptr) {
        return;
    }
    std::ostringstream message;
    message.imbue(std::locale::classic());
    message << std::fixed << std::setprecision(6) << "Sector [";
    writePoint(message, cell.mMinX, cell.mMinY);
    message << '/';
    writePoint(message, cell.mMinX + cell.mEdgeLength, cell.mMinY + cell.mEdgeLength);
    message << "] finished !  Result: " << text;
    Common::BasicString<char> const line(message.str().c_str());

    Common::Threading::SpinLockGuard guard(mProgressLock);
    mProgress += mProgressStep;
    mProgressHandler->reportProgress(mProgress, line);
}

}  // namespace Build
}  // namespace Map
}  // namespace VESK

/*
 * Holds the state that outlives a single build: configuration, result container, sector cache and
 * progress, each owned or guarded here while the driver's build() does the work. A host may attach
 * a sector cache stream before building; build() then looks up changed sectors in it and stores
 * new ones. Finished sectors come in through reportSectorFinished, which puts them into the result
 * under mResultLock and afterwards advances the progress under mProgressLock. The two locks are
 * taken one after the other, never nested.
 */
#include <vesk/common/debug/assert.h>
#include <vesk/common/debug/logreporter.h>
#include <vesk/common/io/bufferedstream.h>
#include <vesk/common/library.h>
#include <vesk/map/build/buildprogresshandler.h>
#include <vesk/map/build/navmeshbuild.h>
#include <vesk/map/build/navmeshbuildconfig.h>
#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/map/navmesh/navmeshsector.h>
#include <vesk/map/sectorcache.h>

#include "build/deferredrelease.h"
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
      mResultLock(4000),
      mSectorCache(nullptr),
      mRelease(nullptr) {
    Common::SharedPtr<Common::Memory::Allocator> const allocator = allocatorOf(*this);
    mBuildConfig = checkedNew(new (allocator) NavMeshBuildConfig());
    // The destructor does not run for an object whose constructor throws, so the configuration has
    // to be freed here if the second allocation fails.
    try {
        mRelease = checkedNew(new (allocator) DeferredRelease(allocator));
    } catch (...) {
        delete mBuildConfig;
        throw;
    }
}

// Deleting a null member does nothing, so this also holds before any build or cache was set. The
// update mesh and the progress handler are not deleted here.
NavMeshBuild::~NavMeshBuild() {
    delete mRelease;
    delete mResult;
    delete mBuildConfig;
    delete mSectorCache;
}

bool NavMeshBuild::setSectorCache(Common::SharedPtr<Common::IO::Stream> const& stream) {
    VESK_ASSERT_COND(!stream.isNull(), "stream != NULL", "you cannot set a NULL pointer stream as sector cache");
    if (stream.isNull()) {
        return false;
    }
    Common::SharedPtr<Common::Memory::Allocator> const allocator = allocatorOf(*this);
    Common::SharedPtr<Common::IO::Stream> const buffered(checkedNew(new (allocator) Common::IO::BufferedStream(
        Common::IO::BufferedStream::StreamPtr(stream), SECTOR_CACHE_BUFFER_SIZE)));
    // The old cache goes before the new one is opened: if opening fails, no cache is left and the
    // next build computes every changed sector. A null stream returns earlier and keeps the old
    // cache.
    delete mSectorCache;
    mSectorCache = nullptr;
    SectorCache* cache = checkedNew(new (allocator) SectorCache());
    if (!cache->open(buffered)) {
        delete cache;
        VESK_LOG(Common::Library::getLogReporter(), Common::Debug::LT_ERROR, "Failed to initialize sector cache !");
        return false;
    }
    mSectorCache = cache;
    return true;
}

// Takes over the sector: it ends up in the result or is deleted.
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
    // build() sets the step to 100 divided by the number of sectors, so with 50 sectors each
    // report adds 2.
    mProgress += mProgressStep;
    mProgressHandler->reportProgress(mProgress, line);
}

}  // namespace Build
}  // namespace Map
}  // namespace VESK

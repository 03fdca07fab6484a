#include <vesk/common/debug/assert.h>
#include <vesk/common/initcounter.h>
#include <vesk/common/interface.h>
#include <vesk/common/library.h>
#include <vesk/common/exceptions/exception.h>
#include <vesk/map/build/navmeshbuilder.h>
#include <vesk/map/build/navmeshoptimizer.h>
#include <vesk/map/callback/fileiocallbackwin32.h>
#include <vesk/map/geometryimporter/vrml2importer.h>
#include <vesk/map/interface.h>
#include <vesk/map/mapmemorypool.h>
#include <vesk/map/resourceinterface.h>

#include <atomic>
#include <memory>
#include <new>

namespace VESK {
namespace Map {

using Common::SharedPtr;

namespace {

// Constructed at load in this order, destroyed at unload in the reverse order: the counter
// reports outstanding starts while the allocator pointer still exists.
SharedPtr<Common::Memory::Allocator> gMapAllocator;
Common::InitCounter gMapCounter("Map");
SharedPtr<Common::Memory::Allocator> const gNoAllocator;

// Holds of the library's objects that may outlive the host's last close (MapMemoryPool::hold).
// The services (the map allocator, the resource interface, a hold of veskcommon) exist from
// the start-up until the host has closed and no hold is left; gHostStarted is whether the
// host's starts are outstanding, and with it whether new objects may be made.
std::atomic<int32_t> gMapHolds{0};
std::atomic<bool> gServicesUp{false};
std::atomic<bool> gHostStarted{false};

// The allocator for what the host asks the library to make: empty after the host's last
// close, even while held objects keep the map allocator.
SharedPtr<Common::Memory::Allocator> const& hostAllocator() { return gHostStarted ? gMapAllocator : gNoAllocator; }

// Undoes the start-up once the host has closed and nothing holds the library any more.
void endServices() {
    ResourceInterface::destroyInstance();
    gMapAllocator.reset();
    gServicesUp = false;
    Common::Library::release();
}

}  // namespace

void Interface::initLibrary(SharedPtr<Common::Callback::FileIOCallback> const& fileIO) {
    if (static_cast<uint32_t>(gMapCounter.increment()) > 1) {
        return;
    }
    SharedPtr<Common::Memory::Allocator> const& global = Common::Interface::getGlobalAllocator();
    VESK_ASSERT(!global.isNull(), "Make a call to VESK::Common::Interface::initLibrary(...) first !");
    if (global.isNull()) {
        --gMapCounter.mInitCount;
        return;
    }
    if (gServicesUp && gMapHolds > 0) {
        // Objects of the last start still hold it: this start carries on with its services
        // (its file callback stays; `fileIO` is ignored as for a nested start).
        gHostStarted = true;
        return;
    }
    gMapAllocator = global;

    SharedPtr<Common::Callback::FileIOCallback> chosen = fileIO;
    if (chosen.isNull()) {
        chosen = new Common::Callback::FileIOCallbackWin32();
    }
    ResourceInterface::createInstance(gMapAllocator, chosen);
    // The services need veskcommon until they end, which may be after the host's close of it.
    // (A start after too many closes may run the start-up twice; the services hold once.)
    if (!gServicesUp) {
        Common::Library::hold();
        gServicesUp = true;
    }
    gHostStarted = true;
}

void Interface::closeLibrary() {
    gMapCounter.decrement();
    if (gMapCounter.mInitCount != 0) {
        return;
    }
    gHostStarted = false;
    if (gServicesUp && gMapHolds == 0) {
        endServices();
    }
}

SharedPtr<Common::Memory::Allocator> const& Interface::getGlobalAllocator() { return hostAllocator(); }

Build::NavMeshBuilder* Interface::createNavMeshBuilder() {
    VESK_ASSERT(!hostAllocator().isNull(), "Make a call to VESK::Map::Interface::initLibrary(...) first !");
    if (hostAllocator().isNull()) {
        return nullptr;
    }
    try {
        return new (gMapAllocator) Build::NavMeshBuilder();
    } catch (Common::Exceptions::Exception* e) {
        // The builder's build and configuration had no memory left.
        delete e;
    } catch (std::bad_alloc const&) {
    }
    return nullptr;
}

Build::NavMeshOptimizer* Interface::createNavMeshOptimizer() {
    VESK_ASSERT(!hostAllocator().isNull(), "Make a call to VESK::Map::Interface::initLibrary(...) first !");
    if (hostAllocator().isNull()) {
        return nullptr;
    }
    return new (gMapAllocator) Build::NavMeshOptimizer();
}

bool Interface::importVRML2Geometry(Common::Container::Vector<Common::Math::Vec3<float>>& vertices,
                                    Common::Container::Vector<Common::Geom::IndexedTriangle>& triangles,
                                    Common::BasicString<char> const& fileName) {
    VESK_ASSERT(!hostAllocator().isNull(), "Make a call to VESK::Map::Interface::initLibrary(...) first !");
    if (hostAllocator().isNull()) {
        return false;
    }
    std::unique_ptr<GeometryImporter::VRML2Importer> importer(new (gMapAllocator) GeometryImporter::VRML2Importer());
    return importer && importer->import(vertices, triangles, fileName);
}

SharedPtr<Common::Memory::Allocator> const& MapMemoryPool::getLowAllocThreadSafeAllocator() {
    return gMapAllocator;
}

void MapMemoryPool::hold() {
    ++gMapHolds;
}

void MapMemoryPool::release() {
    if (--gMapHolds == 0 && gServicesUp && !gHostStarted) {
        endServices();
    }
}

}  // namespace Map
}  // namespace VESK

#include <vesk/common/debug/assert.h>
#include <vesk/common/initcounter.h>
#include <vesk/common/interface.h>
#include <vesk/common/exceptions/exception.h>
#include <vesk/map/build/navmeshbuilder.h>
#include <vesk/map/build/navmeshoptimizer.h>
#include <vesk/map/callback/fileiocallbackwin32.h>
#include <vesk/map/geometryimporter/vrml2importer.h>
#include <vesk/map/interface.h>
#include <vesk/map/mapmemorypool.h>
#include <vesk/map/resourceinterface.h>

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
    gMapAllocator = global;

    SharedPtr<Common::Callback::FileIOCallback> chosen = fileIO;
    if (chosen.isNull()) {
        chosen = new Common::Callback::FileIOCallbackWin32();
    }
    ResourceInterface::createInstance(gMapAllocator, chosen);
}

void Interface::closeLibrary() {
    gMapCounter.decrement();
    if (gMapCounter.mInitCount != 0) {
        return;
    }
    ResourceInterface::destroyInstance();
    gMapAllocator.reset();
}

SharedPtr<Common::Memory::Allocator> const& Interface::getGlobalAllocator() { return gMapAllocator; }

Build::NavMeshBuilder* Interface::createNavMeshBuilder() {
    VESK_ASSERT(!gMapAllocator.isNull(), "Make a call to VESK::Map::Interface::initLibrary(...) first !");
    if (gMapAllocator.isNull()) {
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
    VESK_ASSERT(!gMapAllocator.isNull(), "Make a call to VESK::Map::Interface::initLibrary(...) first !");
    if (gMapAllocator.isNull()) {
        return nullptr;
    }
    return new (gMapAllocator) Build::NavMeshOptimizer();
}

bool Interface::importVRML2Geometry(Common::Container::Vector<Common::Math::Vec3<float>>& vertices,
                                    Common::Container::Vector<Common::Geom::IndexedTriangle>& triangles,
                                    Common::BasicString<char> const& fileName) {
    VESK_ASSERT(!gMapAllocator.isNull(), "Make a call to VESK::Map::Interface::initLibrary(...) first !");
    if (gMapAllocator.isNull()) {
        return false;
    }
    std::unique_ptr<GeometryImporter::VRML2Importer> importer(new (gMapAllocator) GeometryImporter::VRML2Importer());
    return importer && importer->import(vertices, triangles, fileName);
}

SharedPtr<Common::Memory::Allocator> const& MapMemoryPool::getLowAllocThreadSafeAllocator() {
    return gMapAllocator;
}

}  // namespace Map
}  // namespace VESK

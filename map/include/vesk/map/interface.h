#ifndef VESK_MAP_INTERFACE_H
#define VESK_MAP_INTERFACE_H

#include <vesk/common/callback/fileiocallback.h>
#include <vesk/common/container/vector.h>
#include <vesk/common/geom/indexedtriangle.h>
#include <vesk/common/math/vec3.h>
#include <vesk/common/memory/allocator.h>
#include <vesk/common/memory/sharedptr.h>
#include <vesk/common/utility/basicstring.h>
#include <vesk/map/api.h>

namespace VESK {
namespace Map {

namespace Build {
class NavMeshBuilder;
class NavMeshOptimizer;
}  // namespace Build

/// The host's entry to veskmap. Start the common library first
/// (VESK::Common::Interface::initLibrary), then this one, and close both in the reverse
/// order, as often as they were started. The objects a host keeps (meshes, builders, path
/// searches and their instances, search requests and configurations, sector caches) hold the
/// library and, through it, veskcommon (MapLibraryHold, mapmemorypool.h): they may be
/// destroyed after the last closeLibrary of both, and the release of the last of them then
/// ends the libraries. A start while such objects of the last start are left carries on with
/// its services (its `fileIO` is ignored, as for a nested start).
///
/// Start and close are not locked: call them from one thread while no other thread uses the
/// kit. getGlobalAllocator may be called from any thread while the library is started.
class VESKMAP_API Interface {
public:
    /// Counted start, under the name "Map". The first call takes a counted reference to the
    /// common library's global allocator as the map allocator and makes the
    /// ResourceInterface with `fileIO`, or with a default FileIOCallbackWin32 (local files)
    /// when the pointer is empty; the resource interface then holds one more reference to
    /// the callback until the last closeLibrary. Nested calls only count and ignore their
    /// callback. Starting before the common library raises an assertion and leaves the
    /// library stopped.
    static void initLibrary(Common::SharedPtr<Common::Callback::FileIOCallback> const& fileIO =
                                Common::SharedPtr<Common::Callback::FileIOCallback>());
    /// Counted stop; the last one empties getGlobalAllocator and, once no object holds the
    /// library, destroys the resource interface (releasing the file callback) and drops the
    /// map allocator. Closing more often than starting raises "Deinit is called to often
    /// for: Map".
    static void closeLibrary();

    /// The map allocator: the common global allocator, shared. Empty before the first start
    /// and after the last close.
    static Common::SharedPtr<Common::Memory::Allocator> const& getGlobalAllocator();

    /// A new mesh builder from the map allocator; the host deletes it. Null when that
    /// allocator has no memory left, and, after the assertion "Make a call to
    /// VESK::Map::Interface::initLibrary(...) first !", while the library is not started.
    static Build::NavMeshBuilder* createNavMeshBuilder();

    /// A new mesh optimiser from the map allocator; the host deletes it. Null when that
    /// allocator has no memory left, and, after the assertion above, while the library is
    /// not started.
    static Build::NavMeshOptimizer* createNavMeshOptimizer();

    /// Appends the geometry of the VRML 2.0 file `fileName` to `vertices` and `triangles`
    /// with an importer made from the map allocator for this call
    /// (GeometryImporter::VRML2Importer::import, whose result and errors it returns). False,
    /// with the vectors unchanged, when the importer cannot be made, and, after the
    /// assertion above, while the library is not started.
    static bool importVRML2Geometry(Common::Container::Vector<Common::Math::Vec3<float>>& vertices,
                                    Common::Container::Vector<Common::Geom::IndexedTriangle>& triangles,
                                    Common::BasicString<char> const& fileName);
};

}  // namespace Map
}  // namespace VESK

#endif

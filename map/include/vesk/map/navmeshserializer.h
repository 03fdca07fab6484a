#ifndef VESK_MAP_NAVMESHSERIALIZER_H
#define VESK_MAP_NAVMESHSERIALIZER_H

#include <vesk/common/io/stream.h>
#include <vesk/common/memory/sharedptr.h>
#include <vesk/common/platform/endian.h>
#include <vesk/common/utility/basicstring.h>
#include <vesk/map/api.h>

#include <cstdint>

namespace VESK {
namespace Map {

class NavMeshContainer;

/// Reads and writes navigation-mesh files.
///
/// A mesh file is a packed stream dictionary (IO::PackedStreamDictionary) holding the
/// resource "navmesh", a binary serialize storage object "navmesh" of version 29 with the
/// mesh-wide settings (height classes, axes, cube size, characters, surface types, the
/// sector layout, the views with one 16-byte sector unique id per sector), and one resource
/// per distinct sector version any view names, "sector_<id>_<32 upper-case hex digits of its
/// unique id>", holding a "NavMeshSector" object of version 26 written without item tags or
/// names. Edges into other sectors are stored as INVALID_NODEID in the nodes and kept in the
/// sector's connection records.
///
/// A mesh file is outside input: every count, index and id read is checked before use, and
/// a damaged or unsuitable file is refused with Error records of the common log reporter
/// and a null result; nothing of a refused read stays behind.
///
/// The library must be started (Interface::initLibrary): containers and streams come from
/// the map allocator, files are opened through its file callback. One thread per call; a
/// container being written must not change meanwhile. A child process forked while other
/// threads ran (the host's or the kit's) must not call the kit between the fork and an
/// exec: a lock one of those threads held at the fork (an allocator's, a save's) stays held
/// in the child for ever.
class VESKMAP_API NavMeshSerializer {
public:
    /// Opens the file for reading and reads it as readNavMesh by stream does. A name that
    /// cannot be opened (missing, a directory, not a regular file such as a FIFO) writes
    /// "Cannot handle file: '<file name>'" and "Error msg: <message>" as two lines to the
    /// standard error stream and gives null. The file stays open until the container is
    /// deleted (sectors are loaded from it on demand).
    static NavMeshContainer* readNavMesh(Common::BasicString<char> const& fileName,
                                         Common::BasicString<char> const& viewName, bool loadAll,
                                         int bufferSize);
    /// A new container (the caller deletes it) read from the mesh file in `stream`, with the
    /// view `viewName` current and, with `loadAll`, all its sectors loaded; null when the
    /// stream holds no valid mesh or has no such view, or when the stream itself fails
    /// ("Cannot read the navmesh stream: <message>"); no exception of the stream or of damaged
    /// content leaves the call. With `bufferSize` at least 1 the stream is read through a
    /// buffer of that many bytes. The container keeps a share of the stream. A null stream
    /// asserts and gives null.
    static NavMeshContainer* readNavMesh(Common::SharedPtr<Common::IO::Stream> const& stream,
                                         Common::BasicString<char> const& viewName, bool loadAll,
                                         int bufferSize);
    /// Reads a mesh file from memory without copying it: the block must stay valid and
    /// unchanged while the container exists. A null block or size 0 asserts and gives null.
    static NavMeshContainer* readNavMesh(void const* buffer, uint32_t bufferSize,
                                         Common::BasicString<char> const& viewName, bool loadAll);

    /// Writes the mesh into file `fileName` through the library's file callback; the file is
    /// replaced only once the whole mesh is written and committed
    /// (Common::IO::ReplacingFileWrite). Failures of the file or the stream throw the kit's
    /// exceptions (a write the callback failed or shortened: Common::IO::IOException) and
    /// leave an existing file as it was; a null mesh asserts.
    static void writeNavMesh(Common::BasicString<char> const& fileName, NavMeshContainer const* navMesh,
                             Common::Platform::Endian::Endiness byteOrder, int bufferSize);
    /// Writes the mesh at the stream's position, through a buffer of `bufferSize` bytes when
    /// that is above 0; the stream stays open. A sector version the container can neither
    /// copy nor write ends the file early with an Error record. Null arguments assert.
    static void writeNavMesh(Common::IO::Stream* stream, NavMeshContainer const* navMesh,
                             Common::Platform::Endian::Endiness byteOrder, int bufferSize);
};

}  // namespace Map
}  // namespace VESK

#endif

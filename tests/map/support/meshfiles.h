#ifndef VESK_TESTS_MAP_SUPPORT_MESHFILES_H
#define VESK_TESTS_MAP_SUPPORT_MESHFILES_H

// Mesh files in memory: a container written to bytes and read back from them, for the tests
// of the mesh file and its views. Both need the map library started.

#include "support/teststreams.h"

#include <vesk/common/platform/endian.h>
#include <vesk/map/navmesh/navmeshcontainer.h>

#include <memory>

namespace VeskTest {

typedef std::unique_ptr<VESK::Map::NavMeshContainer> MeshPtr;

/// The mesh file of `mesh` in `byteOrder`, written through a buffer of `bufferSize` bytes
/// when that is above 0.
Bytes meshFile(VESK::Map::NavMeshContainer const& mesh,
               VESK::Common::Platform::Endian::Endiness byteOrder = VESK::Common::Platform::Endian::ENDIAN_LITTLE,
               int bufferSize = 0);

/// The mesh read from the file `bytes` (kept by the container in a stream of its own) with
/// `view` current and, with `loadAll`, every sector loaded; read through a buffer of
/// `bufferSize` bytes when that is above 0. Null when the reader refuses the file.
MeshPtr readMesh(Bytes const& bytes, char const* view = "default", bool loadAll = true, int bufferSize = 64);

}  // namespace VeskTest

#endif

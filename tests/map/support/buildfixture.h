#ifndef VESK_TESTS_MAP_SUPPORT_BUILDFIXTURE_H
#define VESK_TESTS_MAP_SUPPORT_BUILDFIXTURE_H

// What the tests of whole mesh builds share: the small configuration the sector task's tests
// start from, the texts of the progress reports, and looks at a finished mesh.

#include "support/teststreams.h"

#include <vesk/common/io/stream.h>
#include <vesk/common/memory/sharedptr.h>
#include <vesk/map/build/navmeshbuildconfig.h>
#include <vesk/map/navmesh/navmeshcontainer.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace VeskTest {

/// Cube 1, sectors of 8 (the cube fixed), up +z, edge reduction on, the fast decomposition
/// first, and one character "walker" 2.0 high with jump and fall heights 0.5.
void configureSmallBuild(VESK::Map::Build::NavMeshBuildConfig& config);

/// "Sector [(x0,y0)/(x0 + edge,y0 + edge)] finished !  Result: " + `result`.
std::string sectorLine(float x0, float y0, float edge, std::string const& result);

/// The mesh file that NavMeshSerializer writes of `mesh` (little-endian).
Bytes meshFile(VESK::Map::NavMeshContainer const& mesh);

/// Every link across sectors that the node on its other side does not give back, as
/// "s.n>t.m" entries joined by spaces; empty when all are mutual.
std::string oneWayLinks(VESK::Map::NavMeshContainer const& mesh);

/// The loaded sectors with their node counts: "0:1 3:2" for one node in sector 0 and two in 3.
std::string sectorNodeCounts(VESK::Map::NavMeshContainer const& mesh);

// Sector cache files.

/// A stream of the host over the file, as a cache is given one: opened for reading and
/// writing (created when missing) or, with `writable` false, for reading only.
VESK::Common::SharedPtr<VESK::Common::IO::Stream> fileStream(std::string const& path, bool writable = true);
/// A memory stream holding `bytes`, at position 0.
VESK::Common::SharedPtr<VESK::Common::IO::Stream> memoryStream(Bytes const& bytes);
/// The bytes of the file (none when it is missing).
Bytes fileBytes(std::string const& path);
/// A cache's settings entry with these two values, big-endian.
Bytes settingsEntry(uint32_t cacheVersion, uint32_t containerVersion);
/// A closed packed stream dictionary of the named entries, in this order.
Bytes dictionaryOf(std::vector<std::pair<std::string, Bytes>> const& entries);

}  // namespace VeskTest

#endif

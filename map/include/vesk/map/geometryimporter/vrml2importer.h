#ifndef VESK_MAP_GEOMETRYIMPORTER_VRML2IMPORTER_H
#define VESK_MAP_GEOMETRYIMPORTER_VRML2IMPORTER_H

#include <vesk/common/container/vector.h>
#include <vesk/common/geom/indexedtriangle.h>
#include <vesk/common/math/vec3.h>
#include <vesk/common/memory/memorymanaged.h>
#include <vesk/common/utility/basicstring.h>
#include <vesk/map/api.h>

namespace VESK {
namespace Map {
namespace GeometryImporter {

/// Reads a VRML 2.0 file as mesh build input: its Box and IndexedFaceSet geometry, with the
/// scene's transforms applied, flattened into world-space vertices and indexed triangles.
/// Node types the reader does not know (lights, viewpoints, sensors ...) are skipped, so
/// a level exported with them still imports. Most hosts call Map::Interface::importVRML2Geometry,
/// which makes an importer for one call; the two vectors then become a GeometryInfo:
///
///     info.mVertexData = vertices.data();   info.mVertexStride = 16;   // Vec3<float>
///     info.mIndexData = triangles.data();   info.mIndexStride = 12;    // IndexedTriangle
///     info.mIndexSize = 4;
///
/// The parser, file system, scene tree and mesh generator of a call come from the importer's
/// allocator and are deleted before the call returns. Inline files named by the scene are
/// read relative to the file that names them. One import runs on one thread; separate
/// importers may run on separate threads.
class VESKMAP_API VRML2Importer : public Common::Memory::MemoryManaged {
public:
    VRML2Importer() {}
    ~VRML2Importer() override {}

    VRML2Importer(VRML2Importer const&) = delete;
    VRML2Importer& operator=(VRML2Importer const&) = delete;

    /// Appends the geometry of the file `fileName` (in; a path) to `vertices` and
    /// `triangles` (in/out; what they hold stays, the new triangles index the new vertices
    /// by their position in the whole list). True on success. A file that cannot be opened
    /// or read, or whose content is not valid (the parser's and mesh generator's errors and
    /// limits, running out of memory), raises the assertion "Cannot parse VRML2 file: " +
    /// `fileName` + " because: " + the reason, answers false and leaves both vectors as
    /// they were: never half a scene.
    bool import(Common::Container::Vector<Common::Math::Vec3<float>>& vertices,
                Common::Container::Vector<Common::Geom::IndexedTriangle>& triangles,
                Common::BasicString<char> const& fileName);
};

}  // namespace GeometryImporter
}  // namespace Map
}  // namespace VESK

#endif

/*
 * Reads a VRML2 file and appends its mesh to the caller's vertex and triangle lists. The parser
 * builds a scene tree, from which the mesh generator fills both lists; if either step throws, the
 * failure is reported and the lists are cut back to their former lengths.
 */
#include <vesk/common/debug/assert.h>
#include <vesk/common/exceptions/exception.h>
#include <vesk/common/io/filesystem.h>
#include <vesk/common/parser/vrml2/meshgen.h>
#include <vesk/common/parser/vrml2/parser.h>
#include <vesk/common/parser/vrml2/scenenode.h>
#include <vesk/map/geometryimporter/vrml2importer.h>

#include "memory/mapallocator.h"

#include <cstddef>
#include <memory>
#include <new>

namespace VESK {
namespace Map {
namespace GeometryImporter {

using Common::BasicString;
using Common::Container::Vector;
using Common::Geom::IndexedTriangle;
using Common::Math::Vec3;
namespace VRML2 = Common::Parser::VRML2;

bool VRML2Importer::import(Vector<Vec3<float>>& vertices, Vector<IndexedTriangle>& triangles,
                           BasicString<char> const& fileName) {
    // Taken before anything is appended: with 100 vertices on entry and 130 at a failure, the
    // erase below drops 100 to 129 and keeps the caller's own.
    std::size_t const vertexCount = vertices.size();
    std::size_t const triangleCount = triangles.size();
    Common::SharedPtr<Common::Memory::Allocator> const allocator = getAllocatorOrTemp();
    BasicString<char> reason;
    try {
        std::unique_ptr<Common::IO::FileSystem> fileSystem(checkedNew(new (allocator) Common::IO::FileSystem()));
        std::unique_ptr<VRML2::Parser> parser(checkedNew(new (allocator) VRML2::Parser()));
        parser->setNodeSkipping(true);
        std::unique_ptr<VRML2::SceneNode> root(parser->parse(fileName, fileSystem.get()));
        // A parse that yields no tree without throwing still counts as success, with nothing
        // appended.
        if (root) {
            std::unique_ptr<VRML2::MeshGen> generator(checkedNew(new (allocator) VRML2::MeshGen()));
            generator->createMesh(vertices, triangles, root.get());
        }
        return true;
    } catch (Common::Exceptions::Exception* e) {
        reason = e->mMessage;
        // These exceptions are thrown by pointer, so the handler must free the object, after its
        // message has been copied.
        delete e;
    } catch (std::bad_alloc const&) {
        reason = "out of memory";
    }
    VESK_ASSERT_ALWAYS("Cannot parse VRML2 file: " << fileName.getCString() << " because: " << reason.getCString());
    // The mesh generator may have appended part of the scene before it failed.
    vertices.erase(vertices.begin() + static_cast<std::ptrdiff_t>(vertexCount), vertices.end());
    triangles.erase(triangles.begin() + static_cast<std::ptrdiff_t>(triangleCount), triangles.end());
    return false;
}

}  // namespace GeometryImporter
}  // namespace Map
}  // namespace VESK

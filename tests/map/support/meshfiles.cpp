/*
 * Carries meshes through memory both ways: the serializer writes into a memory stream whose
 * content becomes the bytes, and reads from a new stream filled with such bytes.
 */
#include "map/support/meshfiles.h"

#include <vesk/common/memory/memorystream.h>
#include <vesk/map/interface.h>
#include <vesk/map/navmeshserializer.h>

namespace VeskTest {

using namespace VESK::Common;
using VESK::Map::NavMeshSerializer;

Bytes meshFile(VESK::Map::NavMeshContainer const& mesh, Platform::Endian::Endiness byteOrder, int bufferSize) {
    Memory::MemoryStream stream("file", 256);
    NavMeshSerializer::writeNavMesh(&stream, &mesh, byteOrder, bufferSize);
    return bytesOf(stream);
}

MeshPtr readMesh(Bytes const& bytes, char const* view, bool loadAll, int bufferSize) {
    // Created with new because the shared pointer below takes ownership, so the stream can outlive
    // this call.
    Memory::MemoryStream* stream = new (VESK::Map::Interface::getGlobalAllocator()) Memory::MemoryStream("file", 256);
    setBytes(*stream, bytes);
    return MeshPtr(NavMeshSerializer::readNavMesh(SharedPtr<IO::Stream>(stream), view, loadAll, bufferSize));
}

}  // namespace VeskTest

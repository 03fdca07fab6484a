/*
 * Supplies tests of whole mesh builds with a small configuration, readable texts about finished
 * meshes, and the bytes of mesh and cache files. The mesh readers walk a const container sector by
 * sector and skip sector slots that are null. The byte makers write into a local memory stream,
 * close whatever writer sits on it, and only then copy the bytes out. Their results fit together:
 * a settingsEntry can be one of the entries given to dictionaryOf, and memoryStream turns the
 * resulting bytes back into a stream.
 */
#include "map/support/buildfixture.h"

#include <vesk/common/io/filestream.h>
#include <vesk/common/io/packedstreamdictionary.h>
#include <vesk/common/memory/memorystream.h>
#include <vesk/common/serialize/binaryserializestorage.h>
#include <vesk/map/interface.h>
#include <vesk/map/navmesh/characterinfo.h>
#include <vesk/map/navmesh/globalnodeid.h>
#include <vesk/map/navmesh/navmeshsector.h>
#include <vesk/map/navmeshserializer.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

using VESK::Map::GlobalNodeID;
using VESK::Map::NavMeshContainer;
using VESK::Map::NavMeshNode;
using VESK::Map::NavMeshSector;

namespace VeskTest {

void configureSmallBuild(VESK::Map::Build::NavMeshBuildConfig& config) {
    config.mCubeSize = 1.0f;
    config.mSectorSize = 8.0f;
    config.mSectorCubeSizeRelation = VESK::Map::Build::NavMeshBuildConfig::RELATION_CUBE_FIXED;
    config.mUpDirection = VESK::Common::Math::Vec3<float>(0, 0, 1);
    config.mUseEdgeReduction = true;
    config.mDecompositionMode = VESK::Map::Build::NavMeshBuildConfig::DECOMPOSITION_FAST;
    // Cleared first, so that a config which already holds characters still ends up with "walker"
    // alone.
    config.clearCharacters();
    VESK::Map::CharacterInfo character;
    character.mName = "walker";
    character.mPhysicalHeight = 2.0f;
    character.mJumpHeight = 0.5f;
    character.mFallHeight = 0.5f;
    config.addCharacter(character);
}

// Formats the coordinates with six decimals and appends `result` outside the fixed buffer, so its
// length is not limited. For (0, 8) and edge 8 the text starts "Sector
// [(0.000000,8.000000)/(8.000000,16.000000)]".
std::string sectorLine(float x0, float y0, float edge, std::string const& result) {
    char text[160];
    std::snprintf(text, sizeof(text), "Sector [(%f,%f)/(%f,%f)] finished !  Result: ", x0, y0, x0 + edge, y0 + edge);
    return text + result;
}

Bytes meshFile(NavMeshContainer const& mesh) {
    VESK::Common::Memory::MemoryStream stream("mesh", 65536);
    VESK::Map::NavMeshSerializer::writeNavMesh(&stream, &mesh, VESK::Common::Platform::Endian::ENDIAN_LITTLE, 0);
    return bytesOf(stream);
}

// Looks up the target of each edge that leaves its sector and searches that node's edges for the
// id of the node it came from. If 0.1 names 1.0 but no edge of 1.0 names 0.1, the entry is
// "0.1>1.0".
std::string oneWayLinks(NavMeshContainer const& mesh) {
    std::ostringstream text;
    for (uint32_t s = 0; s < mesh.getNumSectors(); ++s) {
        NavMeshSector const* sector = mesh.getSector(s);
        for (uint32_t n = 0; sector != nullptr && n < sector->getNumNodes(); ++n) {
            NavMeshNode const& node = sector->getNode(n);
            for (uint32_t e = 0; e < node.mNumEdges; ++e) {
                GlobalNodeID const to = node.mEdges[e].mNeighbour;
                if (!to.isValid() || to.getSectorID() == s) {
                    continue;
                }
                NavMeshSector const* other =
                    to.getSectorID() < mesh.getNumSectors() ? mesh.getSector(to.getSectorID()) : nullptr;
                // Stays false when the target sector is null or the node index is out of range, so
                // a link to nowhere is reported too.
                bool back = false;
                if (other != nullptr && to.getNodeIndex() < other->getNumNodes()) {
                    NavMeshNode const& target = other->getNode(to.getNodeIndex());
                    for (uint32_t f = 0; f < target.mNumEdges && !back; ++f) {
                        back = target.mEdges[f].mNeighbour == static_cast<uint32_t>(GlobalNodeID(s, n));
                    }
                }
                if (!back) {
                    // The position is 0 until something is written, which keeps the separator away
                    // from the first entry.
                    text << (text.tellp() > 0 ? " " : "") << s << "." << n << ">" << to.getSectorID() << "."
                         << to.getNodeIndex();
                }
            }
        }
    }
    return text.str();
}

std::string sectorNodeCounts(NavMeshContainer const& mesh) {
    std::ostringstream text;
    for (uint32_t s = 0; s < mesh.getNumSectors(); ++s) {
        NavMeshSector const* sector = mesh.getSector(s);
        // A null sector gives no entry, whereas one that is present without nodes shows up as
        // "s:0".
        if (sector != nullptr) {
            text << (text.tellp() > 0 ? " " : "") << s << ":" << sector->getNumNodes();
        }
    }
    return text.str();
}

VESK::Common::SharedPtr<VESK::Common::IO::Stream> fileStream(std::string const& path, bool writable) {
    using VESK::Common::IO::FileStream;
    return VESK::Common::SharedPtr<VESK::Common::IO::Stream>(new (VESK::Map::Interface::getGlobalAllocator()) FileStream(
        path.c_str(), writable ? FileStream::FACCESS_READWRITE : FileStream::FACCESS_READ,
        writable ? FileStream::FMODE_OPENORCREATE : FileStream::FMODE_OPEN));
}

VESK::Common::SharedPtr<VESK::Common::IO::Stream> memoryStream(Bytes const& bytes) {
    VESK::Common::Memory::MemoryStream* stream =
        new (VESK::Map::Interface::getGlobalAllocator()) VESK::Common::Memory::MemoryStream("cache", 4096);
    // Filled through the raw pointer first; the shared pointer takes the stream over on return.
    setBytes(*stream, bytes);
    return VESK::Common::SharedPtr<VESK::Common::IO::Stream>(stream);
}

// Binary mode keeps line ends untouched. A file that cannot be opened reads as empty, so it looks
// the same as an existing file of no bytes.
Bytes fileBytes(std::string const& path) {
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

Bytes settingsEntry(uint32_t cacheVersion, uint32_t containerVersion) {
    using VESK::Common::Serialize::BinarySerializeStorage;
    VESK::Common::Memory::MemoryStream stream("sectorcache", 256);
    BinarySerializeStorage storage(BinarySerializeStorage::SMODE_OUTPUT, VESK::Common::Platform::Endian::ENDIAN_BIG);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has to
    // return bytes.
    EXPECT_TRUE(storage.open(&stream));
    storage.write("sectorcacheversion", cacheVersion);
    storage.write("containerversion", containerVersion);
    storage.close();
    return bytesOf(stream);
}

Bytes dictionaryOf(std::vector<std::pair<std::string, Bytes>> const& entries) {
    VESK::Common::Memory::MemoryStream stream("cache", 4096);
    VESK::Common::IO::PackedStreamDictionary dictionary;
    EXPECT_TRUE(dictionary.open(&stream, true));
    for (auto const& entry : entries) {
        // Each entry gets a stream of its own that lives for one pass of the loop.
        VESK::Common::Memory::MemoryStream content(entry.first.c_str(), 256);
        content.write(entry.second.data(), entry.second.size());
        EXPECT_TRUE(dictionary.addStream(&content, entry.first.c_str()));
    }
    // Closed before the bytes are copied, so that they show the finished dictionary.
    dictionary.close();
    return bytesOf(stream);
}

}  // namespace VeskTest

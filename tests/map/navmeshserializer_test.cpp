/*
 * Pins down the saved form of a navigation mesh and how reading reacts to input it cannot use. A
 * small hand-built mesh is written to memory or to a temporary directory and read back, and
 * expectSameMesh compares the two field by field. Other tests use MeshFileReader to find single
 * stored items, either to check the layout or to overwrite them in a copy of a good file. Unusable
 * input has to give a null mesh with a log entry or lines on standard error, whereas a save that
 * the file system refuses throws an IOException.
 */
#include "map/support/handbuiltmesh.h"
#include "map/support/meshfilereader.h"
#include "map/support/meshfiles.h"
#include "support/caughtexception.h"
#include "support/logcapture.h"
#include "support/tempdirectory.h"
#include "support/teststreams.h"
#include "support/testsupport.h"

#include <vesk/common/io/ioexception.h>
#include <vesk/common/io/packedstreamdictionary.h>
#include <vesk/common/memory/memorystream.h>
#include <vesk/common/serialize/binaryserializestorage.h>
#include <vesk/map/interface.h>
#include <vesk/map/navmesh/highlevelgraph.h>
#include <vesk/map/navmesh/md5tohexstring.h>
#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/map/navmesh/navmeshsector.h>
#include <vesk/map/navmeshserializer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>

namespace {

using namespace VESK::Common;
using Math::Vec2;
using Math::Vec3;
using Platform::Endian;
using VESK::Map::GlobalNodeID;
using VESK::Map::NavMeshContainer;
using VESK::Map::NavMeshSector;
using VESK::Map::NavMeshSerializer;
using VeskTest::Bytes;
using VeskTest::LogCapture;
using VeskTest::MeshFileReader;
using VeskTest::MeshPtr;
using VeskTest::meshFile;
using VeskTest::readMesh;
using VeskTest::SmallMesh;
using VeskTest::StoredItem;

// The name a sector is stored under, such as "sector_0_" followed by the hex digits of its unique
// id. As the id is part of the name, two versions of one sector can lie in the same file.
std::string resourceName(uint32_t sectorID, Crypto::MD5Sum const& id) {
    return "sector_" + std::to_string(sectorID) + "_" + VESK::Map::md5ToHexString(id).getCString();
}

// Lists the component labels sector by sector and node by node. Sectors that are not loaded add
// nothing, so two lists can be compared only if the same sectors are loaded.
std::vector<uint32_t> components(NavMeshContainer const& mesh) {
    std::vector<uint32_t> ids;
    for (uint32_t s = 0; s < mesh.getNumSectors(); ++s) {
        NavMeshSector const* sector = mesh.getSector(s);
        // The null test comes first in the condition, so an unloaded sector is skipped before its
        // node count is asked for.
        for (uint32_t n = 0; sector != nullptr && n < sector->getNumNodes(); ++n) {
            ids.push_back(mesh.getConnectedComponentID(GlobalNodeID(s, n)));
        }
    }
    return ids;
}

// Counts are checked with ASSERT, which leaves this function before a loop could index past the
// shorter side; plain values use EXPECT, so that one run shows every difference. Leaving the
// function does not end the calling test. Floats are compared exactly, since saving must not round
// them.
void expectSameMesh(NavMeshContainer const& expected, NavMeshContainer const& actual) {
    ASSERT_EQ(expected.getNumHeightClasses(), actual.getNumHeightClasses());
    for (uint32_t i = 0; i < expected.getNumHeightClasses(); ++i) {
        EXPECT_EQ(expected.getHeightClassHeight(i), actual.getHeightClassHeight(i));
    }
    EXPECT_EQ(expected.getUpDirection(), actual.getUpDirection());
    EXPECT_EQ(expected.getXAxis(), actual.getXAxis());
    EXPECT_EQ(expected.getYAxis(), actual.getYAxis());
    EXPECT_EQ(expected.getCubeSize(), actual.getCubeSize());
    ASSERT_EQ(expected.getCharacters().size(), actual.getCharacters().size());
    for (size_t i = 0; i < expected.getCharacters().size(); ++i) {
        auto const& e = expected.getCharacters()[i];
        auto const& a = actual.getCharacters()[i];
        // One check for the whole character, so a failure reports its index and not the field.
        EXPECT_TRUE(e.mName == a.mName && e.mUserID == a.mUserID && e.mPhysicalHeight == a.mPhysicalHeight &&
                    e.mJumpHeight == a.mJumpHeight && e.mFallHeight == a.mFallHeight &&
                    e.mMaxHeightClassID == a.mMaxHeightClassID)
            << i;
    }
    ASSERT_EQ(expected.getSurfaceTypes().size(), actual.getSurfaceTypes().size());
    for (size_t i = 0; i < expected.getSurfaceTypes().size(); ++i) {
        EXPECT_TRUE(expected.getSurfaceTypes()[i].mName == actual.getSurfaceTypes()[i].mName);
        EXPECT_EQ(expected.getSurfaceTypes()[i].mID, actual.getSurfaceTypes()[i].mID);
    }
    ASSERT_EQ(expected.getNumSectors(), actual.getNumSectors());
    EXPECT_EQ(expected.getFullBoundingBox().mMax, actual.getFullBoundingBox().mMax);
    for (uint32_t s = 0; s < expected.getNumSectors(); ++s) {
        NavMeshSector const* e = expected.getSector(s);
        NavMeshSector const* a = actual.getSector(s);
        // A sector has to be loaded in both meshes or in neither; after this, testing one pointer
        // is enough for both.
        ASSERT_EQ(e == nullptr, a == nullptr) << s;
        if (e == nullptr) {
            continue;
        }
        EXPECT_EQ(e->getUniqueID(), a->getUniqueID());
        EXPECT_EQ(e->getInputChecksum(), a->getInputChecksum());
        EXPECT_EQ(e->getBoundingBox().mMin, a->getBoundingBox().mMin);
        EXPECT_EQ(e->getBoundingBox().mMax, a->getBoundingBox().mMax);
        EXPECT_EQ(e->getGridInfo().mMinX, a->getGridInfo().mMinX);
        EXPECT_EQ(e->getGridInfo().mEdgeLength, a->getGridInfo().mEdgeLength);
        ASSERT_EQ(e->getNumVertices(), a->getNumVertices());
        for (uint32_t v = 0; v < e->getNumVertices(); ++v) {
            EXPECT_EQ(e->getVertex(v), a->getVertex(v));
        }
        ASSERT_EQ(e->getNumNodes(), a->getNumNodes());
        for (uint32_t n = 0; n < e->getNumNodes(); ++n) {
            auto const& en = e->getNode(n);
            auto const& an = a->getNode(n);
            EXPECT_TRUE(en.mHeightClass == an.mHeightClass && en.mSurfaceTypeID == an.mSurfaceTypeID &&
                        en.mFlags == an.mFlags);
            ASSERT_EQ(en.mNumEdges, an.mNumEdges);
            for (uint32_t k = 0; k < en.mNumEdges; ++k) {
                EXPECT_EQ(en.mEdges[k].mVertexID, an.mEdges[k].mVertexID);
                // This includes edges that cross a sector border. The file stores those without a
                // neighbour, so they match only if the reader has joined the sectors again from
                // their connection records.
                EXPECT_EQ(en.mEdges[k].mNeighbour, an.mEdges[k].mNeighbour) << s << "/" << n << "/" << k;
            }
        }
        ASSERT_EQ(e->getNumSectorConnections(), a->getNumSectorConnections());
        for (uint32_t c = 0; c < e->getNumSectorConnections(); ++c) {
            auto const* ec = e->getSectorConnection(c);
            auto const* ac = a->getSectorConnection(c);
            EXPECT_EQ(ec->mSectorA, ac->mSectorA);
            EXPECT_EQ(ec->mSectorB, ac->mSectorB);
            EXPECT_EQ(ec->mActive, ac->mActive);
            ASSERT_EQ(ec->mEdges.size(), ac->mEdges.size());
            for (size_t l = 0; l < ec->mEdges.size(); ++l) {
                EXPECT_EQ(ec->mEdges[l].mNodeID, ac->mEdges[l].mNodeID);
                EXPECT_EQ(ec->mEdges[l].mEdgeID, ac->mEdges[l].mEdgeID);
                EXPECT_EQ(ec->mEdges[l].mNeighbour, ac->mEdges[l].mNeighbour);
            }
        }
        // Asked of the mesh that was read, not of the expected one: reading has to leave each
        // loaded sector ready for node searches.
        EXPECT_TRUE(a->isNodeSearchInitialized());
    }
    // The labels belong to the high-level graph, which is why the calling tests initialise it on
    // the built mesh before comparing.
    EXPECT_EQ(components(expected), components(actual));
}

TEST(NavMeshSerializer, WrittenMeshReadsBackInEitherByteOrder) {
    SmallMesh small;
    small.container->getHighLevelGraph()->init();
    // The reader is not told the byte order, so it has to find it out from the file.
    for (Endian::Endiness order : {Endian::ENDIAN_LITTLE, Endian::ENDIAN_BIG}) {
        for (int buffer : {0, 100}) {
            MeshPtr read = readMesh(meshFile(*small.container, order, buffer));
            ASSERT_TRUE(read) << order;
            expectSameMesh(*small.container, *read);
            // Sector 0 has three nodes and sector 1 has two. The third node is the island with a
            // label of its own; the shared 1 on both sides shows that the border connection is
            // active.
            EXPECT_EQ((std::vector<uint32_t>{1, 1, 2, 1, 1}), components(*read));
            ASSERT_EQ(1u, read->getViews().size());
            EXPECT_STREQ("default", read->getViews()[0].mName.getCString());
        }
    }
}

// Fixes names, type tags and order of the stored items, so a change to the writer that alters the
// file shows up here.
TEST(NavMeshSerializer, FileLayout) {
    SmallMesh small;
    NavMeshContainer const& mesh = *small.container;
    MeshFileReader file(meshFile(mesh));
    std::string sector0 = resourceName(0, mesh.getSector(0)->getUniqueID());
    std::string sector1 = resourceName(1, mesh.getSector(1)->getUniqueID());
    EXPECT_EQ((std::vector<std::string>{"navmesh", sector0, sector1}), file.names());

    // The settings object: every item with its name and type, in order.
    std::vector<std::pair<std::string, uint8_t>> expected = {{"navmesh", 14}, {"heightmapcount", 6}, {"height", 10},
                                                             {"height", 10}};
    for (char const* name : {"updirection_x", "updirection_y", "updirection_z", "xaxis_x", "xaxis_y", "xaxis_z",
                             "yaxis_x", "yaxis_y", "yaxis_z", "cubesize"}) {
        expected.emplace_back(name, 10);
    }
    expected.emplace_back("numcharacters", 6);
    for (int i = 0; i < 2; ++i) {
        for (auto item : std::vector<std::pair<std::string, uint8_t>>{
                 {"name", 12}, {"userid", 9}, {"physicalheight", 10}, {"jumpheight", 10}, {"fallheight", 10},
                 {"maxheightclassid", 6}}) {
            expected.push_back(item);
        }
    }
    expected.emplace_back("numsurfacetypes", 6);
    for (int i = 0; i < 2; ++i) {
        expected.emplace_back("name", 12);
        expected.emplace_back("id", 4);
    }
    // The sector layout is an object nested inside the settings object, and the single view
    // follows after it is closed.
    for (auto item : std::vector<std::pair<std::string, uint8_t>>{{"NavMeshSectorLayout", 14}, {"min_x", 10},
                                                                  {"min_y", 10}, {"dim_x", 6}, {"dim_y", 6},
                                                                  {"sector_size", 10}, {"", 15}, {"numviews", 6},
                                                                  {"name", 12}}) {
        expected.push_back(item);
    }
    // A view stores the 16 bytes of each sector's unique id as separate items, which makes 32 for
    // two sectors.
    for (int s = 0; s < 2; ++s) {
        for (int i = 0; i < 16; ++i) {
            expected.emplace_back("sectorid_" + std::to_string(i), 2);
        }
    }
    expected.emplace_back("", 15);
    std::vector<StoredItem> items = file.taggedItems("navmesh");
    std::vector<std::pair<std::string, uint8_t>> actual;
    for (StoredItem const& item : items) {
        actual.emplace_back(item.name, item.tag);
    }
    // An assertion, because the fixed indices below mean something only if the whole list matches.
    ASSERT_EQ(expected, actual);
    // The opening item of an object carries its version; 29 is also the version the reader insists
    // on.
    EXPECT_EQ(29u, file.le(items[0].offset, 4));
    EXPECT_EQ(2u, file.le(items[1].offset, 4));
    EXPECT_EQ(1.0f, file.leFloat(items[2].offset));
    EXPECT_EQ(1.0f, file.leFloat(items[6].offset));  // updirection_z
    EXPECT_EQ(2u, file.le(items[35].offset, 4));     // dim_x
    // The view's second sector id: sector 1's unique id, byte 0 first.
    size_t viewIDs = items.size() - 1 - 32;
    // There are 74 items. Leaving out the closing one and the 32 id bytes gives 41 as the start of
    // the ids, so those of sector 1 begin at 57.
    for (uint32_t i = 0; i < 16; ++i) {
        EXPECT_EQ(mesh.getSector(1)->getUniqueID().mDigest[i], file.le(items[viewIDs + 16 + i].offset, 1));
    }

    // Sector 0 as bare values; B's edge into sector 1 is stored as no neighbour and kept in
    // the connection record.
    std::vector<StoredItem> values = file.sectorItems(sector0);
    NavMeshSector const& sector = *mesh.getSector(0);
    // The at() call throws on a wrong index, so a shorter record fails the test and is not read
    // past its end.
    auto value = [&](size_t index) { return file.le(values.at(index).offset, values.at(index).size); };
    EXPECT_EQ(26u, value(0));
    EXPECT_EQ(0u, value(1));
    EXPECT_EQ(10.0f, file.leFloat(values[4].offset));  // edgelen
    // The unique id fills values 12 to 27 and the input checksum 28 to 43, so checking the first
    // byte of one and the last of the other fixes both ranges. The vertex count follows at 44.
    EXPECT_EQ(sector.getUniqueID().mDigest[0], value(12));
    EXPECT_EQ(sector.getInputChecksum().mDigest[15], value(43));
    EXPECT_EQ(sector.getNumVertices(), value(44));
    // Three coordinates per vertex, starting at value 45, lie between the vertex count and the
    // node count.
    size_t at = 45 + 3 * sector.getNumVertices();
    EXPECT_EQ(3u, value(at));  // numnodes
    std::vector<uint64_t> nodeB;
    // A node takes four values and then two per edge, a vertex and a neighbour. Node A has four
    // edges and so 12 values, which puts the next node 13 after the node count.
    size_t b = at + 1 + (4 + 2 * 4);  // after node A
    for (size_t i = b; i < b + 4 + 8; ++i) {
        nodeB.push_back(value(i));
    }
    EXPECT_EQ((std::vector<uint64_t>{0, SmallMesh::MUD, 0, 4}), std::vector<uint64_t>(nodeB.begin(), nodeB.begin() + 4));
    // The neighbour of edge k is at 4 + 2 * k + 1, so edge 0 is at 5 and edge 2 at 9.
    EXPECT_EQ(uint64_t(SmallMesh::A.id()), nodeB[5]);            // edge 0 -> A
    EXPECT_EQ(uint64_t(GlobalNodeID::INVALID_NODEID), nodeB[9]);  // edge 2 -> C, not stored here
    // The record closes with seven values: one connection, from sector 0 to sector 1, with one
    // edge, which leaves node 1 by its polygon edge 2 and leads to C.
    size_t records = values.size() - 7;
    EXPECT_EQ((std::vector<uint64_t>{1, 0, 1, 1, 1, 2, uint64_t(SmallMesh::C.id())}),
              (std::vector<uint64_t>{value(records), value(records + 1), value(records + 2), value(records + 3),
                                     value(records + 4), value(records + 5), value(records + 6)}));
}

TEST(NavMeshSerializer, ReadsTheSameMeshFromAFileAndFromMemory) {
    SmallMesh small;
    small.container->getHighLevelGraph()->init();
    VeskTest::TempDirectory directory;
    std::string path = directory / "small.navmesh";
    NavMeshSerializer::writeNavMesh(path.c_str(), small.container, Endian::ENDIAN_LITTLE, 512);
    MeshPtr fromFile(NavMeshSerializer::readNavMesh(path.c_str(), "default", true, 512));
    ASSERT_TRUE(fromFile);
    expectSameMesh(*small.container, *fromFile);

    // The same bytes go through the overload that takes a pointer and a size. `bytes` is declared
    // before the mesh and therefore outlives it.
    std::string bytes = VeskTest::readTextFile(path);
    MeshPtr fromMemory(NavMeshSerializer::readNavMesh(static_cast<void const*>(bytes.data()), static_cast<uint32_t>(bytes.size()), "default", true));
    ASSERT_TRUE(fromMemory);
    expectSameMesh(*small.container, *fromMemory);

    struct Case {
        std::string name;
        std::string message;
    };
    Case const unreadable[] = {
        {directory / "missing.navmesh", "CallbackFileStream: File or path not found"},
        {directory.path(), "CallbackFileStream: Given path is a directory, not a file"},
    };
    for (Case const& c : unreadable) {
        SCOPED_TRACE(c.name);
        // A name that cannot be opened is reported on standard error, so that is captured here and
        // not the log.
        testing::internal::CaptureStderr();
        EXPECT_EQ(nullptr, NavMeshSerializer::readNavMesh(c.name.c_str(), "default", true, 0));
        EXPECT_EQ("Cannot handle file: '" + c.name + "'\nError msg: " + c.message + "\n",
                  testing::internal::GetCapturedStderr());
    }
}

TEST(NavMeshSerializer, AWriteTheFileRefusesFailsTheSaveAndLeavesTheOldFile) {
    SmallMesh small;
    small.container->getHighLevelGraph()->init();
    VeskTest::TempDirectory directory;
    std::string const path = directory / "small.navmesh";
    // Known content that the failed save must not touch.
    VeskTest::writeTextFile(path, "old mesh");
    // Past the size limit the system refuses writes (EFBIG), which the default callback
    // answers as another error.
    struct rlimit before;
    ASSERT_EQ(0, ::getrlimit(RLIMIT_FSIZE, &before));
    // Copying the old limits keeps the hard limit, and just the soft one is lowered. A process may
    // raise its soft limit again up to the hard one, so the test can undo this.
    struct rlimit limited = before;
    limited.rlim_cur = 100;
    // By default this signal ends the process when a write passes the limit. Ignored, it lets the
    // write return an error, which is the case to be tested.
    void (*const previous)(int) = ::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(0, ::setrlimit(RLIMIT_FSIZE, &limited));
    // The exception is caught and kept, so the limit and the signal handler are restored before an
    // assertion can leave the test.
    std::unique_ptr<IO::IOException> const failure = VeskTest::caughtException<IO::IOException>(
        [&] { NavMeshSerializer::writeNavMesh(path.c_str(), small.container, Endian::ENDIAN_LITTLE, 512); });
    ::setrlimit(RLIMIT_FSIZE, &before);
    ::signal(SIGXFSZ, previous);
    ASSERT_NE(nullptr, failure);
    EXPECT_STREQ("CallbackFileStream: A write to the file failed, its content is incomplete.",
                 failure->mMessage.getCString());
    // Every recorded assertion has to be this one; the loop does not demand a certain number of
    // them.
    for (std::string const& assertion : VeskTest::takeAssertions()) {
        EXPECT_EQ("\nError Message: Internal error: Unhandeled error condition during write.", assertion);
    }
    EXPECT_EQ("old mesh", VeskTest::readTextFile(path));
    // Exactly one entry may remain in the directory, so the failed save must not leave a partial
    // file beside the old one.
    EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(directory.path()),
                               std::filesystem::directory_iterator()));
}

// A dictionary file holding one storage object under `resource`, as other writers make them.
Bytes dictionaryWith(char const* resource, char const* className, uint32_t version) {
    Memory::MemoryStream object("object", 64);
    {
        // The inner scope ends the storage before its stream goes into the dictionary, as the
        // object has to be complete by then.
        Serialize::BinarySerializeStorage storage(Serialize::SerializeStorage::SMODE_OUTPUT, Endian::ENDIAN_LITTLE);
        storage.open(&object);
        // The object has a name and a version but no values, so a reader that accepted both would
        // find nothing behind them.
        storage.writeClassEnter(className, className, className, version);
        storage.writeClassExit();
    }
    Memory::MemoryStream file("file", 64);
    IO::PackedStreamDictionary dictionary;
    dictionary.open(&file, true);
    dictionary.addStream(&object, resource);
    // The file is complete only after closing, so its bytes are taken afterwards.
    dictionary.close();
    return VeskTest::bytesOf(file);
}

TEST(NavMeshSerializer, RefusesStreamsThatHoldNoMeshOfThisVersion) {
    struct Case {
        Bytes file;
        std::string record;
    };
    // The cases go from the outside inwards: no bytes, bytes that are no dictionary, a dictionary
    // without a mesh, and a mesh of the wrong version. Versions 28 and 30 lie on either side of
    // 29, so a newer file is refused just as an older one is.
    std::vector<Case> cases = {
        {Bytes(), "Supplied stream is not a valid navmesh container stream, stream is empty !"},
        {Bytes(40, 0x17), "Supplied stream is not a valid navmesh container stream"},
        {dictionaryWith("sectorcache", "sectorcache", 1),
         "Input stream does not contain a navmesh container, propably wrong stream (sector cache ?)"},
        {dictionaryWith("navmesh", "navmesh", 28), "Wrong navmesh fileversion, expected version '29' found version '28'"},
        {dictionaryWith("navmesh", "navmesh", 30), "Wrong navmesh fileversion, expected version '29' found version '30'"},
    };
    for (Case const& c : cases) {
        LogCapture log;
        EXPECT_FALSE(readMesh(c.file));
        bool found = false;
        // Other entries may be logged as well, so the expected one is searched for, and it must
        // have the error type.
        for (LogCapture::Entry const& entry : log.entries) {
            found = found || (entry.message == c.record && entry.type == Debug::LT_ERROR);
        }
        EXPECT_TRUE(found) << c.record;
    }
    SmallMesh small;
    LogCapture log;
    // Here the file itself is good and just the view name is wrong, so this must be the sole
    // message.
    EXPECT_FALSE(readMesh(meshFile(*small.container), "other"));
    EXPECT_EQ(std::vector<std::string>{"Unknown view: other"}, log.messages());
}

TEST(NavMeshSerializer, RefusesEveryTruncationOfAFile) {
    SmallMesh small;
    Bytes file = meshFile(*small.container);
    LogCapture quiet;
    // Covers every length from 0 up to one byte short of the full file, so a cut through any
    // header, table or value is tried.
    for (size_t length = 0; length < file.size(); ++length) {
        EXPECT_FALSE(readMesh(Bytes(file.begin(), file.begin() + static_cast<long>(length)))) << length;
        // The dictionary reports a short read of its header or table as an assertion too.
        for (std::string const& assertion : VeskTest::takeAssertions()) {
            EXPECT_NE(std::string::npos, assertion.find("Cannot read from stream, stream corrupted?")) << assertion;
        }
    }
    // The uncut file has to be accepted, which shows that the refusals above came from the cuts.
    EXPECT_TRUE(readMesh(file));
}

TEST(NavMeshSerializer, RefusesDamagedCountsIndicesAndIds) {
    SmallMesh small;
    Bytes original = meshFile(*small.container);
    MeshFileReader file(original);
    std::vector<StoredItem> settings = file.taggedItems("navmesh");
    std::string sector0 = resourceName(0, small.container->getSector(0)->getUniqueID());
    std::vector<StoredItem> values = file.sectorItems(sector0);

    // Returns the first item of that name, so it suits names that occur once in the settings and
    // not "name", which several objects share.
    auto settingsItem = [&](std::string const& name) {
        for (StoredItem const& item : settings) {
            if (item.name == name) return item;
        }
        // Throwing makes a renamed field fail the test, where a default item would damage some
        // other place unnoticed.
        throw std::runtime_error(name);
    };
    auto sectorItem = [&](std::string const& name, size_t occurrence) {
        for (StoredItem const& item : values) {
            // The occurrence counts from 0 and goes down only when the name matches. For
            // "neighbour_id" with 2, two matches are passed over and the third is returned, which
            // is edge 2 of the first node.
            if (item.name == name && occurrence-- == 0) return item;
        }
        throw std::runtime_error(name);
    };
    // One stored item and the number to put in its place, cut to the item's own size.
    struct Damage {
        StoredItem item;
        uint64_t value;
    };
    // NaN makes every ordered comparison false, so a test for sizes of zero or less would let it
    // pass; that is why it is tried besides 0.
    float const nan = std::numeric_limits<float>::quiet_NaN();
    uint32_t nanBits;
    // Copies the bit pattern; an assignment would convert the value instead.
    std::memcpy(&nanBits, &nan, 4);
    // Huge counts must be refused, as the file cannot hold that many items. Several other values
    // lie just past the valid range: with two height classes 2 is too high, with nodes 0 to 2 node
    // 3 does not exist, and with four edges neither does edge 4. Sector id 1 exists, but not for
    // this resource. A polygon needs more than two edges, a node's own edge may not name another
    // sector, and a connection may not lead back into sector 0.
    std::vector<Damage> damages = {
        {settingsItem("heightmapcount"), 0x40000000},
        {settingsItem("numcharacters"), 0xFFFFFFFF},
        {settingsItem("numsurfacetypes"), 0x10000000},
        {settingsItem("numviews"), 0x01000000},
        {settingsItem("dim_x"), 20000},
        {settingsItem("sector_size"), 0},
        {settingsItem("sector_size"), nanBits},
        {sectorItem("sectorid", 0), 1},
        {sectorItem("sectorid", 0), 7},
        {sectorItem("numvertices", 0), 0x20000000},
        {sectorItem("numnodes", 0), 0x00100000},
        {sectorItem("heightclass", 0), 2},
        {sectorItem("numpolygon", 0), 2},
        {sectorItem("numpolygon", 0), 0x7FFFFFFF},
        {sectorItem("vert_id", 3), 10},
        {sectorItem("neighbour_id", 2), GlobalNodeID(0, 3)},
        {sectorItem("neighbour_id", 2), GlobalNodeID(1, 0)},
        {sectorItem("numsectorconnects", 0), 0x00FFFFFF},
        {sectorItem("sectora", 0), 1},
        {sectorItem("sectorb", 0), 0},
        {sectorItem("sectorb", 0), 2},
        {sectorItem("numedges", 0), 0x00FFFFFF},
        {sectorItem("fromnode", 0), 3},
        {sectorItem("frompolyedge", 0), 4},
        {sectorItem("neighbour", 0), GlobalNodeID(0, 0)},
        // Names a node of sector 1 that does not exist: found when both sectors meet.
        {sectorItem("neighbour", 0), GlobalNodeID(1, 2)},
    };
    LogCapture quiet;
    for (Damage const& damage : damages) {
        // A fresh copy for each round, so exactly one item is wrong and the refusal can be put
        // down to it.
        Bytes damaged = original;
        VeskTest::putLE(damaged, damage.item.offset, damage.value, damage.item.size);
        EXPECT_FALSE(readMesh(damaged)) << damage.item.name << " = " << damage.value;
    }
    // The untouched file is still accepted, so the refusals are due to the damage.
    EXPECT_TRUE(readMesh(original));
}

TEST(NavMeshSerializer, AStorageWithoutLookupTableIsRefusedWithoutAThrowAndLabellingGoesOn) {
    SmallMesh small;
    Bytes original = meshFile(*small.container);
    MeshFileReader file(original);
    // Table position 0, as a writer that never closed the storage leaves it (offset 6 of the
    // storage header, 8 bytes); this used to throw SerializeException out of the readers and
    // left the high-level graph switched off.
    auto withoutTable = [&](std::string const& resource) {
        Bytes damaged = original;
        // Clears eight bytes in place, counted from where the resource starts in the file;
        // everything else keeps its position.
        VeskTest::putLE(damaged, file.resource(resource).first + 6, 0, 8);
        return damaged;
    };
    // Counts how often the message was logged, so the test can tell how many attempts met the
    // damaged storage.
    auto loggedNoTable = [](LogCapture const& log) {
        std::vector<std::string> messages = log.messages();
        return std::count(messages.begin(), messages.end(),
                          "Stream is corrupted, no lookup table stored in the stream");
    };
    {
        LogCapture log;
        EXPECT_FALSE(readMesh(withoutTable("navmesh")));
        EXPECT_EQ(1, loggedNoTable(log));
    }
    Bytes damagedSector = withoutTable(resourceName(1, small.container->getSector(1)->getUniqueID()));
    LogCapture log;
    // Loading all sectors meets the damage at once and refuses the file, while reading without
    // loading, as in the next step, does not parse the sector and succeeds.
    EXPECT_FALSE(readMesh(damagedSector, "default", true));
    MeshPtr mesh = readMesh(damagedSector, "default", false);
    ASSERT_TRUE(mesh);
    mesh->loadSector(1);
    // A radius of 20 reaches both sectors. The attempt at sector 1 fails again, but it must not
    // keep sector 0 from being loaded.
    mesh->loadSectors(Vec2<float>(10, 5), 20.0f, false);
    EXPECT_FALSE(mesh->isSectorLoaded(1));
    EXPECT_TRUE(mesh->isSectorLoaded(0));
    // Updates of the graph have to be on again even though a load failed; otherwise the nodes of
    // sector 0 would get no labels.
    EXPECT_TRUE(mesh->getHighLevelGraph()->isUpdateEnabled());
    EXPECT_NE(NavMeshContainer::UNLABELLED_COMPONENT, mesh->getConnectedComponentID(SmallMesh::A.id()));
    // One message each from the refused read, from loadSector and from loadSectors. The earlier
    // read of the damaged settings had a capture of its own and is not counted.
    EXPECT_EQ(3, loggedNoTable(log));
}

TEST(NavMeshSerializer, ANameThatCannotBeReadGivesNullAndTwoLinesOnStandardError) {
    VeskTest::TempDirectory directory;
    std::string fifo = directory / "fifo.navmesh";
    // Nothing writes to this pipe, and an ordinary open for reading would wait until somebody did.
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    // A directory used to throw UnAuthorizedAccessException; a FIFO blocked for ever.
    for (std::string const& name : {directory.path(), fifo}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(nullptr, NavMeshSerializer::readNavMesh(name.c_str(), "default", true, 0)) << name;
        std::string errors = testing::internal::GetCapturedStderr();
        // Position 0 means that the output starts with this text. The reason after it is left
        // open, because the two names fail in different ways.
        EXPECT_EQ(0u, errors.find("Cannot handle file: '" + name + "'\nError msg: ")) << errors;
        // Two line ends in total, so the reason itself has to fit on one line.
        EXPECT_EQ(2, std::count(errors.begin(), errors.end(), '\n')) << errors;
    }
}

TEST(NavMeshSerializer, WritingAViewWhoseSectorIsNeitherLoadedNorStoredFails) {
    SmallMesh small;
    // This mesh was built in memory and has no file behind it. Once unloaded, sector 1 is still
    // named by the view, but its data can be had neither from the container nor from a stored
    // copy.
    small.container->unloadSector(1);
    Memory::MemoryStream stream("file", 256);
    LogCapture log;
    // An incomplete view is reported by the return value and one log message, not by an exception.
    EXPECT_FALSE(small.container->writeToContainer(&stream, Endian::ENDIAN_LITTLE));
    EXPECT_EQ(std::vector<std::string>{"NavMesh container is missing a sector definition for sector 1 in view: default"},
              log.messages());
}

}  // namespace

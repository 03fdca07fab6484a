/*
 * Exercises a mesh container whose file holds several views, that is, several named selections of
 * sector versions. The fixture builds such a file in memory before each test, starting from a
 * small two-sector mesh and loading sectors from streams into newly added views. The tests open
 * those bytes afresh, so what one does to its container cannot reach another. They then switch
 * views or load and unload sectors, and judge the outcome by which sectors are loaded, their
 * unique ids, the calls recorded by ListenerLog and the exact log messages.
 */
#include "map/support/handbuiltmesh.h"
#include "map/support/meshfiles.h"
#include "support/logcapture.h"
#include "support/teststreams.h"
#include "support/testsupport.h"

#include <vesk/common/io/packedstreamdictionary.h>
#include <vesk/common/memory/memorystream.h>
#include <vesk/map/interface.h>
#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/map/navmesh/navmeshsector.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace VESK::Common;
using Math::Vec2;
using Platform::Endian;
using VESK::Map::NavMeshContainer;
using VESK::Map::NavMeshSector;
using VeskTest::Bytes;
using VeskTest::LogCapture;
using VeskTest::MeshPtr;
using VeskTest::meshFile;
using VeskTest::readMesh;
using VeskTest::SmallMesh;

typedef std::unique_ptr<Memory::MemoryStream> StreamPtr;

// The views' files are read without a buffer (the serializer's own tests read through one).
constexpr int UNBUFFERED = 0;

// Serialises one sector into the form that loadSector reads from a stream. The sector must be
// loaded, since the result of getSector is dereferenced directly. The caller owns the stream; a
// temporary passed on with .get() lives until the full expression ends, which is long enough for
// the load.
StreamPtr sectorStream(NavMeshContainer const& mesh, uint32_t sectorID) {
    StreamPtr stream(new (VESK::Map::Interface::getGlobalAllocator()) Memory::MemoryStream("sector", 256));
    mesh.getSector(sectorID)->writeToStream(stream.get(), Endian::ENDIAN_LITTLE);
    // Writing leaves the position behind the last byte, so without the rewind a reader would start
    // at the end.
    stream->seek(0, IO::Stream::SORIGIN_BEGIN);
    return stream;
}

/// Records listener calls as "<event>:<sector>".
struct ListenerLog {
    std::vector<std::string> calls;

    // The callbacks are static because the container takes plain functions; `log` is the pointer
    // that was registered with them.
    static void loaded(void* log, NavMeshContainer*, uint32_t id) { add(log, "loaded", id); }
    static void unloading(void* log, NavMeshContainer*, uint32_t id) { add(log, "unloading", id); }
    static void unloaded(void* log, NavMeshContainer*, uint32_t id) { add(log, "unloaded", id); }
    // `log` must point to a ListenerLog, as the cast cannot check it. The event "unloading" for
    // sector 1 is stored as "unloading:1".
    static void add(void* log, char const* event, uint32_t id) {
        static_cast<ListenerLog*>(log)->calls.push_back(std::string(event) + ":" + std::to_string(id));
    }

    // Registers the address of this object, so the events reach this very log and not a copy of
    // it.
    void listenTo(NavMeshContainer& mesh) {
        mesh.addSectorListener(NavMeshContainer::SECTOR_LOADED, &loaded, this);
        mesh.addSectorListener(NavMeshContainer::SECTOR_UNLOADING, &unloading, this);
        mesh.addSectorListener(NavMeshContainer::SECTOR_UNLOADED, &unloaded, this);
    }
    // Swapping with an empty vector clears the log, so the next expectation sees just the events
    // since this call.
    std::vector<std::string> take() {
        std::vector<std::string> taken;
        taken.swap(calls);
        return taken;
    }
};

// A file with three views over the small mesh: "default"; "west", which has sector 0 alone;
// "raised", which shares sector 0 and has another version of sector 1 (with one more node).
class MeshViews : public ::testing::Test {
protected:
    void SetUp() override {
        // Starts from the same mesh, so sector 0 stays identical while the extra node gives sector
        // 1 another unique id.
        VeskTest::HandMeshBuilder raisedBuilder = SmallMesh::builder();
        raisedBuilder.addNode(1, VeskTest::rectangle(15, 6, 20, 9, 0), 1, SmallMesh::GROUND);
        MeshPtr raised(raisedBuilder.build());
        // The ids are noted now because `raised` is destroyed at the end of SetUp; the tests
        // compare them to tell which version is loaded.
        raisedSector1 = raised->getSector(1)->getUniqueID();
        defaultSector1 = small.container->getSector(1)->getUniqueID();

        MeshPtr source = readMesh(meshFile(*small.container), "default", false, UNBUFFERED);
        ASSERT_TRUE(source);
        // A new view has no sector: switching to it unloads everything.
        ASSERT_TRUE(source->addView("west"));
        ASSERT_TRUE(source->switchView("west", false));
        // A load from a stream returns the sector's id, so the 0 here means sector 0 and is no
        // status code. The sector joins the current view, which is why adding and switching come
        // first.
        ASSERT_EQ(0u, source->loadSector(sectorStream(*small.container, 0).get()));
        ASSERT_TRUE(source->addView("raised"));
        ASSERT_TRUE(source->switchView("raised", false));
        // The copy loaded for "west" went with the switch, so sector 0 has to be loaded once more
        // for this view.
        EXPECT_FALSE(source->isSectorLoaded(0));
        ASSERT_EQ(0u, source->loadSector(sectorStream(*small.container, 0).get()));
        ASSERT_EQ(1u, source->loadSector(sectorStream(*raised, 1).get()));
        // The default view's version of sector 1 is not loaded at this point; its bytes come from
        // the file that `source` was read from.
        file = meshFile(*source);
    }

    SmallMesh small;
    Crypto::MD5Sum defaultSector1;
    Crypto::MD5Sum raisedSector1;
    Bytes file;
};

// The views refer to sectors five times (two, one and two), but to three distinct versions; with
// the settings that makes four streams.
TEST_F(MeshViews, SharedSectorVersionsAreStoredOnce) {
    Memory::MemoryStream stream("file", 256);
    VeskTest::setBytes(stream, file);
    IO::PackedStreamDictionary dictionary;
    ASSERT_TRUE(dictionary.open(&stream, false));
    Container::Vector<BasicString<char>> names(VESK::Map::Interface::getGlobalAllocator());
    dictionary.getStreamNames(names);
    EXPECT_EQ(4u, names.size());  // the settings, sector 0 and two versions of sector 1
    dictionary.close();
}

// One mesh goes from "default" through "raised", "west" and the unknown "north" back to "default".
// Each step relies on the state the one before it left.
TEST_F(MeshViews, SwitchingKeepsSharedVersionsAndReplacesOthers) {
    MeshPtr mesh = readMesh(file, "default", true, UNBUFFERED);
    ASSERT_TRUE(mesh);
    ListenerLog listeners;
    listeners.listenTo(*mesh);
    // Kept to compare addresses later: the same pointer after a switch shows that the shared
    // sector was not reloaded.
    NavMeshSector const* sector0 = mesh->getSector(0);

    // The same view: nothing is touched or listed.
    Container::Vector<uint32_t> toLoad(VESK::Map::Interface::getGlobalAllocator());
    // A marker value: it shows whether switchView clears the list, leaves it alone or appends to
    // it.
    toLoad.push_back(42);
    EXPECT_TRUE(mesh->switchView("default", toLoad, true));
    EXPECT_EQ(1u, toLoad.size());

    // Another version of sector 1 is unloaded and listed even without the load-all flag;
    // the shared sector 0 stays. The list is appended to.
    EXPECT_TRUE(mesh->switchView("raised", toLoad, false));
    EXPECT_EQ((std::vector<uint32_t>{42, 1}), std::vector<uint32_t>(toLoad.begin(), toLoad.end()));
    EXPECT_EQ(sector0, mesh->getSector(0));
    EXPECT_FALSE(mesh->isSectorLoaded(1));
    EXPECT_EQ((std::vector<std::string>{"unloading:1", "unloaded:1"}), listeners.take());
    // Node search still works in the sector that stayed loaded.
    EXPECT_EQ(SmallMesh::ISLAND.id(), mesh->searchNode(Math::Vec3<float>(2, 8, 0)));
    // Loading by id picks the version that the current view names, here the one from "raised".
    mesh->loadSector(1);
    EXPECT_EQ(raisedSector1, mesh->getSector(1)->getUniqueID());
    EXPECT_EQ((std::vector<std::string>{"loaded:1"}), listeners.take());
    // The new version joins sector 0 again.
    EXPECT_FALSE(mesh->isNotConnected(SmallMesh::A.id(), SmallMesh::D.id()));

    // A sector the view lacks is unloaded; an unknown view changes nothing.
    EXPECT_TRUE(mesh->switchView("west", true));
    EXPECT_FALSE(mesh->isSectorLoaded(1));
    // The sector is not merely unloaded: the view does not contain it, so it cannot be loaded by
    // id either.
    EXPECT_FALSE(mesh->isSectorAvailable(1));
    EXPECT_EQ((std::vector<std::string>{"unloading:1", "unloaded:1"}), listeners.take());
    LogCapture log;
    EXPECT_FALSE(mesh->switchView("north", true));
    EXPECT_EQ(std::vector<std::string>{"Unknown view: north"}, log.messages());
    EXPECT_EQ(mesh->findView("west"), mesh->getCurrentViewID());

    // Back with the load-all flag: the missing sector comes from the file.
    EXPECT_TRUE(mesh->switchView("default", true));
    EXPECT_EQ(defaultSector1, mesh->getSector(1)->getUniqueID());
    // Sector 0 belongs to both views and stays loaded, so a single event is expected.
    EXPECT_EQ((std::vector<std::string>{"loaded:1"}), listeners.take());
}

TEST_F(MeshViews, LoadSectorFromAStreamReplacesTheLoadedOneWithListenersInOrder) {
    MeshPtr mesh = readMesh(file, "default", true, UNBUFFERED);
    ListenerLog listeners;
    listeners.listenTo(*mesh);
    ListenerLog second;
    mesh->addSectorListener(NavMeshContainer::SECTOR_LOADED, &ListenerLog::loaded, &second);
    // The stream is filled from the loaded sector before loadSector runs, so the sector is
    // replaced by an equal one. The id read from the stream decides which slot is replaced.
    EXPECT_EQ(1u, mesh->loadSector(sectorStream(*mesh, 1).get()));
    EXPECT_EQ((std::vector<std::string>{"unloading:1", "unloaded:1", "loaded:1"}), listeners.take());
    EXPECT_EQ(std::vector<std::string>{"loaded:1"}, second.take());
    // Connections are active on both sides again.
    EXPECT_EQ(SmallMesh::C.id(), mesh->getSector(0)->getNode(SmallMesh::B.node).mEdges[2].mNeighbour);
    EXPECT_EQ(SmallMesh::B.id(), mesh->getSector(1)->getNode(SmallMesh::C.node).mEdges[0].mNeighbour);
    EXPECT_TRUE(mesh->removeSectorListener(NavMeshContainer::SECTOR_LOADED, &ListenerLog::loaded, &second));
    // The first log is still registered with the same function, so the false shows that the user
    // pointer is part of the match.
    EXPECT_FALSE(mesh->removeSectorListener(NavMeshContainer::SECTOR_LOADED, &ListenerLog::loaded, &second));

    LogCapture log;
    Memory::MemoryStream garbage("garbage", 64);
    VeskTest::setBytes(garbage, Bytes(64, 3));
    // The value for a failed load. The old sector stays and no listener is called, so the stream
    // must be checked before anything is unloaded.
    EXPECT_EQ(0xFFFFFFFFu, mesh->loadSector(&garbage));
    EXPECT_TRUE(mesh->isSectorLoaded(1));
    EXPECT_TRUE(listeners.take().empty());
}

TEST_F(MeshViews, LoadingByIdOnlyNotesSectorsLoadedOrOutsideTheView) {
    MeshPtr mesh = readMesh(file, "west", false, UNBUFFERED);
    ASSERT_TRUE(mesh);
    EXPECT_FALSE(mesh->isSectorLoaded(0));
    LogCapture log;
    // The suffix matters: a plain 0 would convert equally well to a stream pointer and to an id,
    // and the call would be ambiguous.
    mesh->loadSector(0u);
    mesh->loadSector(0u);
    mesh->loadSector(1);
    EXPECT_TRUE(mesh->isSectorLoaded(0));
    EXPECT_FALSE(mesh->isSectorLoaded(1));
    EXPECT_EQ((std::vector<std::string>{"The sector '0' is already loaded !",
                                        "The requested sector '1' is not part of the current navmesh view. Sector "
                                        "not loaded !"}),
              log.messages());
}

TEST_F(MeshViews, LoadSectorsAroundAPoint) {
    MeshPtr mesh = readMesh(file, "default", false, UNBUFFERED);
    Container::Vector<uint32_t> around(VESK::Map::Interface::getGlobalAllocator());
    // The 7 is gone afterwards: getSectorsToLoad replaces the list, whereas switchView appends to
    // it.
    around.push_back(7);
    mesh->getSectorsToLoad(around, Vec2<float>(2, 2), 1.0f);
    EXPECT_EQ(std::vector<uint32_t>{0}, std::vector<uint32_t>(around.begin(), around.end()));
    mesh->getSectorNeighbours(around, 0);
    EXPECT_EQ((std::vector<uint32_t>{0, 1}), std::vector<uint32_t>(around.begin(), around.end()));

    // Sectors are 10 wide, so x from 17 to 19 touches sector 1 alone, while x from 9 to 11 in the
    // next call touches both. With false as the last argument, sectors outside the circle stay as
    // they are.
    mesh->loadSectors(Vec2<float>(18, 2), 1.0f, false);
    EXPECT_FALSE(mesh->isSectorLoaded(0));
    EXPECT_TRUE(mesh->isSectorLoaded(1));
    mesh->loadSectors(Vec2<float>(10, 2), 1.0f, false);
    EXPECT_TRUE(mesh->isSectorLoaded(0) && mesh->isSectorLoaded(1));
    EXPECT_EQ(1u, mesh->getConnectedComponentID(SmallMesh::D.id()));
    // With true, sectors outside the circle are unloaded, and the nodes of sector 1 lose their
    // component label.
    mesh->loadSectors(Vec2<float>(2, 2), 1.0f, true);
    EXPECT_TRUE(mesh->isSectorLoaded(0));
    EXPECT_FALSE(mesh->isSectorLoaded(1));
    EXPECT_EQ(NavMeshContainer::UNLABELLED_COMPONENT, mesh->getConnectedComponentID(SmallMesh::D.id()));
}

// No sector is loaded and "west" names just one, yet the bytes must match, so writing has to copy
// the stored sectors of all views and not depend on the current one.
TEST_F(MeshViews, RewritingWithoutLoadingCopiesSectorResourcesUnchanged) {
    MeshPtr mesh = readMesh(file, "west", false, UNBUFFERED);
    EXPECT_EQ(file, meshFile(*mesh));
}

TEST_F(MeshViews, ADamagedSectorResourceLeavesItsSlotEmpty) {
    // The version of sector 1's object is damaged; the settings and sector 0 stay readable.
    MeshPtr mesh = readMesh(file, "default", false, UNBUFFERED);
    ASSERT_TRUE(mesh);
    Memory::MemoryStream stream("file", 256);
    VeskTest::setBytes(stream, file);
    IO::PackedStreamDictionary dictionary;
    ASSERT_TRUE(dictionary.open(&stream, false));
    std::unique_ptr<IO::Stream> resource(dictionary.getStream(mesh->getSectorResourceName(1)));
    ASSERT_TRUE(resource);
    uint64_t start = 0;
    // Where the resource lies in the file: found by its bytes.
    Bytes bytes = VeskTest::bytesOf(*resource);
    // The bound keeps the comparison inside the file. Without a match `start` stays 0, which the
    // assertion below catches.
    for (size_t at = 0; at + bytes.size() <= file.size(); ++at) {
        if (std::equal(bytes.begin(), bytes.end(), file.begin() + static_cast<long>(at))) {
            start = at;
        }
    }
    // This stream came from the dictionary, so it is released before the dictionary closes.
    resource.reset();
    dictionary.close();
    ASSERT_NE(0u, start);
    Bytes damaged = file;
    // One byte is overwritten in place, so the file's size and the positions stored in it stay
    // valid.
    damaged[start + 18 + 8] = 99;  // the sector object's version
    MeshPtr partial = readMesh(damaged, "default", false, UNBUFFERED);
    ASSERT_TRUE(partial);
    LogCapture log;
    // Reading without loading accepted the file because this sector had not been parsed yet; the
    // damage shows up here.
    partial->loadSector(1);
    EXPECT_FALSE(partial->isSectorLoaded(1));
    ASSERT_FALSE(log.entries.empty());
    EXPECT_EQ("Could not load the sector 1 from its stream, navmesh container stream is corrupted!",
              log.entries.back().message);
    EXPECT_EQ(static_cast<unsigned int>(Debug::LT_ERROR), log.entries.back().type);
    // Loading everything refuses the damaged file as a whole.
    EXPECT_FALSE(readMesh(damaged, "default", true, UNBUFFERED));
}

}  // namespace

#include "map/support/handbuiltmesh.h"
#include "support/testsupport.h"

#include <vesk/common/callback/memorycallback.h>
#include <vesk/common/interface.h>
#include <vesk/common/library.h>
#include <vesk/map/build/navmeshbuilder.h>
#include <vesk/map/interface.h>
#include <vesk/map/navmesh/highlevelgraph.h>
#include <vesk/map/path/midpointpathsearch.h>
#include <vesk/map/path/pathresult.h>
#include <vesk/map/path/pathsearchinstance.h>
#include <vesk/map/path/searchconfig.h>
#include <vesk/map/path/searchrequest.h>
#include <vesk/map/resourceinterface.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>

using namespace VESK;
using Common::Math::Vec3;
using Map::Path::SearchRequest;

namespace {

// A host memory callback that knows which of its blocks are out.
class CountingMemoryCallback : public Common::Callback::MemoryCallback {
public:
    void* allocate(unsigned int size) override {
        void* block = std::malloc(size == 0 ? 1 : size);
        live.insert(block);
        return block;
    }
    void free(void* block) override {
        if (block != nullptr) {
            live.erase(block);
            std::free(block);
        }
    }
    std::set<void*> live;
};

// The test main keeps veskcommon started and the environment veskmap; these tests stop both,
// start them again over a counting memory callback and restore them as they were.
class MapLibraryHold : public ::testing::Test {
protected:
    void SetUp() override {
        Map::Interface::closeLibrary();
        Common::Interface::closeLibrary();
        ASSERT_TRUE(Common::Library::getStringAlloc().isNull()) << "an object of another test holds the libraries";
        Common::Interface::initLibrary(callbackPointer);
        Map::Interface::initLibrary();
    }
    void TearDown() override {
        while (!Map::Interface::getGlobalAllocator().isNull()) {
            Map::Interface::closeLibrary();
        }
        while (!Common::Interface::getGlobalAllocator().isNull()) {
            Common::Interface::closeLibrary();
        }
        Common::Interface::initLibrary();
        Map::Interface::initLibrary();
    }

    CountingMemoryCallback* callback = new CountingMemoryCallback();
    Common::SharedPtr<Common::Callback::MemoryCallback> callbackPointer{callback};
};

}  // namespace

TEST_F(MapLibraryHold, ObjectsKeptPastTheLastClosesAreReleasedAfterThemAndTheLastEndsBothLibraries) {
    std::unique_ptr<Map::NavMeshContainer> mesh(VeskTest::SmallMesh::builder().build());
    mesh->getHighLevelGraph()->init();
    std::unique_ptr<Map::Path::PathSearch> search(new Map::Path::MidpointPathSearch(mesh.get()));
    std::unique_ptr<Map::Path::PathSearchInstance> instance(
        search->createInstance(Map::Interface::getGlobalAllocator()));
    std::unique_ptr<Map::Path::SearchConfig> config(new Map::Path::SearchConfig());
    std::unique_ptr<SearchRequest> request(new SearchRequest(Vec3<float>(1, 1, 0), Vec3<float>(14, 4.5f, 0),
                                                             config.get()));
    ASSERT_TRUE(instance->init(request.get()));
    while (instance->run(1000)) {
    }
    ASSERT_EQ(SearchRequest::SEARCH_PATH_FOUND, request->getSearchState());
    std::unique_ptr<Map::Build::NavMeshBuilder> builder(Map::Interface::createNavMeshBuilder());
    ASSERT_NE(nullptr, builder);

    Map::Interface::closeLibrary();
    Common::Interface::closeLibrary();
    // Closed for the host: nothing new is made ...
    EXPECT_TRUE(Common::Interface::getGlobalAllocator().isNull());
    EXPECT_TRUE(Map::Interface::getGlobalAllocator().isNull());
    EXPECT_EQ(nullptr, Map::Interface::createNavMeshBuilder());
    EXPECT_EQ("!hostAllocator().isNull()\nError Message: Make a call to VESK::Map::Interface::initLibrary(...) first !",
              VeskTest::takeSingleAssertion());
    // ... but what the kept objects need stays until the last of them goes.
    EXPECT_FALSE(request->getPathResult()->getPoints().empty());
    builder.reset();
    request.reset();
    config.reset();
    instance.reset();
    search.reset();
    EXPECT_NE(nullptr, Map::ResourceInterface::getInstance());
    EXPECT_FALSE(callback->live.empty());

    mesh.reset();
    EXPECT_EQ(nullptr, Map::ResourceInterface::getInstance());
    EXPECT_TRUE(Map::MapMemoryPool::getLowAllocThreadSafeAllocator().isNull());
    EXPECT_TRUE(Common::Library::getStringAlloc().isNull());
    EXPECT_TRUE(callback->live.empty());
    EXPECT_EQ(1, callback->getReferenceCount());  // only the test holds it again
}

TEST_F(MapLibraryHold, StartsWhileObjectsAreKeptCarryOnWithTheServicesTheyHold) {
    Common::Memory::Allocator* global = Common::Interface::getGlobalAllocator().get();
    Map::ResourceInterface* resources = Map::ResourceInterface::getInstance();
    std::unique_ptr<Map::NavMeshContainer> mesh(VeskTest::SmallMesh::builder().build());
    Map::Interface::closeLibrary();
    Common::Interface::closeLibrary();

    // Another start, without the host's callback: the kept mesh's memory must still go back
    // to that callback, so the start goes on with the allocators the mesh holds.
    Common::Interface::initLibrary();
    Map::Interface::initLibrary();
    EXPECT_EQ(global, Common::Interface::getGlobalAllocator().get());
    EXPECT_EQ(global, Map::Interface::getGlobalAllocator().get());
    EXPECT_EQ(resources, Map::ResourceInterface::getInstance());
    mesh.reset();  // the libraries are started: they stay
    EXPECT_EQ(resources, Map::ResourceInterface::getInstance());
    EXPECT_FALSE(callback->live.empty());

    Map::Interface::closeLibrary();
    Common::Interface::closeLibrary();
    EXPECT_EQ(nullptr, Map::ResourceInterface::getInstance());
    EXPECT_TRUE(callback->live.empty());
}

// veskmap: read a navigation mesh file and find a path over it.
//     use_map level.navmesh
#include <vesk/common/debug/logmanager.h>
#include <vesk/common/debug/logrecord.h>
#include <vesk/common/interface.h>
#include <vesk/map/interface.h>
#include <vesk/map/navmesh/globalnodeid.h>
#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/map/navmesh/navmeshsector.h>
#include <vesk/map/navmeshserializer.h>
#include <vesk/map/path/midpointpathsearch.h>
#include <vesk/map/path/pathresult.h>
#include <vesk/map/path/pathsearchinstance.h>
#include <vesk/map/path/searchrequest.h>

#include <cstdint>
#include <cstdio>
#include <memory>

using namespace VESK;

// The kit says why a call failed in log records, which reach the listeners a host registers:
// this one prints them.
class PrintRecords : public Common::Debug::LogListener {
public:
    void receiveLog(Common::Debug::LogRecord const& record) override {
        std::fprintf(stderr, "%s\n", record.message.getCString());
    }
};

// The first node of the mesh and the last one joined to it: a sector may hold no node, and a
// level may hold parts that nothing joins. False when the mesh holds no node.
bool findEnds(Map::NavMeshContainer const& mesh, Map::GlobalNodeID& start, Map::GlobalNodeID& goal) {
    for (uint32_t s = 0; s < mesh.getNumSectors(); ++s) {
        Map::NavMeshSector const* sector = mesh.getSector(s);  // null when the sector holds nothing
        for (uint32_t n = 0; sector != nullptr && n < sector->getNumNodes(); ++n) {
            Map::GlobalNodeID const node(s, n);
            if (!start.isValid()) {
                start = node;
            }
            if (!mesh.isNotConnected(start, node)) {
                goal = node;
            }
        }
    }
    return start.isValid();
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: use_map level.navmesh\n");
        return 2;
    }
    Common::Interface::initLibrary();
    PrintRecords errors;
    Common::Debug::LogManager::getInstance()->addLogListener(&errors, Common::Debug::LT_ERROR);
    Map::Interface::initLibrary();  // optionally with the host's FileIOCallback
    int result = 1;
    {
        // Every sector loaded; null when the file cannot be read (an Error record says why).
        std::unique_ptr<Map::NavMeshContainer> mesh(Map::NavMeshSerializer::readNavMesh(argv[1], "default", true, 65536));
        Map::GlobalNodeID start, goal;
        if (!mesh) {
            std::fprintf(stderr, "cannot read the mesh %s\n", argv[1]);
        } else if (!findEnds(*mesh, start, goal)) {
            std::fprintf(stderr, "the mesh %s holds no node\n", argv[1]);
        } else {
            Map::Path::SearchRequest request(mesh->getNodeMiddlePoint(start), mesh->getNodeMiddlePoint(goal));
            Map::Path::MidpointPathSearch search(mesh.get());
            std::unique_ptr<Map::Path::PathSearchInstance> instance(
                search.createInstance(Map::Interface::getGlobalAllocator()));
            if (instance && instance->init(&request)) {
                while (instance->run(1000)) {  // a host spreads the steps over its frames
                }
            }
            if (request.getSearchState() == Map::Path::SearchRequest::SEARCH_PATH_FOUND) {
                std::printf("path of %u points\n", unsigned(request.getPathResult()->getPoints().size()));
                result = 0;
            } else {
                std::fprintf(stderr, "no path found (reason %d)\n", int(request.getFailReason()));
            }
        }
    }  // the mesh and the search go before the libraries close
    Map::Interface::closeLibrary();
    Common::Debug::LogManager::getInstance()->removeLogListener(&errors);
    Common::Interface::closeLibrary();
    return result;
}

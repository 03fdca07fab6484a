// veskmap: read a navigation mesh file and find a path over it.
//     use_map level.navmesh
#include <vesk/common/interface.h>
#include <vesk/map/interface.h>
#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/map/navmesh/navmeshsector.h>
#include <vesk/map/navmeshserializer.h>
#include <vesk/map/path/midpointpathsearch.h>
#include <vesk/map/path/pathresult.h>
#include <vesk/map/path/pathsearchinstance.h>
#include <vesk/map/path/searchrequest.h>

#include <cstdio>
#include <memory>

using namespace VESK;

int main(int argc, char** argv) {
    if (argc != 2) {
        return 2;
    }
    Common::Interface::initLibrary();
    Map::Interface::initLibrary();  // optionally with the host's FileIOCallback
    int result = 1;
    {
        // Every sector loaded; null when the file cannot be read.
        std::unique_ptr<Map::NavMeshContainer> mesh(Map::NavMeshSerializer::readNavMesh(argv[1], "default", true, 65536));
        Map::NavMeshSector const* first = mesh ? mesh->getSector(0) : nullptr;
        Map::NavMeshSector const* last = mesh ? mesh->getSector(mesh->getNumSectors() - 1) : nullptr;
        if (first != nullptr && last != nullptr && first->getNumNodes() > 0 && last->getNumNodes() > 0) {
            // From the middle of the first sector's first node to that of the last one's last.
            Map::Path::SearchRequest request(first->getNodeMiddlePoint(0),
                                             last->getNodeMiddlePoint(last->getNumNodes() - 1));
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
            }
        }
    }  // the mesh and the search go before the libraries close
    Map::Interface::closeLibrary();
    Common::Interface::closeLibrary();
    return result;
}

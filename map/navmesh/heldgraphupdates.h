#ifndef VESK_MAP_NAVMESH_HELDGRAPHUPDATES_H
#define VESK_MAP_NAVMESH_HELDGRAPHUPDATES_H

#include <vesk/common/debug/logreporter.h>
#include <vesk/common/exceptions/exception.h>
#include <vesk/common/library.h>
#include <vesk/map/navmesh/highlevelgraph.h>
#include <vesk/map/navmesh/navmeshcontainer.h>

#include <new>

namespace VESK {
namespace Map {

/// Holds the high-level graph's updates off while a batch of sectors loads, so that the
/// components are labelled once at the end. On every way out of the batch, an early return
/// or an exception included, the updates are turned on again and the components labelled:
/// a graph left switched off would never label the sectors loaded afterwards.
class HeldGraphUpdates {
public:
    explicit HeldGraphUpdates(NavMeshContainer& container) : mGraph(container.getHighLevelGraph()) {
        mGraph->setUpdateEnabled(false);
    }

    /// Never throws: a labelling that runs out of memory leaves the nodes unlabelled (as
    /// NavMeshContainer::UNLABELLED_COMPONENT) and writes an Error record.
    ~HeldGraphUpdates() {
        mGraph->setUpdateEnabled(true);
        try {
            mGraph->updateComponents();
        } catch (Common::Exceptions::Exception* e) {
            VESK_LOG(Common::Library::getLogReporter(), Common::Debug::LT_ERROR,
                     "Cannot label the connected components: " << e->mMessage.getCString());
            delete e;
        } catch (std::bad_alloc const&) {
            VESK_LOG(Common::Library::getLogReporter(), Common::Debug::LT_ERROR,
                     "Cannot label the connected components: out of memory");
        }
    }

    HeldGraphUpdates(HeldGraphUpdates const&) = delete;
    HeldGraphUpdates& operator=(HeldGraphUpdates const&) = delete;

private:
    HighLevelGraph* mGraph;
};

}  // namespace Map
}  // namespace VESK

#endif

/*
 * Saves a grid layout as one class record of five values and rebuilds it from such a record.
 * createFromStorage opens the record, picks the class by its stored name and lets readFromStorage
 * take the values; writeToStorage is the counterpart of both.
 */
#include <vesk/common/memory/checkednew.h>
#include <vesk/common/serialize/serializestorage.h>
#include <vesk/map/navmesh/globalnodeid.h>
#include <vesk/map/navmesh/gridsectorlayout.h>

#include <cmath>
#include <cstring>

namespace VESK {
namespace Map {

namespace {

char const* const LAYOUT_OBJECT = "NavMeshSectorLayout";
// Compared with the stored class name on reading, so changing it makes createFromStorage return
// null for layouts already stored.
char const* const GRID_CLASS = "GridSectorLayout";
constexpr uint32_t GRID_VERSION = 1;

}  // namespace

void GridSectorLayout::writeToStorage(Common::Serialize::SerializeStorage* storage) const {
    storage->writeClassEnter(LAYOUT_OBJECT, LAYOUT_OBJECT, GRID_CLASS, GRID_VERSION);
    storage->write("min_x", mMinX);
    storage->write("min_y", mMinY);
    storage->write("dim_x", mDimX);
    storage->write("dim_y", mDimY);
    storage->write("sector_size", mSectorSize);
    storage->writeClassExit();
}

// Expects the class record to be entered already. The names read back are not checked, so the
// reads must keep the order of writeToStorage.
bool GridSectorLayout::readFromStorage(Common::Serialize::SerializeStorage* storage) {
    char const* name = nullptr;
    float minX = 0.0f;
    float minY = 0.0f;
    uint32_t dimX = 0;
    uint32_t dimY = 0;
    float sectorSize = 0.0f;
    storage->read(name, minX);
    storage->read(name, minY);
    storage->read(name, dimX);
    storage->read(name, dimY);
    storage->read(name, sectorSize);
    // The sector count sizes the container's sector table and every query divides by the
    // size: a grid no mesh can have is refused.
    if (!std::isfinite(minX) || !std::isfinite(minY) || !std::isfinite(sectorSize) || !(sectorSize > 0.0f) ||
        dimX > MAX_DIMENSION || dimY > MAX_DIMENSION ||
        static_cast<uint64_t>(dimX) * dimY > GlobalNodeID::MAX_SECTORS) {
        // Zero dimensions alone pass, but a default-constructed grid is refused for its sector
        // size of 0.
        return false;
    }
    // Members change only after every check, so a refused or throwing read leaves the layout as it
    // was.
    mMinX = minX;
    mMinY = minY;
    mDimX = dimX;
    mDimY = dimY;
    mSectorSize = sectorSize;
    return true;
}

// The caller owns the result, which is null for another class name or refused values.
NavMeshSectorLayout* GridSectorLayout::createFromStorage(Common::SharedPtr<Common::Memory::Allocator> const& allocator,
                                                         Common::Serialize::SerializeStorage* storage) {
    char const* name = nullptr;
    char const* typeName = nullptr;
    char const* className = nullptr;
    uint32_t version = 0;
    storage->readClassEnter(name, typeName, className, version);
    GridSectorLayout* layout = nullptr;
    if (className != nullptr && std::strcmp(className, GRID_CLASS) == 0) {
        layout = Common::Memory::checkedNew(new (allocator) GridSectorLayout());
        try {
            if (!layout->readFromStorage(storage)) {
                delete layout;
                // Cleared so that the handler around readClassExit cannot delete the layout a
                // second time.
                layout = nullptr;
            }
        } catch (...) {
            delete layout;
            throw;
        }
    }
    try {
        // Also runs for an unknown class or refused values, so the record entered above is closed
        // before null is returned.
        storage->readClassExit();
    } catch (...) {
        delete layout;
        throw;
    }
    return layout;
}

}  // namespace Map
}  // namespace VESK

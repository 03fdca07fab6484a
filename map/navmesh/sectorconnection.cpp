/*
 * Constructs a connection between two sectors, which starts inactive and with an edge list that
 * uses the given allocator.
 */
#include <vesk/map/navmesh/sectorconnection.h>

namespace VESK {
namespace Map {

SectorConnection::SectorConnection(Common::SharedPtr<Common::Memory::Allocator> const& allocator, uint32_t sectorA,
                                   uint32_t sectorB)
    : mEdges(allocator), mSectorA(sectorA), mSectorB(sectorB), mActive(false) {}

SectorConnection::~SectorConnection() = default;

}  // namespace Map
}  // namespace VESK

#ifndef VESK_VESKMOVE2_PATHMANAGER_PATHSEARCHTYPE_H
#define VESK_VESKMOVE2_PATHMANAGER_PATHSEARCHTYPE_H

#include <cstdint>

namespace VESK {
namespace VeskMove2 {

/// The path search strategy of an entity type or of the path manager's default. An entity
/// type's 0 stands for the path manager's default. 32 bits wide, so that any number a host
/// hands over is a value of the type (the path manager refuses the undefined ones).
enum PathSearchType : int32_t {
    PST_MIDPOINT = 1,     ///< Map::Path::MidpointPathSearch
    PST_POLYEDGE = 2,     ///< Map::Path::PolyEdgePathSearch
    PST_SUBDIVISION = 3,  ///< Map::Path::SubdivisionPathSearch, with a subdivision length
    NUM_PSTYPE = 4        ///< the bound: the number of types including the unused 0
};

}  // namespace VeskMove2
}  // namespace VESK

#endif

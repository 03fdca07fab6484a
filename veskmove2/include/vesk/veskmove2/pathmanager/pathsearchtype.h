#ifndef VESK_VESKMOVE2_PATHMANAGER_PATHSEARCHTYPE_H
#define VESK_VESKMOVE2_PATHMANAGER_PATHSEARCHTYPE_H

namespace VESK {
namespace VeskMove2 {

/// The path search strategy of an entity type or of the path manager's default. An entity
/// type's 0 stands for the path manager's default.
enum PathSearchType {
    PST_MIDPOINT = 1,     ///< Map::Path::MidpointPathSearch
    PST_POLYEDGE = 2,     ///< Map::Path::PolyEdgePathSearch
    PST_SUBDIVISION = 3,  ///< Map::Path::SubdivisionPathSearch, with a subdivision length
    NUM_PSTYPE = 4        ///< the bound: the number of types including the unused 0
};

}  // namespace VeskMove2
}  // namespace VESK

#endif

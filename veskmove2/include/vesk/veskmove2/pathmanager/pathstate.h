#ifndef VESK_VESKMOVE2_PATHMANAGER_PATHSTATE_H
#define VESK_VESKMOVE2_PATHMANAGER_PATHSTATE_H

#include <cstdint>

namespace VESK {
namespace VeskMove2 {

/// The state of a path record in the PathManager. A record keeps the lowest state of all the
/// answers it received, so the order of the numbers matters: failed below found below
/// pending. The path queries answer 0 for a path ID that is not in use.
enum PathState : int32_t {
    PATH_FAILED = 1,  ///< the search could not start, found no path or was aborted
    PATH_FOUND = 2,   ///< the segments hold the path
    PATH_PENDING = 3  ///< no answer yet
};

}  // namespace VeskMove2
}  // namespace VESK

#endif

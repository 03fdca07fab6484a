#include <vesk/veskmove2/slicetodirection.h>

namespace VESK {
namespace VeskMove2 {

SliceToDirection::~SliceToDirection() = default;

}  // namespace VeskMove2
}  // namespace VESK

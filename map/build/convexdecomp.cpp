#include <vesk/map/build/convexdecomp.h>

namespace VESK {
namespace Map {
namespace Build {

ConvexDecomp::~ConvexDecomp() = default;

}  // namespace Build
}  // namespace Map
}  // namespace VESK

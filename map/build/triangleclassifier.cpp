#include <vesk/map/build/triangleclassifier.h>

namespace VESK {
namespace Map {
namespace Build {

// Defined here so that the class has one typeinfo, in this library.
TriangleClassifier::~TriangleClassifier() = default;

}  // namespace Build
}  // namespace Map
}  // namespace VESK

#include <vesk/map/build/buildprogresshandler.h>

namespace VESK {
namespace Map {
namespace Build {

// Defined here so that the class has one typeinfo, in this library.
BuildProgressHandler::~BuildProgressHandler() = default;

}  // namespace Build
}  // namespace Map
}  // namespace VESK

/*
 * Keeps the callback given at construction in a shared pointer, and instantiates the singleton
 * template for GameInterface.
 */
#include <vesk/veskmove2/gameinterface.h>

namespace VESK {
namespace Common {
template class Singleton<VeskMove2::GameInterface>;
}

namespace VeskMove2 {

GameInterface::GameInterface(Common::SharedPtr<Callback> const& callback) : mCallback(callback) {}

GameInterface::~GameInterface() = default;

}  // namespace VeskMove2
}  // namespace VESK

#ifndef VESK_VESKMOVE2_GAMEINTERFACE_H
#define VESK_VESKMOVE2_GAMEINTERFACE_H

#include <vesk/common/memory/sharedptr.h>
#include <vesk/common/singleton.h>
#include <vesk/veskmove2/api.h>
#include <vesk/veskmove2/callback.h>

namespace VESK {
namespace VeskMove2 {

/// Holds the host's Callback from Interface::initLibrary to Interface::closeLibrary. The
/// movement core, the entity registry, every entity record and every behaviour keep its
/// address and reach the host through it. One instance, made from the common global
/// allocator; GameInterface::getInstance() is null while the library is stopped.
///
/// Used on the host's thread only.
class VESKMOVE2_API GameInterface : public Common::Singleton<GameInterface> {
public:
    /// Holds one reference to `callback` until it is destroyed.
    explicit GameInterface(Common::SharedPtr<Callback> const& callback);
    ~GameInterface() override;

    GameInterface(GameInterface const&) = delete;
    GameInterface& operator=(GameInterface const&) = delete;

    /// The host's callback given to the first Interface::initLibrary.
    Common::SharedPtr<Callback> const& getCallback() const { return mCallback; }

private:
    Common::SharedPtr<Callback> mCallback;
};

}  // namespace VeskMove2

namespace Common {
extern template class Singleton<VeskMove2::GameInterface>;
}

}  // namespace VESK

#endif

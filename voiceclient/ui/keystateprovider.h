#ifndef VESK_VOICECLIENT_UI_KEYSTATEPROVIDER_H
#define VESK_VOICECLIENT_UI_KEYSTATEPROVIDER_H

#include "api.h"

#include <memory>

namespace VESK {
namespace VoiceClient {

/// Key codes of the modifier keys (the other keys use their virtual-key codes: 'A' .. 'Z' and
/// '0' .. '9' are their ASCII codes).
constexpr int UI_KEY_SHIFT = 0x10;
constexpr int UI_KEY_CONTROL = 0x11;
constexpr int UI_KEY_ALT = 0x12;

/// Tells which keys are held down at the moment, for push-to-talk. No window system reports
/// keys here: a host that has keys installs a provider (setKeyStateProvider()); this base class,
/// the default, reports no key down.
/// Threads: isKeyDown() may be called from any thread.
class TOLVARVOICE_API KeyStateProvider {
public:
    KeyStateProvider() = default;
    virtual ~KeyStateProvider();

    KeyStateProvider(KeyStateProvider const&) = delete;
    KeyStateProvider& operator=(KeyStateProvider const&) = delete;

    /// Whether the key of code `keyCode` is down: false in the default provider.
    virtual bool isKeyDown(int keyCode);
};

/// Installs `provider` for every later question; null installs the default.
TOLVARVOICE_API void setKeyStateProvider(std::shared_ptr<KeyStateProvider> provider);
/// The installed provider (the default until one is installed); never null.
TOLVARVOICE_API std::shared_ptr<KeyStateProvider> getKeyStateProvider();

}  // namespace VoiceClient
}  // namespace VESK

#endif

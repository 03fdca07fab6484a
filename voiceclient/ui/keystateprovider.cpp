/*
 * Keeps one process-wide key state provider, made on the first getKeyStateProvider() call if none
 * was set, whose default answers false for every key code.
 */
#include "ui/installed.h"
#include "ui/keystateprovider.h"


namespace VESK {
namespace VoiceClient {

namespace {

Installed<KeyStateProvider> gProvider;

}  // namespace

KeyStateProvider::~KeyStateProvider() = default;

bool KeyStateProvider::isKeyDown(int) {
    return false;
}

void setKeyStateProvider(std::shared_ptr<KeyStateProvider> provider) {
    gProvider.set(std::move(provider));
}

std::shared_ptr<KeyStateProvider> getKeyStateProvider() {
    return gProvider.get();
}

}  // namespace VoiceClient
}  // namespace VESK

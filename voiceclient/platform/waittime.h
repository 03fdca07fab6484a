#ifndef VESK_VOICECLIENT_PLATFORM_WAITTIME_H
#define VESK_VOICECLIENT_PLATFORM_WAITTIME_H

namespace VESK {
namespace VoiceClient {

/// A time-out in milliseconds that never runs out. Every other time-out of the voice client's
/// gates, events, lists and threads is a count of real milliseconds, whatever clock is installed
/// (see Clock): only periodic work follows the installed clock.
constexpr unsigned WAIT_FOREVER = 0xFFFFFFFFu;

}  // namespace VoiceClient
}  // namespace VESK

#endif

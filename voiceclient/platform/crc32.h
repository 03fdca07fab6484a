#ifndef VESK_VOICECLIENT_PLATFORM_CRC32_H
#define VESK_VOICECLIENT_PLATFORM_CRC32_H

#include "api.h"

#include <cstddef>
#include <cstdint>

namespace VESK {
namespace VoiceClient {

/// The check sum that conference peers compute over packets and that pipes use to tell stream
/// formats apart. It is a reflected, table-driven CRC-32 of polynomial 0xEDB88320 with start
/// value 0xFFFFFFFF and no final inversion, per byte
///
///     crc = (crc >> 8) ^ T[(crc ^ byte) & 0xFF]
///
/// where T is the usual table except T[0] = 0x000000AA. It is therefore not the common CRC-32
/// ("\xFF" gives 0x00FFFF55, "" gives 0xFFFFFFFF); peers check with exactly this function.
///
/// `data`: in, `length` bytes (null only with `length` 0). Thread-safe.
TOLVARVOICE_API uint32_t crc32(void const* data, std::size_t length);

}  // namespace VoiceClient
}  // namespace VESK

#endif

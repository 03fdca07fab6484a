#ifndef VESK_MAP_NAVMESH_STOREDCOUNTS_H
#define VESK_MAP_NAVMESH_STOREDCOUNTS_H

#include <vesk/common/io/stream.h>
#include <vesk/common/serialize/serializeexception.h>

#include <cstdint>
#include <sstream>

namespace VESK {
namespace Map {

/// Mesh files are outside input: before a count read from one sizes anything, the bytes
/// left in the stream must be able to hold `count` entries of at least `minBytesEach` bytes
/// (their smallest stored size, without item tags or names). Throws
/// Serialize::SerializeException naming `what` otherwise.
inline void checkStoredCount(Common::IO::Stream* stream, uint64_t count, uint64_t minBytesEach, char const* what) {
    uint64_t length = stream->getLength();
    uint64_t position = stream->getPosition();
    uint64_t left = length > position ? length - position : 0;
    if (count > left / minBytesEach) {
        std::ostringstream text;
        text << "Stored " << what << " count " << count << " exceeds the " << left << " bytes left";
        throw new Common::Serialize::SerializeException(text.str().c_str());
    }
}

/// Throws Serialize::SerializeException with `message` unless `condition` holds.
inline void checkStored(bool condition, char const* message) {
    if (!condition) {
        throw new Common::Serialize::SerializeException(message);
    }
}

}  // namespace Map
}  // namespace VESK

#endif

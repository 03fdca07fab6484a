/*
 * Serialises a player's state field by field at fixed offsets, independent of how the compiler
 * pads the struct.
 */
#include "conference/playerinforecord.h"
#include "conference/recordbytes.h"


namespace VESK {
namespace VoiceClient {

std::vector<uint8_t> PlayerInfoRecord::toBytes() const {
    using RecordBytes::putDouble;
    using RecordBytes::putInt;
    // The zero fill supplies the gaps that no put below covers, such as 320..323 and 364..399.
    std::vector<uint8_t> record(BYTES, 0);
    head.writeTo(record.data());
    putInt(record, 264, seat);
    putInt(record, 268, playerNr);
    putInt(record, 272, persId);
    putInt(record, 276, voiceMode);
    putInt(record, 280, p_status);
    // Eight bytes each from 284, an offset that is not a multiple of 8.
    putDouble(record, 284, posX);
    putDouble(record, 292, posY);
    putDouble(record, 300, posZ);
    putDouble(record, 308, heading);
    putInt(record, 316, dataExtra2);
    putInt(record, 324, dataExtra1);
    putInt(record, 328, recordMode);
    putInt(record, 332, recordAction);
    putInt(record, 336, reviewMode);
    putInt(record, 340, reviewAction);
    putInt(record, 352, tickCount);
    putInt(record, 360, fadePlayBack);
    // Ends at 404, exactly BYTES.
    putInt(record, 400, soundOf);
    return record;
}

}  // namespace VoiceClient
}  // namespace VESK

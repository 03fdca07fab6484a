/*
 * Turns item type codes into readable text and holds the storage base's constructor and
 * destructors.
 */
#include <vesk/common/serialize/serializestorage.h>

namespace VESK {
namespace Common {
namespace Serialize {

namespace {

// Indexed by distance from ITEM_BOOL, so the order must follow the item type constants: ITEM_BOOL
// + 2 gives "int08".
char const* const ITEM_TYPE_TEXTS[] = {"bool",   "uint08",  "int08",   "uint16",  "int16",
                                       "uint32", "int32",   "uint64",  "int64",   "float32",
                                       "float64", "BString", "WString", "Class enter", "Class exit"};

}  // namespace

BasicString<char> SerializeStorage::getItemTypeText(uint32_t itemType) {
    // Both bounds matter: a value below ITEM_BOOL would wrap around in the unsigned subtraction.
    if (itemType >= ITEM_BOOL && itemType <= ITEM_CLASS_EXIT) {
        return ITEM_TYPE_TEXTS[itemType - ITEM_BOOL];
    }
    return BasicString<char>("unknown (") + BasicString<char>(itemType) + ")";
}

SerializeStorage::Position::~Position() = default;

SerializeStorage::SerializeStorage(SerializeMode mode) : mMode(mode) {}
SerializeStorage::~SerializeStorage() = default;

}  // namespace Serialize
}  // namespace Common
}  // namespace VESK

// Reads arbitrary bytes as a binary serialize storage: opens it, walks it with readNextItem,
// then reads it again item by item with typed reads, the type chosen by the stored tag or by
// the input itself, so that mismatches and tag-less streams are covered too.

#include "fuzzsupport.h"

#include <vesk/common/serialize/binaryserializestorage.h>

using namespace VESK::Common;
using Serialize::BinarySerializeStorage;
using Serialize::SerializeStorage;

namespace {

void typedRead(SerializeStorage& storage, uint8_t type) {
    char const* name;
    char const* typeName;
    char const* className;
    switch (type) {
        case SerializeStorage::ITEM_BOOL: { bool v; storage.read(name, v); break; }
        case SerializeStorage::ITEM_UINT08: { uint8_t v; storage.read(name, v); break; }
        case SerializeStorage::ITEM_INT08: { char v; storage.read(name, v); break; }
        case SerializeStorage::ITEM_UINT16: { uint16_t v; storage.read(name, v); break; }
        case SerializeStorage::ITEM_INT16: { int16_t v; storage.read(name, v); break; }
        case SerializeStorage::ITEM_UINT32: { uint32_t v; storage.read(name, v); break; }
        case SerializeStorage::ITEM_INT32: { int32_t v; storage.read(name, v); break; }
        case SerializeStorage::ITEM_UINT64: { uint64_t v; storage.read(name, v); break; }
        case SerializeStorage::ITEM_INT64: { int64_t v; storage.read(name, v); break; }
        case SerializeStorage::ITEM_FLOAT32: { float v; storage.read(name, v); break; }
        case SerializeStorage::ITEM_FLOAT64: { double v; storage.read(name, v); break; }
        case SerializeStorage::ITEM_BSTRING: { BasicString<char> v; storage.read(name, v); break; }
        case SerializeStorage::ITEM_WSTRING: { BasicString<wchar_t> v; storage.read(name, v); break; }
        case SerializeStorage::ITEM_CLASS_ENTER: {
            uint32_t version;
            storage.readClassEnter(name, typeName, className, version);
            break;
        }
        default:
            storage.readClassExit();
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    VeskFuzz::startLibrary();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
    Memory::MemoryStream stream("fuzz", 64);
    VeskFuzz::fill(stream, data, size);
    BinarySerializeStorage storage(SerializeStorage::SMODE_INPUT, Platform::Endian::ENDIAN_LITTLE);
    bool opened = false;
    try {
        opened = storage.open(&stream);
    }
    VESK_FUZZ_CATCH
    if (!opened) {
        return 0;
    }

    bool streamIds = (storage.getFeatures() & BinarySerializeStorage::FEAT_STREAMIDS) != 0;
    SharedPtr<SerializeStorage::Position> start = storage.getPosition();
    if (streamIds) {
        try {
            char const* name;
            uint32_t type;
            while (storage.peekNextItemType() != 0) {
                storage.readNextItem(name, type);
            }
        }
        VESK_FUZZ_CATCH
    }

    // Typed reads; the script runs backwards over the input. Reads of a class exit without
    // tags consume nothing, so the number of steps is bounded as well.
    storage.setPosition(start);
    try {
        for (size_t step = 0; step < size; ++step) {
            uint8_t script = data[size - 1 - step];
            uint8_t type = streamIds && (script & 0x80) == 0 ? storage.peekNextItemType() : script % 16;
            if (type == 0) {
                break;
            }
            typedRead(storage, type);
        }
    }
    VESK_FUZZ_CATCH
    return 0;
}

// Reads arbitrary storage bytes as a value of one of the 42 built-in datatypes (the first
// input byte picks it, the rest is the storage stream): saved FSM state and FSM memory load
// their variables this way. A value read whole is written back, read again and written once
// more: both writes must give the same bytes.

#include "fuzzsupport.h"

#include <vesk/common/interface.h>
#include <vesk/common/reflection/datatype/datatypebase.h>
#include <vesk/common/reflection/reflectioninterface.h>
#include <vesk/common/serialize/binaryserializestorage.h>

#include <cstdlib>
#include <vector>

using namespace VESK::Common;
using Reflection::Datatype::DatatypeBase;
using Reflection::Datatype::DatatypeID;
using Reflection::Datatype::DatatypeManager;
using Reflection::ReflectionInterface;
using Serialize::BinarySerializeStorage;
using Serialize::SerializeStorage;

namespace {

unsigned int const BUILT_IN_DATATYPES = 42;

// Reads one value of `datatype` from `stream` into the constructed value at `value`; false
// when the storage refuses the stream or the value.
bool readValue(DatatypeBase& datatype, void* value, IO::Stream& stream) {
    BinarySerializeStorage storage(SerializeStorage::SMODE_INPUT, Platform::Endian::ENDIAN_LITTLE);
    try {
        if (storage.open(&stream)) {
            datatype.readValue(value, &storage);
            return true;
        }
    }
    VESK_FUZZ_CATCH
    return false;
}

// The stored bytes of the value at `value`; empty when the storage refuses it (a string
// beyond its limits).
std::vector<uint8_t> written(DatatypeBase& datatype, void const* value) {
    Memory::MemoryStream stream("out", 64);
    try {
        BinarySerializeStorage storage(SerializeStorage::SMODE_OUTPUT, Platform::Endian::ENDIAN_LITTLE);
        if (!storage.open(&stream)) {
            std::abort();  // a memory stream always takes a storage
        }
        datatype.writeValue(value, &storage);
        storage.close();
    } catch (Exceptions::Exception* kitException) {
        delete kitException;
        return std::vector<uint8_t>();
    }
    std::vector<uint8_t> bytes(stream.getLength());
    stream.seek(0, IO::Stream::SORIGIN_BEGIN);
    stream.read(bytes.data(), bytes.size());
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    VeskFuzz::startLibrary();
    ReflectionInterface::init(SharedPtr<DatatypeManager>(new (Interface::getGlobalAllocator()) DatatypeManager()));
    std::atexit([] { ReflectionInterface::close(); });  // runs before the library's close
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    DatatypeID id(data[0] % BUILT_IN_DATATYPES);
    DatatypeBase* datatype = ReflectionInterface::getDatatypeManager()->getDatatype(id);
    if (datatype == nullptr) {
        std::abort();  // the standard registration made all 42
    }
    Memory::MemoryStream stream("fuzz", 64);
    VeskFuzz::fill(stream, data + 1, size - 1);

    void* value = datatype->createDefaultValue();
    if (readValue(*datatype, value, stream)) {
        std::vector<uint8_t> first = written(*datatype, value);
        if (!first.empty()) {
            Memory::MemoryStream again("again", 64);
            VeskFuzz::fill(again, first.data(), first.size());
            void* copy = datatype->createDefaultValue();
            if (!readValue(*datatype, copy, again) || written(*datatype, copy) != first) {
                std::abort();  // a value the kit wrote must read back as itself
            }
            datatype->freeValue(copy);
        }
    }
    datatype->freeValue(value);
    return 0;
}

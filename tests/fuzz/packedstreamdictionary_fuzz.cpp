// Opens arbitrary bytes as a packed stream dictionary, reads every stored stream to its end,
// then appends a stream, closes, and checks that the result opens again with every name.

#include "fuzzsupport.h"

#include <vesk/common/io/packedstreamdictionary.h>

#include <memory>

using namespace VESK::Common;
using IO::PackedStreamDictionary;
using IO::Stream;

namespace {

char const* const ADDED_NAME = "\xff fuzz added";

// A broken promise of the dictionary: a finding, not a rejected input.
void require(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

uint64_t readToEnd(Stream* stream) {
    uint8_t buffer[1024];
    uint64_t total = 0;
    uint64_t got;
    while ((got = stream->read(buffer, sizeof(buffer))) > 0) {
        total += got;
    }
    return total;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    VeskFuzz::startLibrary();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
    if (size == 0) {
        return 0;  // an empty stream gets a new dictionary
    }
    Memory::MemoryStream file("fuzz", 64);
    VeskFuzz::fill(file, data, size);
    bool buffered = (data[size - 1] & 1) != 0;
    try {
        PackedStreamDictionary dictionary(false, buffered ? 64 : 0);
        if (!dictionary.open(&file, false)) {
            return 0;
        }
        Container::Vector<BasicString<char>> names(Library::getTempAlloc());
        dictionary.getStreamNames(names);
        for (BasicString<char> const& name : names) {
            std::unique_ptr<Stream> stream(dictionary.getStream(name));
            require(stream != nullptr);
            require(readToEnd(stream.get()) == stream->getLength());
        }
        bool added = false;
        if (!dictionary.containsStream(ADDED_NAME)) {
            Memory::MemoryStream source("added", 64);
            source.write("abc", 3);
            added = dictionary.addStream(&source, ADDED_NAME);
            require(added);
        }
        dictionary.close();

        file.seek(0, Stream::SORIGIN_BEGIN);
        require(dictionary.open(&file, false));
        for (BasicString<char> const& name : names) {
            require(dictionary.containsStream(name));
        }
        if (added) {
            std::unique_ptr<Stream> stream(dictionary.getStream(ADDED_NAME));
            uint8_t bytes[4] = {};
            require(stream->read(bytes, 4) == 3 && bytes[0] == 'a' && bytes[2] == 'c');
        }
    }
    VESK_FUZZ_CATCH
    return 0;
}

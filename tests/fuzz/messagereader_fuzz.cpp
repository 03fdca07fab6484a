// Reads arbitrary bytes as a peer's message. The first byte holds the number of reads (low
// nibble) and whether the values carry codes (bit 4); each of the next bytes picks one read:
// below 42 a typed read of that built-in type (tests/common/reflection/support/builtintypes.h
// order), below 84 the same type through read(void*, code), any other byte readStream. The
// rest is the message. Every value read whole is written back, read again and written once
// more: both writes must give the same bytes. Then the whole input goes through a
// dispatcher whose handlers, one per debugger message ID and for 0 to 15, read values of
// whatever type each code names until one fails.

#include "fuzzsupport.h"

#include "../common/reflection/support/builtintypes.h"

#include <vesk/common/interface.h>
#include <vesk/common/memory/memorystream.h>
#include <vesk/common/network/message/dispatcher.h>
#include <vesk/common/network/message/messagebuilder.h>
#include <vesk/common/network/message/messagehandler.h>
#include <vesk/common/network/message/messagereader.h>

#include <cstdlib>
#include <vector>

using namespace VESK::Common;
using namespace VESK::Common::Network::Message;
using Memory::MemoryStream;

namespace {

unsigned int const BUILT_IN_TYPES = 42;
uint32_t const FIRST_DEBUGGER_ID = 0x1000000;
uint32_t const LAST_DEBUGGER_ID = 0x100002B;

// Calls `f(TypeTag<T>())` for the built-in type of `index` (below 42).
template <class F>
void withType(unsigned int index, F&& f) {
    VeskTest::forEachBuiltInType([&](auto type, unsigned int id, char const*) {
        if (id == index) {
            f(type);
        }
    });
}

template <class T>
std::vector<uint8_t> written(T const& value, bool useTypes) {
    MemoryStream stream("written", 64);
    MessageBuilder(&stream, useTypes).write(value);
    std::vector<uint8_t> bytes(stream.getLength());
    stream.seek(0, IO::Stream::SORIGIN_BEGIN);
    stream.read(bytes.data(), bytes.size());
    return bytes;
}

// A value the reader accepted must write and read back as itself.
template <class T>
void checkRoundTrip(T const& value, bool useTypes) {
    std::vector<uint8_t> first = written(value, useTypes);
    MemoryStream again("again", 64);
    VeskFuzz::fill(again, first.data(), first.size());
    MessageReader reader(&again, useTypes);
    T copy = VeskTest::freshValue<T>();
    if (!reader.read(copy) || !reader.isFinished() || written(copy, useTypes) != first) {
        std::abort();
    }
}

// Reads values of the types their codes name until a read fails or the message ends.
class ReadEverything : public MessageHandler {
public:
    explicit ReadEverything(uint32_t id) : MessageHandler(id) {}
    bool handleMessage(MessageReader* reader, uint32_t) override {
        resetError();
        IO::Stream* stream = reader->getStream();
        bool ok = true;
        while (ok && !reader->isFinished()) {
            uint8_t code = 0;
            stream->read(&code, 1);
            stream->seek(-1, IO::Stream::SORIGIN_CURRENT);
            ok = false;
            VeskTest::forEachBuiltInType([&](auto type, unsigned int, char const*) {
                typedef typename decltype(type)::Type T;
                if (StreamType<T>::ID == code) {
                    T value = VeskTest::freshValue<T>();
                    ok = reader->read(value);
                }
            });
        }
        return ok;
    }
};

Dispatcher* gDispatcher = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    VeskFuzz::startLibrary();
    gDispatcher = new (Interface::getGlobalAllocator()) Dispatcher();
    for (uint32_t id = 0; id < 16; ++id) {
        gDispatcher->registerHandler(new (Interface::getGlobalAllocator()) ReadEverything(id));
    }
    for (uint32_t id = FIRST_DEBUGGER_ID; id <= LAST_DEBUGGER_ID; ++id) {
        gDispatcher->registerHandler(new (Interface::getGlobalAllocator()) ReadEverything(id));
    }
    std::atexit([] { delete gDispatcher; });  // runs before the library's close
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    size_t const reads = data[0] & 0x0F;
    bool const useTypes = (data[0] & 0x10) != 0;
    if (size < 1 + reads) {
        return 0;
    }
    uint8_t const* program = data + 1;
    std::vector<uint8_t> body(data + 1 + reads, data + size);  // exact size: overreads show
    try {
        MemoryStream stream("stream", 64);
        VeskFuzz::fill(stream, body.data(), body.size());
        MessageReader reader(&stream, useTypes);
        for (size_t i = 0; i < reads; ++i) {
            uint8_t const pick = program[i];
            if (pick < 2 * BUILT_IN_TYPES) {
                withType(pick % BUILT_IN_TYPES, [&](auto type) {
                    typedef typename decltype(type)::Type T;
                    T value = VeskTest::freshValue<T>();
                    bool const ok = pick < BUILT_IN_TYPES ? reader.read(value) : reader.read(&value, StreamType<T>::ID);
                    if (ok) {
                        checkRoundTrip(value, useTypes);
                    }
                });
            } else {
                MemoryStream copy("copy", 64);
                reader.readStream(&copy);
            }
        }

        MemoryStream message("message", 64);
        VeskFuzz::fill(message, data, size);
        gDispatcher->dispatch(&message, 1);
    }
    VESK_FUZZ_CATCH
    return 0;
}

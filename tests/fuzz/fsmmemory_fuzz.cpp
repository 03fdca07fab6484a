// Reads arbitrary bytes as a stored FSM memory (binary serialize storage) into an instance's
// copy of the guard fixture's "Guard" memory, and writes what it then holds.

#include "controlfuzz.h"
#include "fuzzsupport.h"

#include <vesk/common/memory/memorystream.h>
#include <vesk/common/serialize/binaryserializestorage.h>
#include <vesk/control/fsmmanager.h>

#include "fsm/fsm.h"

#include <cstdlib>

using namespace VESK::Common;
using namespace VESK::Control;
using ControlInterface = VESK::Control::Interface;

namespace {

// Set once at startup; each input looks the FSM up again by this ID.
FSMID gGuard;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    VeskFuzz::startLibrary();
    VeskFuzz::startControl();
    // Exit handlers run in reverse order of registration, so the control library closes before the
    // common library, whose close startLibrary registered earlier.
    std::atexit([] { ControlInterface::closeLibrary(); });
    gGuard = VeskFuzz::loadFixtureFSM(VESK_FUZZ_GUARD_SET, "Guard");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
    // Built anew for each input, so values read from one input don't carry over to the next. It
    // stands outside the try block because the write below needs it even after a caught exception.
    VeskFuzz::InstanceMemory memory(ControlInterface::getFSMManager()->getFSM(gGuard)->mMemory, gGuard);
    try {
        Memory::MemoryStream input("state", 4096);
        VeskFuzz::fill(input, data, size);
        Serialize::BinarySerializeStorage in(Serialize::SerializeStorage::SMODE_INPUT,
                                             Platform::Endian::ENDIAN_LITTLE);
        // If the storage refuses the input, the memory keeps its initial values and those are
        // written below.
        if (in.open(&input)) {
            memory.initFromStream(&in);
        }
    }
    VESK_FUZZ_CATCH
    Memory::MemoryStream output("written", 4096);
    // Reached after a caught exception too, so a memory that was only partly read must still be
    // writable.
    Serialize::BinarySerializeStorage out(Serialize::SerializeStorage::SMODE_OUTPUT, Platform::Endian::ENDIAN_LITTLE);
    if (out.open(&output)) {
        memory.writeToStream(&out);
        out.close();
    }
    return 0;
}

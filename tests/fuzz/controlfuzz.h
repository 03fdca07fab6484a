#ifndef VESK_TESTS_FUZZ_CONTROLFUZZ_H
#define VESK_TESTS_FUZZ_CONTROLFUZZ_H

// Shared by the control library's fuzz targets.

#include <vesk/common/interface.h>
#include <vesk/common/memory/memorystream.h>
#include <vesk/control/fsmmanager.h>
#include <vesk/control/interface.h>
#include <vesk/control/memory/fsmmemory.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace VeskFuzz {

/// Starts the control library without host callbacks, or with the random numbers of `math`
/// and the files of `files`.
inline void startControl(VESK::Common::SharedPtr<VESK::Common::Callback::MathCallback> const& math =
                             VESK::Common::SharedPtr<VESK::Common::Callback::MathCallback>(),
                         VESK::Common::SharedPtr<VESK::Common::Callback::FileIOCallback> const& files =
                             VESK::Common::SharedPtr<VESK::Common::Callback::FileIOCallback>()) {
    using VESK::Common::SharedPtr;
    VESK::Control::Interface::initLibrary(files, math,
                                          SharedPtr<VESK::Control::Callback::DebugCallback>(),
                                          SharedPtr<VESK::Common::Reflection::Datatype::DatatypeManager>());
}

/// Loads the FSM set file `path` (a fixture of the tests) through a memory stream and
/// answers its FSM `fsm`; ends the run when the fixture does not load.
inline VESK::Control::FSMID loadFixtureFSM(char const* path, char const* fsm) {
    FILE* file = std::fopen(path, "rb");
    std::vector<char> text;
    for (int c = file != nullptr ? std::fgetc(file) : EOF; c != EOF; c = std::fgetc(file)) {
        text.push_back(static_cast<char>(c));
    }
    if (file != nullptr) {
        std::fclose(file);
    }
    VESK::Common::Memory::MemoryStream stream("fixture.xml", 4096);
    stream.write(text.data(), text.size());
    stream.seek(0, VESK::Common::IO::Stream::SORIGIN_BEGIN);
    VESK::Control::FSMManager* manager = VESK::Control::Interface::getFSMManager();
    VESK::Control::FSMID const id = manager->getFSMID(manager->loadFSMSet(&stream), fsm);
    if (manager->getFSM(id) == nullptr) {
        std::abort();  // the fixture itself must load
    }
    return id;
}

/// An instance's copy of an FSM's memory.
class InstanceMemory : public VESK::Control::FSMMemory {
public:
    InstanceMemory(VESK::Control::FSMMemory const& fsmMemory, VESK::Control::FSMID owner)
        : FSMMemory(fsmMemory, VESK::Common::Interface::getGlobalAllocator()) {
        setFSMOwner(owner);
    }
};

}  // namespace VeskFuzz

#endif

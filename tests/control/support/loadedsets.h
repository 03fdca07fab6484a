#ifndef VESK_TESTS_CONTROL_SUPPORT_LOADEDSETS_H
#define VESK_TESTS_CONTROL_SUPPORT_LOADEDSETS_H

#include "support/memoryfileio.h"
#include "support/testsupport.h"

#include <vesk/common/memory/memorystream.h>
#include <vesk/control/fsmmanager.h>
#include <vesk/control/interface.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace VeskTest {

/// The text of the fixture file `name` under tests/data.
inline std::string dataText(std::string const& name) {
    std::ifstream file(dataPath(name), std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

/// A test with the control library started over files in memory (`files->files[name]`) and
/// closed after; `manager` is its FSM manager. The guard fixture (tests/data/control/
/// guard_ai.xml) is there as "guard_ai.xml".
struct LoadedSets : ::testing::Test {
    void SetUp() override {
        using VESK::Common::SharedPtr;
        files = new MemoryFileIO();
        files->files["guard_ai.xml"] = dataText("control/guard_ai.xml");
        VESK::Control::Interface::initLibrary(SharedPtr<VESK::Common::Callback::FileIOCallback>(files),
                                              SharedPtr<VESK::Common::Callback::MathCallback>(),
                                              SharedPtr<VESK::Control::Callback::DebugCallback>(),
                                              SharedPtr<VESK::Common::Reflection::Datatype::DatatypeManager>());
        manager = VESK::Control::Interface::getFSMManager();
        ASSERT_NE(nullptr, manager);
    }
    void TearDown() override { VESK::Control::Interface::closeLibrary(); }

    /// Loads `text` as a set through a memory stream called `name`.
    VESK::Control::FSMSetID loadText(std::string const& text, char const* name = "set.xml") {
        VESK::Common::Memory::MemoryStream stream(name, 4096);
        stream.write(text.data(), text.size());
        stream.seek(0, VESK::Common::IO::Stream::SORIGIN_BEGIN);
        return manager->loadFSMSet(&stream);
    }

    MemoryFileIO* files = nullptr;  ///< owned by the library
    VESK::Control::FSMManager* manager = nullptr;
};

}  // namespace VeskTest

#endif

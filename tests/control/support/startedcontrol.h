#ifndef VESK_TESTS_CONTROL_SUPPORT_STARTEDCONTROL_H
#define VESK_TESTS_CONTROL_SUPPORT_STARTEDCONTROL_H

#include <vesk/control/interface.h>

#include <gtest/gtest.h>

namespace VeskTest {

/// A test with the control library started without host callbacks (its datatypes
/// registered, its manager made) and closed after.
struct StartedControl : ::testing::Test {
    void SetUp() override {
        using VESK::Common::SharedPtr;
        VESK::Control::Interface::initLibrary(SharedPtr<VESK::Common::Callback::FileIOCallback>(),
                                              SharedPtr<VESK::Common::Callback::MathCallback>(),
                                              SharedPtr<VESK::Control::Callback::DebugCallback>(),
                                              SharedPtr<VESK::Common::Reflection::Datatype::DatatypeManager>());
    }
    void TearDown() override { VESK::Control::Interface::closeLibrary(); }
};

}  // namespace VeskTest

#endif

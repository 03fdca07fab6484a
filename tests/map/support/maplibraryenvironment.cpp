#include <vesk/map/interface.h>

#include <gtest/gtest.h>

namespace {

// The test main starts the common library; every map test also runs with the map library
// started (with the default file callback), as a host would run it.
class MapLibraryEnvironment : public ::testing::Environment {
public:
    void SetUp() override { VESK::Map::Interface::initLibrary(); }
    void TearDown() override { VESK::Map::Interface::closeLibrary(); }
};

::testing::Environment* const gMapLibrary = ::testing::AddGlobalTestEnvironment(new MapLibraryEnvironment());

}  // namespace

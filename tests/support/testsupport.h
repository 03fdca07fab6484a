#ifndef VESK_TESTS_SUPPORT_TESTSUPPORT_H
#define VESK_TESTS_SUPPORT_TESTSUPPORT_H

// Shared by every test executable: the main() installs a recording assert callback and
// starts the common library once for the whole run. A test that raises assertions takes
// them with takeAssertions(); any assertion left untaken fails the test that raised it.

#include <string>
#include <vector>

namespace VeskTest {

struct RecordedAssertion {
    std::string message;
    std::string file;
    unsigned int line;
};

/// The assertions raised since the last call, oldest first (thread-safe).
std::vector<RecordedAssertion> takeAssertionRecords();
/// Only the texts.
std::vector<std::string> takeAssertions();

/// The text of the single assertion raised since the last take ("" when none or several,
/// which also fails the test).
std::string takeSingleAssertion();

/// Path of a file under tests/data.
std::string dataPath(std::string const& name);

}  // namespace VeskTest

#endif

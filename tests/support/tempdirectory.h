/*
 * Gives a test its own directory for files, and small helpers that write and read whole files as
 * bytes.
 */
#ifndef VESK_TESTS_SUPPORT_TEMPDIRECTORY_H
#define VESK_TESTS_SUPPORT_TEMPDIRECTORY_H

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace VeskTest {

/// A fresh directory under the system's temporary directory, removed with everything in it
/// when the object goes.
class TempDirectory {
public:
    TempDirectory() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vesktest-XXXXXX").string();
        // mkdtemp puts the unique name over the six X in place, so it needs the string's own
        // writable buffer.
        if (::mkdtemp(&pattern[0]) == nullptr) {
            throw std::runtime_error("cannot make a temporary directory");
        }
        mPath = pattern;
    }
    ~TempDirectory() {
        std::error_code ignored;
        // Errors are dropped because a throw from a destructor would end the program.
        std::filesystem::remove_all(mPath, ignored);
    }
    // A copy would remove the directory while the other object still uses it.
    TempDirectory(TempDirectory const&) = delete;
    TempDirectory& operator=(TempDirectory const&) = delete;

    std::string const& path() const { return mPath; }
    /// The path of `name` inside the directory.
    std::string operator/(std::string const& name) const { return mPath + "/" + name; }

private:
    std::string mPath;
};

inline void writeTextFile(std::string const& path, std::string const& text) {
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string readTextFile(std::string const& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace VeskTest

#endif

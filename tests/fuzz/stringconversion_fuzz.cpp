// Reads arbitrary bytes as the text form of every built-in element type and container (the
// default values of FSM set files, the constants of formulas), and cuts them with
// splitString at the first byte: no text may crash, hang, overread or leak a value.

#include "fuzzsupport.h"

#include "../common/reflection/support/stringconversions.h"

#include <vesk/common/interface.h>
#include <vesk/common/library.h>
#include <vesk/common/reflection/datatype/stringconversionfunctions.h>

#include <cstdlib>

using namespace VESK::Common;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    VeskFuzz::startLibrary();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
    if (size > 4096) {
        return 0;  // longer texts only repeat what short ones reach
    }
    BasicString<char> text(reinterpret_cast<char const*>(data), static_cast<unsigned int>(size));
    SharedPtr<Memory::Allocator> const& allocator = Interface::getGlobalAllocator();
    for (VeskTest::StringConversion const& conversion : VeskTest::allStringConversions()) {
        void* value = conversion.convert(text, allocator);
        if (value == nullptr) {
            std::abort();  // the allocator always has memory here
        }
        conversion.release(value, allocator);
    }
    if (size > 0) {
        Container::Vector<BasicString<char>> tokens(Library::getTempAlloc());
        Reflection::Datatype::splitString(tokens, text.substr(1, text.getLength()), static_cast<char>(data[0]));
        for (BasicString<char> const& token : tokens) {
            if (token.isEmpty()) {
                std::abort();  // splitString never gives an empty token
            }
        }
    }
    return 0;
}

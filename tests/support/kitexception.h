#ifndef VESK_TESTS_SUPPORT_KITEXCEPTION_H
#define VESK_TESTS_SUPPORT_KITEXCEPTION_H

#include <vesk/common/exceptions/argumentexception.h>
#include <vesk/common/exceptions/exception.h>

#include <string>
#include <type_traits>

namespace VeskTest {

/// Runs `action` and answers the message of the kit exception it throws (which is then
/// deleted), prefixed by "<argument name>: " for the argument exceptions. When nothing or
/// something other than an `E` is thrown, the answer says so, so that EXPECT_EQ shows it.
template <class E, class Action>
std::string thrownMessage(Action&& action) {
    try {
        action();
    } catch (VESK::Common::Exceptions::Exception* e) {
        std::string text;
        E* typed = dynamic_cast<E*>(e);
        if (typed == nullptr) {
            text = std::string("unexpected ") + e->getExceptionName().getCString() + ": " + e->mMessage.getCString();
        } else {
            if constexpr (std::is_base_of<VESK::Common::Exceptions::ArgumentException, E>::value) {
                text = std::string(typed->mArgumentName.getCString()) + ": ";
            }
            text += e->mMessage.getCString();
        }
        delete e;
        return text;
    }
    return "nothing thrown";
}

}  // namespace VeskTest

#endif

#ifndef VESK_TESTS_SUPPORT_CAUGHTEXCEPTION_H
#define VESK_TESTS_SUPPORT_CAUGHTEXCEPTION_H

#include <vesk/common/exceptions/exception.h>

#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>

namespace VeskTest {

/// Runs `action` and hands over the kit exception it throws when it is exactly an `E`, so
/// that a test can read its fields. Fails the test (and answers null) when nothing or
/// something else is thrown.
template <class E, class Action>
std::unique_ptr<E> caughtException(Action&& action) {
    try {
        action();
    } catch (VESK::Common::Exceptions::Exception* e) {
        if (typeid(*e) != typeid(E)) {
            ADD_FAILURE() << "expected another exception, caught " << e->getExceptionName().getCString() << ": "
                          << e->mMessage.getCString();
            delete e;
            return nullptr;
        }
        return std::unique_ptr<E>(static_cast<E*>(e));
    }
    ADD_FAILURE() << "nothing thrown";
    return nullptr;
}

}  // namespace VeskTest

#endif

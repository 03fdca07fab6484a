#ifndef VESK_TESTS_SUPPORT_FORMULATESTNODES_H
#define VESK_TESTS_SUPPORT_FORMULATESTNODES_H

// A formula variable node and the accessor it reads from, for the tests of formulas:
//
//     VeskTest::TestVariableAccessor accessor;
//     accessor.set<int>(0, 41);
//     auto* x = VeskTest::TestVariableMathValue<int>::make(allocator, 0);   // reads variable 0
//     int value = 0;
//     x->getTypedValue(value, &accessor);                                 // 41; reads == {0}
//
// The accessor records every read in order (`reads`), so tests see which operands were
// evaluated and in which order. Values are copied byte for byte, so a Boolean variable can
// hold a byte other than 0 and 1 (`setByte`), as memory read from a damaged file could.

#include <vesk/common/container/vector.h>
#include <vesk/common/memory/allocator.h>
#include <vesk/common/memory/sharedptr.h>
#include <vesk/common/parser/formula/mathvaluetypeidholder.h>
#include <vesk/common/parser/formula/variableaccessor.h>
#include <vesk/common/parser/formula/variablemathvalue.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <type_traits>
#include <vector>

namespace VeskTest {

class TestVariableAccessor : public VESK::Common::Parser::Formula::VariableAccessor {
public:
    typedef VESK::Common::Reflection::Function::FunctionRegistrar FunctionRegistrar;

    explicit TestVariableAccessor(FunctionRegistrar* registrar = nullptr) : mRegistrar(registrar) {}

    FunctionRegistrar* getFunctionRegistrar() const override { return mRegistrar; }

    /// Variable `id` holds a copy of `value` from now on.
    template <class T>
    void set(unsigned int id, T const& value) {
        mValues[id] = std::make_shared<T>(value);
    }
    /// Boolean variable `id` holds the byte `byte`.
    void setByte(unsigned int id, unsigned char byte) {
        set<bool>(id, false);
        std::memcpy(mValues[id].get(), &byte, 1);
    }
    /// The storage of variable `id`, which must have been set with T.
    template <class T>
    T& at(unsigned int id) {
        return *static_cast<T*>(mValues.at(id).get());
    }

    std::vector<unsigned int> reads;  ///< the IDs read, in order

private:
    FunctionRegistrar* mRegistrar;
    std::map<unsigned int, std::shared_ptr<void>> mValues;
};

/// Reads variable `getVariableAccessID()` of a TestVariableAccessor; never constant.
template <class T>
class TestVariableMathValue : public VESK::Common::Parser::Formula::VariableMathValue<T> {
public:
    typedef VESK::Common::Parser::Formula::MathValue MathValue;
    typedef VESK::Common::Parser::Formula::VariableAccessor VariableAccessor;

    static TestVariableMathValue* make(VESK::Common::SharedPtr<VESK::Common::Memory::Allocator> const& allocator,
                                       unsigned int id) {
        return new (allocator) TestVariableMathValue(id);
    }

    explicit TestVariableMathValue(unsigned int id) : mID(id) {}

    void getTypedValue(T& result, VariableAccessor* accessor) override {
        if (accessor == nullptr) {
            ADD_FAILURE() << "variable " << mID << " evaluated without an accessor";
            return;
        }
        TestVariableAccessor* variables = static_cast<TestVariableAccessor*>(accessor);
        variables->reads.push_back(mID);
        if constexpr (std::is_trivially_copyable<T>::value) {
            std::memcpy(&result, &variables->at<T>(mID), sizeof(T));
        } else {
            result = variables->at<T>(mID);
        }
    }
    bool isReferenceValue() const override { return true; }
    void* getValueReference(VariableAccessor* accessor) override {
        return &static_cast<TestVariableAccessor*>(accessor)->at<T>(mID);
    }
    void getContainingVariables(VESK::Common::Container::Vector<unsigned int>& ids) const override {
        ids.push_back(mID);
    }
    void replaceVariableAccessID(unsigned int oldID, unsigned int newID) override {
        if (mID == oldID) {
            mID = newID;
        }
    }
    MathValue* clone() override { return make(this->getAllocatorOrTemp(), mID); }
    bool isEqual(MathValue* other) override {
        return this->isSameClass(other) && static_cast<TestVariableMathValue*>(other)->mID == mID;
    }
    unsigned int getTypeID() override {
        return VESK::Common::Parser::Formula::MathValueTypeIDHolder::getClassID(mClassID);
    }
    unsigned int getVariableAccessID() override { return mID; }

private:
    unsigned int mID;

    static std::atomic<unsigned int> mClassID;
};

template <class T>
std::atomic<unsigned int> TestVariableMathValue<T>::mClassID(
    VESK::Common::Parser::Formula::MathValueTypeIDHolder::NO_CLASS_ID);

}  // namespace VeskTest

#endif

#ifndef VESK_TESTS_COMMON_REFLECTION_SUPPORT_TESTDATATYPE_H
#define VESK_TESTS_COMMON_REFLECTION_SUPPORT_TESTDATATYPE_H

// A small datatype of value type T for tests that fill a DatatypeManager themselves:
//
//     SharedPtr<DatatypeManager> manager(new (allocator) DatatypeManager());
//     VeskTest::appendTestDatatype<int>(*manager, "Integer32");
//
// It supplies only the operations every datatype must have (values of T made, copied and
// ended; no functions, no storage), so the base class answers the rest.

#include <vesk/common/memory/allocator.h>
#include <vesk/common/reflection/datatype/datatypebase.h>
#include <vesk/common/reflection/datatype/datatypemanager.h>

#include <functional>
#include <new>
#include <typeinfo>

namespace VeskTest {

template <class T>
class TestDatatype : public VESK::Common::Reflection::Datatype::DatatypeBase {
    typedef VESK::Common::Reflection::Datatype::DatatypeID DatatypeID;
    typedef VESK::Common::Reflection::Function::FunctionID FunctionID;
    typedef VESK::Common::SharedPtr<VESK::Common::Memory::Allocator> AllocatorPtr;

public:
    TestDatatype(DatatypeID id, char const* name, T defaultValue = T())
        : mID(id), mName(name), mDefault(defaultValue) {}
    ~TestDatatype() override {
        if (onDestroy) {
            onDestroy();
        }
    }

    void copyConstructValue(void const* source, void* target) override {
        if (target != nullptr) {
            new (target) T(*static_cast<T const*>(source));
        }
    }
    void constructDefaultValue(void* target) override { new (target) T(mDefault); }
    void assignValue(void const* source, void* target) override {
        *static_cast<T*>(target) = *static_cast<T const*>(source);
    }
    void* getDefaultValue(void* target) override {
        copyConstructValue(&mDefault, target);
        return target;
    }
    DatatypeID getDatatypeID() override { return mID; }
    VESK::Common::BasicString<char> getName() override { return mName; }
    unsigned int getValueSize() override { return sizeof(T); }
    void destructValue(void* value) override { static_cast<T*>(value)->~T(); }
    void freeValue(void* value) override { deleteValue(value); }
    void* parseValue(VESK::Common::BasicString<char> const&, AllocatorPtr const&) override { return nullptr; }
    void* cloneValue(void const* value, AllocatorPtr const& allocator) override {
        void* block = allocator->alloc(sizeof(T));
        copyConstructValue(value, block);
        return block;
    }
    void* createDefaultValue(AllocatorPtr const& allocator) override { return cloneValue(&mDefault, allocator); }
    void* cloneValue(void const* value) override { return cloneValue(value, getAllocatorOrTemp()); }
    void* createDefaultValue() override { return createDefaultValue(getAllocatorOrTemp()); }
    void deleteValue(void* value, AllocatorPtr const& allocator) override {
        if (value != nullptr) {
            destructValue(value);
            allocator->free(value);
        }
    }
    void deleteValue(void* value) override { deleteValue(value, getAllocatorOrTemp()); }
    FunctionID getFunctionID(VESK::Common::BasicString<char> const&,
                             VESK::Common::Container::Vector<DatatypeID> const&) override {
        return FunctionID();
    }
    void getArgumentSignature(VESK::Common::Container::Vector<DatatypeID>& out, FunctionID) override { out.clear(); }
    DatatypeID getReturnValueType(FunctionID) override { return DatatypeID(); }
    void writeValue(void const*, VESK::Common::Serialize::SerializeStorage*) override {}
    void readValue(void*, VESK::Common::Serialize::SerializeStorage*) override {}

    /// Runs first in the destructor (to watch the order in which a manager ends its objects).
    std::function<void()> onDestroy;

private:
    DatatypeID mID;
    VESK::Common::BasicString<char> mName;
    T mDefault;
};

/// Makes a TestDatatype<T> from the manager's allocator under the next ID and enters it
/// with `name` and the type name of T (or `typeName`); answers the object (null when the
/// allocator had no memory: the ID and names are then entered for an empty entry).
template <class T>
TestDatatype<T>* appendTestDatatype(VESK::Common::Reflection::Datatype::DatatypeManager& manager, char const* name,
                                    char const* typeName = typeid(T).name()) {
    TestDatatype<T>* datatype =
        new (manager.getMemoryAllocator()) TestDatatype<T>(manager.getNextDatatypeID(), name);
    manager.appendDatatype(datatype, name, typeName);
    return datatype;
}

}  // namespace VeskTest

#endif

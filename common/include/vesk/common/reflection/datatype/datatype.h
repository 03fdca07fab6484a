#ifndef VESK_COMMON_REFLECTION_DATATYPE_DATATYPE_H
#define VESK_COMMON_REFLECTION_DATATYPE_DATATYPE_H

#include <vesk/common/container/vector.h>
#include <vesk/common/debug/assert.h>
#include <vesk/common/memory/allocator.h>
#include <vesk/common/memory/sharedptr.h>
#include <vesk/common/reflection/datatype/datatypeid.h>
#include <vesk/common/reflection/datatype/datatypeserializer.h>
#include <vesk/common/reflection/datatype/typeddatatype.h>
#include <vesk/common/reflection/function/functionargumentlist.h>
#include <vesk/common/reflection/function/functionid.h>
#include <vesk/common/reflection/function/functionregistrar.h>
#include <vesk/common/utility/basicstring.h>

#include <new>

namespace VESK {
namespace Common {
namespace Reflection {
namespace Datatype {

/// A function that makes a new T from a text (the stringTo... functions) in memory of the
/// allocator: the parse function of the datatype of T.
template <class T>
using ValueParseFunction = T* (*)(BasicString<char> const& text, SharedPtr<Memory::Allocator> const& allocator);

/// The datatype object of a value type T: every operation of DatatypeBase for values of T,
/// the member functions bound to T (its own FunctionRegistrar) and the storage format of
/// DatatypeSerializer<T>. Used as it is for the eleven basic (scalar) types, whose operator
/// calls keep the base class's report; NFDatatype<T> adds the operators of the other types.
///
/// Objects are made only by createInstance and bound to further modules only by
/// attachInstance, both called by DatatypeManager::bindDatatype, which also sets the module's
/// pointer (TypedDatatype::bindModule); the manager owns them. A value is exactly
/// getValueSize() = sizeof(T) bytes holding a T.
///
/// Nothing here touches a module's own pointer, so one copy of the class serves every module:
/// the registration of the 42 built-in value types, and with it their classes, is compiled
/// once, in veskcommon.
///
/// Null pointers are ignored: an operation given a null value, source, target or storage
/// does nothing (and answers null where it answers a pointer). An allocator that gives no
/// memory (or an empty one) makes cloneValue and createDefaultValue answer null, having
/// constructed nothing; a copy of a string or container that runs out of memory throws as
/// the kit's containers do, after the block went back.
///
/// parseValue without a parse function (Container[WString]) raises condition
/// "mParseFunction" with "no parse function defined for type: <name>" and answers null;
/// callers refuse the null.
///
/// No lock: the objects change only during registration; afterwards any thread may use them
/// on different values at once.
template <class T>
class Datatype : public TypedDatatype<T> {
public:
    /// Makes a new T from a text (the stringTo... functions) in memory of the allocator.
    typedef ValueParseFunction<T> ParseFunction;
    typedef void (*ReadValueFunction)(Serialize::SerializeStorage* storage, T& value);
    typedef void (*WriteValueFunction)(Serialize::SerializeStorage* storage, T const& value);

    /// Creates the shared object of T from `allocator`, with `defaultValue`, `name`, `id` and
    /// `parseFunction` (null for none); no module is bound to it yet. Null when the allocator
    /// gives no memory.
    static Datatype* createInstance(BasicString<char> const& name, DatatypeID id, T const& defaultValue,
                                    ParseFunction parseFunction, SharedPtr<Memory::Allocator> const& allocator) {
        Datatype* made = new (allocator) Datatype(defaultValue);
        if (made != nullptr) {
            made->identify(name, id, parseFunction);
        }
        return made;
    }
    /// A further module's part of binding to `existing` (another module's object of T), once
    /// its pointer is bound: installs `parseFunction` unless it is null; answers `existing`
    /// (null for a null one).
    static Datatype* attachInstance(TypedDatatype<T>* existing, ParseFunction parseFunction) {
        Datatype* datatype = static_cast<Datatype*>(existing);
        if (datatype != nullptr) {
            datatype->attach(parseFunction);
        }
        return datatype;
    }

    void copyConstructValue(void const* source, void* target) override {
        if (source != nullptr && target != nullptr) {
            ::new (target) T(*static_cast<T const*>(source));
        }
    }
    void constructDefaultValue(void* target) override { copyConstructValue(&mDefaultValue, target); }
    void assignValue(void const* source, void* target) override {
        if (source != nullptr && target != nullptr) {
            *static_cast<T*>(target) = *static_cast<T const*>(source);
        }
    }
    void* getDefaultValue(void* target) override {
        copyConstructValue(&mDefaultValue, target);
        return target;
    }
    DatatypeID getDatatypeID() override { return mDatatypeID; }
    BasicString<char> getName() override { return mName; }
    unsigned int getValueSize() override { return mValueSize; }
    void destructValue(void* value) override {
        if (value != nullptr) {
            static_cast<T*>(value)->~T();
        }
    }
    void freeValue(void* value) override { deleteValue(value, this->getAllocatorOrTemp()); }
    void* parseValue(BasicString<char> const& text, SharedPtr<Memory::Allocator> const& allocator) override {
        VESK_ASSERT_COND(mParseFunction != nullptr, "mParseFunction", "no parse function defined for type: " << mName);
        return mParseFunction != nullptr ? mParseFunction(text, allocator) : nullptr;
    }
    void* cloneValue(void const* value, SharedPtr<Memory::Allocator> const& allocator) override {
        if (value == nullptr || allocator.isNull()) {
            return nullptr;
        }
        void* block = allocator->alloc(mValueSize);
        if (block != nullptr) {
            try {
                copyConstructValue(value, block);
            } catch (...) {
                allocator->free(block);
                throw;
            }
        }
        return block;
    }
    void* createDefaultValue(SharedPtr<Memory::Allocator> const& allocator) override {
        return cloneValue(&mDefaultValue, allocator);
    }
    void* cloneValue(void const* value) override { return cloneValue(value, this->getAllocatorOrTemp()); }
    void* createDefaultValue() override { return createDefaultValue(this->getAllocatorOrTemp()); }
    void deleteValue(void* value, SharedPtr<Memory::Allocator> const& allocator) override {
        if (value != nullptr) {
            destructValue(value);
            if (!allocator.isNull()) {
                allocator->free(value);
            }
        }
    }
    void deleteValue(void* value) override { deleteValue(value, this->getAllocatorOrTemp()); }

    Function::FunctionID getFunctionID(BasicString<char> const& name,
                                       Container::Vector<DatatypeID> const& signature) override {
        return mFunctionRegistrar.getFunctionID(name, signature);
    }
    void getArgumentSignature(Container::Vector<DatatypeID>& out, Function::FunctionID function) override {
        mFunctionRegistrar.getArgumentSignature(out, function);
    }
    DatatypeID getReturnValueType(Function::FunctionID function) override {
        return mFunctionRegistrar.getReturnValueType(function);
    }
    void callFunction(void* result, Function::FunctionID function, void* object,
                      Function::FunctionArgumentList const& arguments) override {
        mFunctionRegistrar.callFunction(result, function, object, arguments);
    }
    void callFunction(Function::FunctionID function, void* object,
                      Function::FunctionArgumentList const& arguments) override {
        mFunctionRegistrar.callFunction(function, object, arguments);
    }

    void writeValue(void const* value, Serialize::SerializeStorage* storage) override {
        if (value != nullptr && storage != nullptr) {
            mWriteValueFunction(storage, *static_cast<T const*>(value));
        }
    }
    void readValue(void* value, Serialize::SerializeStorage* storage) override {
        if (value != nullptr && storage != nullptr) {
            mReadValueFunction(storage, *static_cast<T*>(value));
        }
    }

    /// The datatype's ID, as getDatatypeID.
    virtual DatatypeID getID() { return mDatatypeID; }
    /// Whether T is one of the eleven basic types (true here; NFDatatype answers false).
    virtual bool isBasicDatatype() { return true; }

    /// The member functions bound to T (function IDs count from 0 per datatype).
    Function::FunctionRegistrar& getFunctionRegistrar() { return mFunctionRegistrar; }

protected:
    /// After the base: no name, `defaultValue`, the invalid ID, no parse function, a
    /// registrar with its own declarations on the object's allocator, and the serializer
    /// of T.
    explicit Datatype(T const& defaultValue)
        : mDefaultValue(defaultValue),
          mValueSize(sizeof(T)),
          mParseFunction(nullptr),
          mFunctionRegistrar(this->getAllocatorOrTemp()),
          mReadValueFunction(&DatatypeSerializer<T>::readValue),
          mWriteValueFunction(&DatatypeSerializer<T>::writeValue) {}

    /// The creating module's part of createInstance: names the object.
    void identify(BasicString<char> const& name, DatatypeID id, ParseFunction parseFunction) {
        mName = name;
        mDatatypeID = id;
        mParseFunction = parseFunction;
    }
    /// The attaching module's part of attachInstance.
    void attach(ParseFunction parseFunction) {
        if (parseFunction != nullptr) {
            mParseFunction = parseFunction;
        }
    }

    BasicString<char> mName;
    T mDefaultValue;
    unsigned int mValueSize;  ///< sizeof(T)
    DatatypeID mDatatypeID;   ///< invalid until createInstance
    ParseFunction mParseFunction;
    Function::FunctionRegistrar mFunctionRegistrar;
    ReadValueFunction mReadValueFunction;
    WriteValueFunction mWriteValueFunction;
};

}  // namespace Datatype
}  // namespace Reflection
}  // namespace Common
}  // namespace VESK

#endif

/*
 * Holds one value whose datatype is known only at run time, as an untyped pointer and the ID of
 * the datatype object that clones, assigns, serializes and deletes it. That object is looked up by
 * ID for each operation, not kept. Value and ID stay in step: whenever mValue is null, the ID is
 * the invalid one, and the copy, clear and read paths rely on this.
 */
#include <vesk/common/memory/checkednew.h>
#include <vesk/common/reflection/datatype/datatypebase.h>
#include <vesk/common/reflection/reflectioninterface.h>
#include <vesk/control/memory/variable.h>

#include "memory/storeditems.h"

#include <utility>

namespace VESK {
namespace Control {

using Common::BasicString;
using Common::Reflection::Datatype::DatatypeBase;
using Common::Reflection::Datatype::DatatypeID;

DatatypeBase* datatypeOf(DatatypeID id) {
    Common::SharedPtr<Common::Reflection::Datatype::DatatypeManager> const& manager =
        Common::Reflection::ReflectionInterface::getDatatypeManager();
    return manager.isNull() ? nullptr : manager->getDatatype(id);
}

DatatypeID datatypeIDOf(BasicString<char> const& name) {
    Common::SharedPtr<Common::Reflection::Datatype::DatatypeManager> const& manager =
        Common::Reflection::ReflectionInterface::getDatatypeManager();
    return manager.isNull() ? DatatypeID() : manager->getDatatypeID(name);
}

BasicString<char> datatypeNameOf(DatatypeID id) {
    Common::SharedPtr<Common::Reflection::Datatype::DatatypeManager> const& manager =
        Common::Reflection::ReflectionInterface::getDatatypeManager();
    return manager.isNull() ? BasicString<char>() : manager->getDatatypeName(id);
}

void reportUnknownDatatype(BasicString<char> const& datatype, BasicString<char> const& variable) {
    // The condition is a literal false because the caller has already made the test; the text in
    // quotes is what gets reported.
    VESK_ASSERT_COND(false, "datatypeID != DatatypeID()",
                     "serialization error: unknown datatype: " << datatype << " of variable: " << variable);
}

Variable::Variable() : mDatatypeID(), mValue(nullptr) {}

Variable::Variable(DatatypeID datatypeID, void const* value) : mDatatypeID(), mValue(nullptr) {
    DatatypeBase* datatype = datatypeOf(datatypeID);
    if (datatype != nullptr && value != nullptr) {
        mValue = datatype->cloneValue(value);
        // A clone that yields null leaves the variable wholly empty, never an ID without a value.
        mDatatypeID = mValue != nullptr ? datatypeID : DatatypeID();
    }
}

// A deep copy through cloneValue; an empty source passes a null value and so gives an empty
// variable.
Variable::Variable(Variable const& other) : Variable(other.mDatatypeID, other.mValue) {}

Variable::Variable(Variable&& other) noexcept : mDatatypeID(other.mDatatypeID), mValue(other.mValue) {
    // The source must be emptied, or both destructors would delete the same value.
    other.mDatatypeID = DatatypeID();
    other.mValue = nullptr;
}

Variable::~Variable() {
    clear();
}

void Variable::clear() {
    if (mValue != nullptr) {
        // The ID picks the datatype that deletes the value, so it may be reset only after this
        // lookup.
        DatatypeBase* datatype = datatypeOf(mDatatypeID);
        if (datatype != nullptr) {
            datatype->deleteValue(mValue);
        }
    }
    mValue = nullptr;
    mDatatypeID = DatatypeID();
}

Variable& Variable::operator=(Variable const& other) {
    if (this == &other) {
        return *this;
    }
    // A value can be assigned over only by one of its own datatype. An int given to an int
    // variable reuses the storage; a float given to it deletes the int here and is cloned below.
    if (mDatatypeID != other.mDatatypeID && mValue != nullptr) {
        clear();
    }
    // An empty source has the invalid ID, which differs from that of any held value, so the clear
    // above has already emptied this variable.
    if (other.mValue == nullptr) {
        return *this;
    }
    DatatypeBase* datatype = datatypeOf(other.mDatatypeID);
    if (datatype == nullptr) {
        return *this;
    }
    if (mValue != nullptr) {
        datatype->assignValue(other.mValue, mValue);
    } else {
        mValue = datatype->cloneValue(other.mValue);
    }
    mDatatypeID = mValue != nullptr ? other.mDatatypeID : DatatypeID();
    return *this;
}

void Variable::setValue(void const* value) {
    // The datatype comes from the value already held, so an empty variable cannot be set. The
    // caller must pass a pointer to an object of exactly that datatype, as nothing here can check
    // it.
    if (mValue == nullptr) {
        reportEmptySet();
        return;
    }
    DatatypeBase* datatype = datatypeOf(mDatatypeID);
    if (datatype != nullptr && value != nullptr) {
        datatype->assignValue(value, mValue);
    }
}

void Variable::reportEmptySet() {
    VESK_ASSERT_COND(false, "mValue != NULL", "cannot set uninitialized variable");
}

void Variable::writeToStream(Common::Serialize::SerializeStorage* storage) const {
    // The name goes first, because initFromStream needs it to choose the datatype that reads the
    // items after it.
    storage->write("datatype", datatypeNameOf(mDatatypeID));
    DatatypeBase* datatype = mValue != nullptr ? datatypeOf(mDatatypeID) : nullptr;
    if (datatype != nullptr) {
        datatype->writeValue(mValue, storage);
    }
}

bool Variable::initFromStream(Common::Serialize::SerializeStorage* storage, BasicString<char> const& variableName) {
    BasicString<char> stored;
    readItem(storage, "datatype", stored, "Variable");
    DatatypeID const storedID = datatypeIDOf(stored);
    DatatypeBase* datatype = datatypeOf(storedID);
    if (datatype == nullptr) {
        reportUnknownDatatype(stored, variableName);
        return false;
    }
    // Only a matching datatype is read in place; an empty variable does not take on the stored
    // one.
    if (storedID == mDatatypeID && mValue != nullptr) {
        datatype->readValue(mValue, storage);
        return true;
    }
    // A value of another datatype is read and dropped, so that the items after it stay in step.
    Variable scratch;
    // readValue fills an existing object, so a default one is made for it. The scratch variable
    // owns that object and needs the ID as well, since its destructor finds the deleting datatype
    // by it. The result is true although this variable keeps its old value.
    scratch.mValue = Common::Memory::checkedNew(datatype->createDefaultValue());
    scratch.mDatatypeID = storedID;
    datatype->readValue(scratch.mValue, storage);
    return true;
}

}  // namespace Control
}  // namespace VESK

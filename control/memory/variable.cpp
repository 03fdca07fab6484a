#include <vesk/common/reflection/datatype/datatypebase.h>
#include <vesk/common/reflection/reflectioninterface.h>
#include <vesk/control/memory/variable.h>

#include <utility>

namespace VESK {
namespace Control {

using Common::Reflection::Datatype::DatatypeBase;
using Common::Reflection::Datatype::DatatypeID;

namespace {

// The datatype object of `id`; null when the reflection layer is stopped or has no such type.
DatatypeBase* datatypeOf(DatatypeID id) {
    Common::SharedPtr<Common::Reflection::Datatype::DatatypeManager> const& manager =
        Common::Reflection::ReflectionInterface::getDatatypeManager();
    return manager.isNull() ? nullptr : manager->getDatatype(id);
}

}  // namespace

Variable::Variable() : mDatatypeID(), mValue(nullptr) {}

Variable::Variable(DatatypeID datatypeID, void const* value) : mDatatypeID(), mValue(nullptr) {
    DatatypeBase* datatype = datatypeOf(datatypeID);
    if (datatype != nullptr && value != nullptr) {
        mValue = datatype->cloneValue(value);
        mDatatypeID = mValue != nullptr ? datatypeID : DatatypeID();
    }
}

Variable::Variable(Variable const& other) : Variable(other.mDatatypeID, other.mValue) {}

Variable::Variable(Variable&& other) noexcept : mDatatypeID(other.mDatatypeID), mValue(other.mValue) {
    other.mDatatypeID = DatatypeID();
    other.mValue = nullptr;
}

Variable::~Variable() {
    clear();
}

void Variable::clear() {
    if (mValue != nullptr) {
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
    if (mDatatypeID != other.mDatatypeID && mValue != nullptr) {
        clear();
    }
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
    VESK_ASSERT(mValue != NULL, "cannot set uninitialized variable");
    DatatypeBase* datatype = mValue != nullptr ? datatypeOf(mDatatypeID) : nullptr;
    if (datatype != nullptr && value != nullptr) {
        datatype->assignValue(value, mValue);
    }
}

}  // namespace Control
}  // namespace VESK

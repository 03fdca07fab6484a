#ifndef VESK_CONTROL_MEMORY_VARIABLE_H
#define VESK_CONTROL_MEMORY_VARIABLE_H

#include <vesk/common/debug/assert.h>
#include <vesk/common/reflection/datatype/datatypeid.h>
#include <vesk/common/utility/basicstring.h>
#include <vesk/control/api.h>
#include <vesk/control/memory/variabletypes.h>

namespace VESK {
namespace Common {
namespace Serialize {
class SerializeStorage;
}  // namespace Serialize
}  // namespace Common

namespace Control {

/// One typed value of an FSM memory whose type is known only at run time: a DatatypeID and
/// a value that the datatype object of the reflection layer makes, copies, assigns and frees
/// (on its own allocator). An empty variable has the invalid ID and no value.
///
/// Copies clone the value. The reflection layer must be running while variables with values
/// exist. Not thread-safe: FSMMemory guards its variables.
class VESKCONTROL_API Variable {
public:
    /// An empty variable.
    Variable();
    /// A variable of datatype `datatypeID` holding a clone of `*value` (in). Empty when the
    /// datatype is not registered or `value` is null.
    Variable(Common::Reflection::Datatype::DatatypeID datatypeID, void const* value);
    Variable(Variable const& other);
    /// Takes `other`'s value; `other` is left empty.
    Variable(Variable&& other) noexcept;
    virtual ~Variable();

    /// Makes this variable a copy of `other`: the same datatype assigns the value in place,
    /// another one frees this value and clones `other`'s. An empty `other` only frees this
    /// value when the datatypes differ (the variable then is empty).
    Variable& operator=(Variable const& other);

    virtual Common::Reflection::Datatype::DatatypeID getDatatypeID() const { return mDatatypeID; }
    /// The value, null when empty.
    void* getValuePtr() const { return mValue; }

    /// Assigns `*value` (in, of this variable's datatype) into the value. An empty variable
    /// raises "mValue != NULL" with "cannot set uninitialized variable" and stays empty.
    void setValue(void const* value);
    /// The assertion setValue raises for an empty variable, for a caller that found the entry
    /// empty under a lock and raises it after releasing that lock.
    static void reportEmptySet();

    /// The value as T, which must be this variable's type: otherwise (or when empty) raises
    /// "getDatatypeID() == GET_DATATYPE_ID(T_ENTRY_TYPE)" with "trying to get variable
    /// value with wrong datatype" and answers null.
    template <class T>
    T* getValue() const {
        bool const matches = mValue != nullptr && mDatatypeID == variableDatatypeIDOf<T>();
        VESK_ASSERT_COND(matches, "getDatatypeID() == GET_DATATYPE_ID(T_ENTRY_TYPE)",
                         "trying to get variable value with wrong datatype");
        return matches ? static_cast<T*>(mValue) : nullptr;
    }

    /// Writes the stored form to `storage` (open for writing): a String "datatype", the
    /// datatype's name, then the value's items (DatatypeSerializer); an empty variable
    /// writes the empty name and no value.
    void writeToStream(Common::Serialize::SerializeStorage* storage) const;
    /// Reads the stored form from `storage` (open for reading). The "datatype" item names
    /// the stored value's datatype: when it is this variable's, the value is read in place;
    /// another known datatype's value is read into a scratch value and dropped, so the
    /// items after it stay in step. An unknown name raises "datatypeID != DatatypeID()"
    /// with "serialization error: unknown datatype: <name> of variable: <variableName>" and
    /// answers false, the value's items unread; otherwise true. A "datatype" item of another
    /// name raises the item-name assertion (object "Variable"); the storage's exceptions
    /// pass.
    bool initFromStream(Common::Serialize::SerializeStorage* storage,
                        Common::BasicString<char> const& variableName = Common::BasicString<char>());

private:
    void clear();

    Common::Reflection::Datatype::DatatypeID mDatatypeID;
    void* mValue;
};

}  // namespace Control
}  // namespace VESK

#endif

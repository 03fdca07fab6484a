#ifndef VESK_COMMON_REFLECTION_DATATYPE_DATATYPEBASE_H
#define VESK_COMMON_REFLECTION_DATATYPE_DATATYPEBASE_H

#include <vesk/common/api.h>
#include <vesk/common/container/vector.h>
#include <vesk/common/memory/allocator.h>
#include <vesk/common/memory/memorymanaged.h>
#include <vesk/common/memory/sharedptr.h>
#include <vesk/common/reflection/datatype/datatypeid.h>
#include <vesk/common/reflection/function/functionid.h>
#include <vesk/common/utility/basicstring.h>

namespace VESK {
namespace Common {

namespace Serialize {
class SerializeStorage;
}
namespace Reflection {
namespace Function {
class FunctionArgumentList;
}

namespace Datatype {

/// The object through which code that knows a value only as an untyped pointer and a
/// DatatypeID handles it: makes, copies, assigns, ends, parses, compares, combines, stores
/// and loads values, and calls the member functions bound to the type. Every registered
/// value type has exactly one such object, shared by all libraries of the kit and owned by
/// the DatatypeManager (DatatypeManager::getDatatype finds it by ID).
///
/// A value is a block of getValueSize() bytes holding a value of the type, laid out as the
/// C++ type is. Whoever makes a value owns it and ends it with the matching operation:
///
///     void* value = datatype->createDefaultValue(allocator);   // or cloneValue, parseValue
///     datatype->assignValue(other, value);                     // use it
///     datatype->deleteValue(value, allocator);                 // same allocator
///
/// or, in memory of the caller's own: constructDefaultValue / copyConstructValue, then
/// destructValue. The forms without an allocator use the object's own (the one it was made
/// from), ended with deleteValue(value) or freeValue.
///
/// This class fixes the interface and the answers of the operations a datatype class need
/// not supply: every has-operation answers true; each call-operation raises its own name
/// followed by " only usable with non basic datatypes" ("callAddition only usable with non
/// basic datatypes") and leaves the result unwritten; both callFunction forms raise
/// "Datatype does not have any functions". A caller asks the has-operation before it uses a
/// call-operation. Assertions have no condition; execution goes on after them.
///
/// The objects are made only by the registration of datatypes and deleted only by the
/// DatatypeManager's destructor. They keep no state per value and take no lock: after
/// start-up any thread may use them on different values at once.
class VESKCOMMON_API DatatypeBase : public Memory::MemoryManaged {
public:
    ~DatatypeBase() override;

    DatatypeBase(DatatypeBase const&) = delete;
    DatatypeBase& operator=(DatatypeBase const&) = delete;

    /// Constructs a copy of the value at `source` in the raw memory at `target` (out);
    /// nothing when `target` is null.
    virtual void copyConstructValue(void const* source, void* target) = 0;
    /// Constructs the datatype's default value in the raw memory at `target` (out).
    virtual void constructDefaultValue(void* target) = 0;
    /// Assigns the value at `source` to the constructed value at `target` (in-out).
    virtual void assignValue(void const* source, void* target) = 0;
    /// Constructs a copy of the default value in the raw memory at `target` (out) and
    /// answers `target`; nothing, and null, when `target` is null.
    virtual void* getDefaultValue(void* target) = 0;
    /// The datatype's ID.
    virtual DatatypeID getDatatypeID() = 0;
    /// A copy of the datatype's name ("Integer32", "Container[Vec3f]").
    virtual BasicString<char> getName() = 0;
    /// Bytes of one value.
    virtual unsigned int getValueSize() = 0;
    /// Ends the value at `value` in place; its memory is not freed.
    virtual void destructValue(void* value) = 0;
    /// destructValue, then frees the block through the object's own allocator; null is
    /// ignored.
    virtual void freeValue(void* value) = 0;
    /// A new value read from `text` (the text forms of stringconversionfunctions.h) in
    /// memory of `allocator`; null when the allocator gives none.
    virtual void* parseValue(BasicString<char> const& text, SharedPtr<Memory::Allocator> const& allocator) = 0;
    /// A new copy of the value at `value` in memory of `allocator`; null when the allocator
    /// gives none.
    virtual void* cloneValue(void const* value, SharedPtr<Memory::Allocator> const& allocator) = 0;
    /// A new default value in memory of `allocator`; null when the allocator gives none.
    virtual void* createDefaultValue(SharedPtr<Memory::Allocator> const& allocator) = 0;
    /// cloneValue with the object's own allocator.
    virtual void* cloneValue(void const* value) = 0;
    /// createDefaultValue with the object's own allocator.
    virtual void* createDefaultValue() = 0;
    /// destructValue, then frees the block through `allocator`, which made it; null is
    /// ignored.
    virtual void deleteValue(void* value, SharedPtr<Memory::Allocator> const& allocator) = 0;
    /// deleteValue with the object's own allocator.
    virtual void deleteValue(void* value) = 0;
    /// The member function bound to the type under `name` whose argument types match
    /// `signature` (without the result type), or the invalid ID.
    virtual Function::FunctionID getFunctionID(BasicString<char> const& name,
                                               Container::Vector<DatatypeID> const& signature) = 0;
    /// Fills `out` with the argument types of the member function `function`.
    virtual void getArgumentSignature(Container::Vector<DatatypeID>& out, Function::FunctionID function) = 0;
    /// The result type of the member function `function`.
    virtual DatatypeID getReturnValueType(Function::FunctionID function) = 0;

    /// Whether the matching call-operation works for the type; true here.
    virtual bool hasAddition();
    virtual bool hasSubstraction();
    virtual bool hasMultiplication();
    virtual bool hasDivision();
    virtual bool hasEqual();
    virtual bool hasUnequal();
    virtual bool hasGreater();
    virtual bool hasGreaterEqual();
    virtual bool hasSmaller();
    virtual bool hasSmallerEqual();

    /// Applies the operator with the value at `lhs` as the object and the value at `rhs` as
    /// the argument; `result` (out) receives a constructed value of the datatype (the four
    /// arithmetic operations) or one bool (the six comparisons). Here: the assertion named
    /// in the class comment, `result` untouched.
    virtual void callAddition(void* result, void const* lhs, void const* rhs);
    virtual void callSubstraction(void* result, void const* lhs, void const* rhs);
    virtual void callMultiplication(void* result, void const* lhs, void const* rhs);
    virtual void callDivision(void* result, void const* lhs, void const* rhs);
    virtual void callEqual(void* result, void const* lhs, void const* rhs);
    virtual void callUnequal(void* result, void const* lhs, void const* rhs);
    virtual void callGreater(void* result, void const* lhs, void const* rhs);
    virtual void callGreaterEqual(void* result, void const* lhs, void const* rhs);
    virtual void callSmaller(void* result, void const* lhs, void const* rhs);
    virtual void callSmallerEqual(void* result, void const* lhs, void const* rhs);

    /// Calls the member function `function` on the value at `object` with `arguments` and
    /// stores its result at `result` (out). Here: "Datatype does not have any functions",
    /// `result` untouched.
    virtual void callFunction(void* result, Function::FunctionID function, void* object,
                              Function::FunctionArgumentList const& arguments);
    /// The same, the result discarded.
    virtual void callFunction(Function::FunctionID function, void* object,
                              Function::FunctionArgumentList const& arguments);

    /// Writes the value at `value` to `storage` (items and names of the value format).
    virtual void writeValue(void const* value, Serialize::SerializeStorage* storage) = 0;
    /// Reads a value in that format from `storage` into the constructed value at `value`.
    virtual void readValue(void* value, Serialize::SerializeStorage* storage) = 0;

protected:
    DatatypeBase();
};

}  // namespace Datatype
}  // namespace Reflection
}  // namespace Common
}  // namespace VESK

#endif

#ifndef VESK_COMMON_REFLECTION_FUNCTION_FUNCTIONARGUMENTLIST_H
#define VESK_COMMON_REFLECTION_FUNCTION_FUNCTIONARGUMENTLIST_H

#include <vesk/common/api.h>
#include <vesk/common/container/vector.h>
#include <vesk/common/memory/allocator.h>
#include <vesk/common/memory/sharedptr.h>
#include <vesk/common/reflection/datatype/datatypeid.h>

namespace VESK {
namespace Common {
namespace Reflection {
namespace Function {

/// The arguments of one call through the reflection layer: up to MAX_ARGUMENTS typed
/// slots laid out once from a signature of DatatypeIDs, each holding a live value of its
/// datatype. The caller fills the slots, the called function's invoker reads them:
///
///     FunctionArgumentList arguments(argumentSignature, allocator);   // default values
///     arguments.setValue(&distance, floatID, 0);                      // or write getValuePtr(0)
///     registrar.callFunction(&result, id, object, arguments);
///
/// The values are made, assigned and ended through the datatype objects of the datatype
/// manager that ReflectionInterface stores, looked up by ID: a list must die before the
/// reflection layer stops.
///
/// Layout: each value starts at the next offset that suits it (a multiple of the largest
/// power of two, at most 8, that divides its size), in slot order. Values that end within
/// INLINE_BYTES live in a 16-byte aligned buffer inside the list; a value that would cross
/// that border starts at it instead, and it and every later value live in one block from
/// `allocator` ([Boolean, Integer32, Vec3d, Float] gives the offsets 0, 4, 32 and 64 and a
/// 36-byte block; [Vec3d] fits inline). Offsets are computed once; a call writes values
/// only. New bytes are 0xFF before the default values are made in them.
///
/// A signature the list cannot hold gives a list of size 0, which every invoker refuses,
/// after an assertion (the text is the condition, "\nError Message: " and the message):
/// - more than MAX_ARGUMENTS entries: "signature.size() <= 10", "an argument list holds at
///   most 10 arguments";
/// - an ID without a datatype object (no manager stored, "void", unregistered): "datatype
///   != NULL", "argument list of unknown datatype: " and the ID in decimal.
/// A slot index at or beyond size() raises "index < mArgumentCount" with "argument list
/// index out of range: " and the index; getValuePtr then answers null and setValue stores
/// nothing. Out of memory for the block throws Memory::OutOfMemoryException ("No Memory
/// available"); that, or an exception from making a default value, leaves no value and no
/// block behind (an assigned list is then empty).
///
/// Not locked: one caller fills and uses a list at a time.
class VESKCOMMON_API FunctionArgumentList {
public:
    /// Slots of a list: the longest argument signature a call can have.
    static constexpr unsigned int MAX_ARGUMENTS = 10;
    /// Bytes of values kept inside the list; larger argument sets take one block.
    static constexpr unsigned int INLINE_BYTES = 32;

    /// One slot per entry of `signature` (argument types in order, no return type), each
    /// holding its datatype's default value. `allocator` gives the block for values beyond
    /// INLINE_BYTES (kept, counted, until the list dies).
    FunctionArgumentList(Container::Vector<Datatype::DatatypeID> const& signature,
                         SharedPtr<Memory::Allocator> const& allocator);
    /// A list of `other`'s signature on `other`'s allocator holding fresh default values:
    /// `other`'s values are not copied.
    FunctionArgumentList(FunctionArgumentList const& other);
    /// Ends every value, frees the block.
    ~FunctionArgumentList();
    /// Ends this list's values and frees its block, then lays `other`'s signature out on
    /// this list's allocator with fresh default values (as the copy constructor does).
    FunctionArgumentList& operator=(FunctionArgumentList const& other);

    /// The datatype of slot `index`; the invalid ID for an index at or beyond size().
    Datatype::DatatypeID getDatatypeID(unsigned int index) const;
    /// The value of slot `index`, a live value of its datatype that the caller may read and
    /// assign in place; null after the index assertion. Inline: invokers read every argument
    /// through it, and after their length check the index check folds away.
    void* getValuePtr(unsigned int index) const { return checkIndex(index) ? slotAddress(index) : nullptr; }
    /// Assigns the value at `value` (in; of the slot's datatype) to slot `index` when
    /// `datatypeID` is the slot's; another ID raises "mSignature[index] == datatypeID" with
    /// "access argumentlist with wrong datatypeid" and stores nothing.
    void setValue(void const* value, Datatype::DatatypeID datatypeID, unsigned int index);
    /// Assigns the value at `value` to slot `index` without checking its type: `value` must
    /// point to a value of the slot's datatype.
    void setValue(void const* value, unsigned int index);
    /// The number of slots.
    unsigned int size() const { return mArgumentCount; }

private:
    /// Empties the list, then lays `count` slots of `signature` out and makes their default
    /// values.
    void layOut(Datatype::DatatypeID const* signature, unsigned int count);
    /// Ends the values and frees the block; the list is then empty.
    void clear();
    void* slotAddress(unsigned int index) const {
        unsigned int offset = static_cast<unsigned int>(mOffsets[index]);
        if (offset < INLINE_BYTES) {
            return const_cast<unsigned char*>(mInlineBuffer) + offset;
        }
        return static_cast<unsigned char*>(mOverflowBlock) + (offset - INLINE_BYTES);
    }
    bool checkIndex(unsigned int index) const {
        if (index < mArgumentCount) {
            return true;
        }
        reportIndexOutside(index);
        return false;
    }
    /// The index assertion; out of line, so that the check on every access stays a compare
    /// and a branch.
    __attribute__((noinline, cold)) static void reportIndexOutside(unsigned int index);

    unsigned int mArgumentCount;
    alignas(16) unsigned char mInlineBuffer[INLINE_BYTES];
    void* mOverflowBlock;  ///< values at offsets from INLINE_BYTES on; null when none
    Datatype::DatatypeID mSignature[MAX_ARGUMENTS];  ///< invalid beyond the count
    int mOffsets[MAX_ARGUMENTS];  ///< from the start of the inline buffer, running on into the block
    SharedPtr<Memory::Allocator> mAllocator;
};

}  // namespace Function
}  // namespace Reflection
}  // namespace Common
}  // namespace VESK

#endif

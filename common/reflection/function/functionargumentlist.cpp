/*
 * Holds the arguments of a call as raw values laid one behind another in an inline buffer, with an
 * overflow block for those that do not fit. layOut computes the offsets and default-constructs the
 * values through their datatype objects; clear destructs them and frees the block. Datatype
 * objects are looked up in the stored manager at each use, so it has to know the types as long as
 * values exist. Copy and assignment take over the signature only and start with default values.
 */
#include <vesk/common/debug/assert.h>
#include <vesk/common/memory/checkednew.h>
#include <vesk/common/reflection/datatype/datatypebase.h>
#include <vesk/common/reflection/function/functionargumentlist.h>
#include <vesk/common/reflection/reflectioninterface.h>

#include <algorithm>
#include <cstring>

namespace VESK {
namespace Common {
namespace Reflection {
namespace Function {

using Datatype::DatatypeBase;
using Datatype::DatatypeID;

namespace {

// No built-in value needs more; the inline buffer and the allocators' blocks give at least
// this.
constexpr unsigned int MAX_SLOT_ALIGNMENT = 8;

// The datatype object does not tell its value's alignment; the largest power of two that
// divides the size is always a multiple of it.
unsigned int slotAlignment(unsigned int size) {
    // Sizes 1, 6, 12 and 24 give alignments 1, 2, 4 and 8; size 3 gives 1.
    unsigned int alignment = 1;
    while (alignment < MAX_SLOT_ALIGNMENT && size % (alignment * 2) == 0) {
        alignment *= 2;
    }
    return alignment;
}

DatatypeBase* datatypeOf(DatatypeID id) {
    SharedPtr<Datatype::DatatypeManager> const& manager = ReflectionInterface::getDatatypeManager();
    return manager.isNull() ? nullptr : manager->getDatatype(id);
}

}  // namespace

FunctionArgumentList::FunctionArgumentList(Container::Vector<DatatypeID> const& signature,
                                           SharedPtr<Memory::Allocator> const& allocator)
    : mArgumentCount(0), mOverflowBlock(nullptr), mAllocator(allocator) {
    // A signature that is too long is not shortened: after the report the list stays empty.
    bool fits = signature.size() <= MAX_ARGUMENTS;
    VESK_ASSERT_COND(fits, "signature.size() <= 10", "an argument list holds at most 10 arguments");
    layOut(signature.data(), fits ? static_cast<unsigned int>(signature.size()) : 0);
}

FunctionArgumentList::FunctionArgumentList(FunctionArgumentList const& other)
    : mArgumentCount(0), mOverflowBlock(nullptr), mAllocator(other.mAllocator) {
    layOut(other.mSignature, other.mArgumentCount);
}

FunctionArgumentList::~FunctionArgumentList() {
    clear();
}

FunctionArgumentList& FunctionArgumentList::operator=(FunctionArgumentList const& other) {
    // `other` may be this list: its signature is taken before the values end.
    DatatypeID signature[MAX_ARGUMENTS];
    unsigned int count = other.mArgumentCount;
    std::copy(other.mSignature, other.mSignature + count, signature);
    clear();
    layOut(signature, count);
    return *this;
}

void FunctionArgumentList::layOut(DatatypeID const* signature, unsigned int count) {
    clear();
    std::memset(mInlineBuffer, 0xFF, INLINE_BYTES);

    DatatypeBase* datatypes[MAX_ARGUMENTS];
    unsigned int end = 0;
    // This pass only measures. No value is made yet, so an unknown datatype can simply return and
    // leave an empty list.
    for (unsigned int i = 0; i < count; ++i) {
        datatypes[i] = datatypeOf(signature[i]);
        VESK_ASSERT_COND(datatypes[i] != nullptr, "datatype != NULL",
                         "argument list of unknown datatype: " << GetIDWrapperValue(signature[i]));
        if (datatypes[i] == nullptr) {
            return;
        }
        unsigned int size = datatypes[i]->getValueSize();
        unsigned int alignment = slotAlignment(size);
        // Rounds up to the next multiple of the alignment: with end 5 and alignment 4, (5 + 3) / 4
        // * 4 gives 8.
        unsigned int offset = (end + alignment - 1) / alignment * alignment;
        // A value must lie in one piece. One that would start inside the inline buffer and end
        // outside moves whole to the start of the overflow block, and since offsets only grow,
        // later values follow it there.
        if (offset < INLINE_BYTES && offset + size > INLINE_BYTES) {
            offset = INLINE_BYTES;
        }
        mOffsets[i] = static_cast<int>(offset);
        end = offset + size;
    }
    if (end > INLINE_BYTES) {
        // Offsets count on through both areas, so the block needs just the part beyond the inline
        // buffer.
        mOverflowBlock = Memory::checkedAlloc(mAllocator, end - INLINE_BYTES);
        std::memset(mOverflowBlock, 0xFF, end - INLINE_BYTES);
    }

    // Each slot counts from the moment its value exists, so that a default value that throws
    // leaves only made values to end.
    try {
        for (unsigned int i = 0; i < count; ++i) {
            datatypes[i]->constructDefaultValue(slotAddress(i));
            mSignature[i] = signature[i];
            mArgumentCount = i + 1;
        }
    } catch (...) {
        // Ends the values made so far; the slot whose construction threw has no signature entry
        // yet and is skipped.
        clear();
        throw;
    }
}

void FunctionArgumentList::clear() {
    // A valid ID marks a slot with a living value, as layOut enters it after the construction.
    // Resetting each ID makes a second clear() harmless.
    for (unsigned int i = 0; i < MAX_ARGUMENTS && mSignature[i] != DatatypeID(); ++i) {
        DatatypeBase* datatype = datatypeOf(mSignature[i]);
        if (datatype != nullptr) {
            datatype->destructValue(slotAddress(i));
        }
        mSignature[i] = DatatypeID();
    }
    mArgumentCount = 0;
    if (mOverflowBlock != nullptr) {
        mAllocator->free(mOverflowBlock);
        mOverflowBlock = nullptr;
    }
}

void FunctionArgumentList::reportIndexOutside(unsigned int index) {
    VESK_ASSERT_COND(false, "index < mArgumentCount", "argument list index out of range: " << index);
}

DatatypeID FunctionArgumentList::getDatatypeID(unsigned int index) const {
    // An index outside gives an invalid ID without a report.
    return index < mArgumentCount ? mSignature[index] : DatatypeID();
}

void FunctionArgumentList::setValue(void const* value, DatatypeID datatypeID, unsigned int index) {
    if (!checkIndex(index)) {
        return;
    }
    // A wrong type is reported and the value left unchanged; nothing is converted, not even
    // between signed and unsigned integers.
    VESK_ASSERT(mSignature[index] == datatypeID, "access argumentlist with wrong datatypeid");
    if (mSignature[index] == datatypeID) {
        setValue(value, index);
    }
}

void FunctionArgumentList::setValue(void const* value, unsigned int index) {
    if (!checkIndex(index)) {
        return;
    }
    DatatypeBase* datatype = datatypeOf(mSignature[index]);
    if (datatype != nullptr) {
        // Assigns to the value that layOut constructed, rather than constructing a second one over
        // it.
        datatype->assignValue(value, slotAddress(index));
    }
}

}  // namespace Function
}  // namespace Reflection
}  // namespace Common
}  // namespace VESK

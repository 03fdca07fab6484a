/*
 * Implements a copyable handle for a callable: two invoker pointers and up to two raw memory
 * blobs, one for the function and one for the object. The handle owns its blobs, takes over those
 * given to the constructor, and frees them through mBlobAllocator, so they must come from that
 * allocator. Copies duplicate the blobs with memcpy and run no copy constructors, hence the
 * content has to be valid as plain bytes.
 */
#include <vesk/common/memory/checkednew.h>
#include <vesk/common/reflection/function/cfunction.h>

#include <cstring>
#include <utility>

namespace VESK {
namespace Common {
namespace Reflection {
namespace Function {

namespace {

// A private copy of `size` bytes at `blob` from `allocator`; null for a null blob.
void* copyBlob(void const* blob, unsigned int size, SharedPtr<Memory::Allocator> const& allocator) {
    // The allocator is not touched for a null blob, so a handle without blobs can be copied
    // without one.
    if (blob == nullptr) {
        return nullptr;
    }
    void* copy = Memory::checkedAlloc(allocator, size);
    std::memcpy(copy, blob, size);
    return copy;
}

void freeBlob(void* blob, SharedPtr<Memory::Allocator> const& allocator) {
    if (blob != nullptr) {
        allocator->free(blob);
    }
}

}  // namespace

// A null object blob is stored with size 0 whatever size was passed, which keeps pointer and size
// in agreement.
CFunction::CFunction(Invoker invoker, Invoker resultInvoker, void* functionBlob, unsigned int functionSize,
                     FunctionID id, void* objectBlob, unsigned int objectSize,
                     SharedPtr<FunctionDeclarationManager> const& declarations,
                     SharedPtr<Memory::Allocator> const& blobAllocator)
    : mDeclarations(declarations),
      mObject(objectBlob),
      mFunction(functionBlob),
      mInvoker(invoker),
      mResultInvoker(resultInvoker),
      mFunctionSize(functionSize),
      mObjectSize(objectBlob == nullptr ? 0 : objectSize),
      mID(id),
      mBlobAllocator(blobAllocator) {}

CFunction::CFunction(Invoker invoker, Invoker resultInvoker, void* functionBlob, unsigned int functionSize,
                     FunctionID id, SharedPtr<FunctionDeclarationManager> const& declarations,
                     SharedPtr<Memory::Allocator> const& blobAllocator)
    : CFunction(invoker, resultInvoker, functionBlob, functionSize, id, nullptr, 0, declarations, blobAllocator) {}

CFunction::CFunction(CFunction const& other)
    : mDeclarations(other.mDeclarations),
      mObject(nullptr),
      mFunction(nullptr),
      mInvoker(other.mInvoker),
      mResultInvoker(other.mResultInvoker),
      mFunctionSize(other.mFunctionSize),
      mObjectSize(other.mObjectSize),
      mID(other.mID),
      mBlobAllocator(other.mBlobAllocator) {
    mFunction = copyBlob(other.mFunction, other.mFunctionSize, mBlobAllocator);
    try {
        mObject = copyBlob(other.mObject, other.mObjectSize, mBlobAllocator);
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the first copy
        // must be freed by hand.
        freeBlob(mFunction, mBlobAllocator);
        throw;
    }
}

CFunction::~CFunction() {
    freeBlob(mFunction, mBlobAllocator);
    freeBlob(mObject, mBlobAllocator);
}

CFunction& CFunction::operator=(CFunction const& other) {
    if (this != &other) {
        // Everything that can fail for lack of memory happens in this copy, before any member
        // changes. The allocator is swapped together with the blobs, so that each blob is freed by
        // the one it came from.
        CFunction copy(other);
        std::swap(mDeclarations, copy.mDeclarations);
        std::swap(mObject, copy.mObject);
        std::swap(mFunction, copy.mFunction);
        std::swap(mFunctionSize, copy.mFunctionSize);
        std::swap(mObjectSize, copy.mObjectSize);
        std::swap(mBlobAllocator, copy.mBlobAllocator);
        mInvoker = other.mInvoker;
        mResultInvoker = other.mResultInvoker;
        mID = other.mID;
    }  // the copy frees the former blobs
    return *this;
}

Datatype::DatatypeID CFunction::getReturnValueType() const {
    // The type is asked for by ID at each call and not stored in the handle; without a declaration
    // manager the answer is an invalid ID.
    return mDeclarations.isNull() ? Datatype::DatatypeID() : mDeclarations->getReturnValueType(mID);
}

}  // namespace Function
}  // namespace Reflection
}  // namespace Common
}  // namespace VESK

#ifndef VESK_COMMON_REFLECTION_FUNCTION_CFUNCTION_H
#define VESK_COMMON_REFLECTION_FUNCTION_CFUNCTION_H

#include <vesk/common/api.h>
#include <vesk/common/memory/allocator.h>
#include <vesk/common/memory/sharedptr.h>
#include <vesk/common/reflection/datatype/datatypeid.h>
#include <vesk/common/reflection/function/functiondeclarationmanager.h>
#include <vesk/common/reflection/function/functionid.h>

namespace VESK {
namespace Common {
namespace Reflection {
namespace Function {

class FunctionArgumentList;

/// One callable function as a FunctionRegistrar holds it: two invokers, private copies of
/// the bytes that identify the target (the function blob, a function or member-function
/// pointer; and the object blob, the bound object pointer, or none), the declaration's ID
/// and the manager that declared it. Made by FunctionRegistrar::internalRegister, owned by
/// the registrar.
///
/// An invoker unpacks an argument list and calls the target. Every invoker keeps this
/// contract:
/// 1. When `arguments.size()` differs from the target's argument count, it answers false
///    and calls nothing.
/// 2. It reads the target from `function->mFunction` and each argument from
///    `arguments.getValuePtr(i)` as the target's parameter type (scalars by value, the rest
///    by address). The list is built from a signature that matches the declaration, so
///    Integer32 and UnsignedInteger32 may stand for each other; the invoker does not look
///    at the list's types.
/// 3. It calls the target; `object` is the `this` of a member function, ignored otherwise.
/// 4. The with-result invoker assigns the result to `*result`, a live value of the return
///    type; the no-result invoker ignores `result` and drops the result. An invoker of a
///    function without result serves in both places.
/// 5. It answers true.
///
/// The blobs come from an allocator the function keeps (counted) and are freed there, so a
/// function may outlive the reflection layer. Immutable after creation; its declaration
/// manager's count is not locked, so functions sharing a manager are copied and destroyed
/// on one thread at a time.
struct VESKCOMMON_API CFunction {
    /// (out: result, the function, in: object, in: arguments) -> whether the call happened.
    typedef bool (*Invoker)(void* result, CFunction* function, void* object, FunctionArgumentList const& arguments);

    /// Stores the arguments and takes ownership of `functionBlob` (`functionSize` bytes) and
    /// `objectBlob` (`objectSize` bytes; null and 0 without object), both made from
    /// `blobAllocator`; shares `declarations`.
    CFunction(Invoker invoker, Invoker resultInvoker, void* functionBlob, unsigned int functionSize, FunctionID id,
              void* objectBlob, unsigned int objectSize, SharedPtr<FunctionDeclarationManager> const& declarations,
              SharedPtr<Memory::Allocator> const& blobAllocator);
    /// The same without object.
    CFunction(Invoker invoker, Invoker resultInvoker, void* functionBlob, unsigned int functionSize, FunctionID id,
              SharedPtr<FunctionDeclarationManager> const& declarations,
              SharedPtr<Memory::Allocator> const& blobAllocator);
    /// Shares `other`'s manager and blob allocator, copies its invokers, sizes and ID, and
    /// makes private copies of its blobs there. Out of memory throws
    /// Memory::OutOfMemoryException ("No Memory available").
    CFunction(CFunction const& other);
    /// Frees the blobs to their allocator.
    ~CFunction();
    /// Becomes a copy of `other` as the copy constructor makes it, then frees its former
    /// blobs; assigning a function to itself changes nothing. Out of memory throws and
    /// leaves the function as it was.
    CFunction& operator=(CFunction const& other);

    /// The declared return type (the manager's getReturnValueType of mID).
    Datatype::DatatypeID getReturnValueType() const;

    SharedPtr<FunctionDeclarationManager> mDeclarations;  ///< the manager that declared mID
    void* mObject;        ///< holds the bound object pointer; null without object
    void* mFunction;      ///< the bytes that identify the target
    Invoker mInvoker;        ///< the no-result invoker
    Invoker mResultInvoker;  ///< the with-result invoker
    unsigned int mFunctionSize;  ///< bytes of mFunction
    unsigned int mObjectSize;    ///< bytes of mObject; 0 without object
    FunctionID mID;
    SharedPtr<Memory::Allocator> mBlobAllocator;  ///< where both blobs live
};

}  // namespace Function
}  // namespace Reflection
}  // namespace Common
}  // namespace VESK

#endif

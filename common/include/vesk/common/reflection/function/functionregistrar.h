#ifndef VESK_COMMON_REFLECTION_FUNCTION_FUNCTIONREGISTRAR_H
#define VESK_COMMON_REFLECTION_FUNCTION_FUNCTIONREGISTRAR_H

#include <vesk/common/api.h>
#include <vesk/common/container/vector.h>
#include <vesk/common/library.h>
#include <vesk/common/memory/allocator.h>
#include <vesk/common/memory/sharedptr.h>
#include <vesk/common/reflection/datatype/datatypeid.h>
#include <vesk/common/reflection/function/cfunction.h>
#include <vesk/common/reflection/function/functiondeclarationmanager.h>
#include <vesk/common/reflection/function/functionid.h>
#include <vesk/common/threading/spinlock.h>
#include <vesk/common/utility/basicstring.h>

namespace VESK {
namespace Common {
namespace Reflection {
namespace StandardDatatypes {
class Registration;
}

namespace Function {

class FunctionArgumentList;
class FunctionRegistrar;

/// Binds a member function of a value type into `registrar` (registerfunction.h); hidden, so
/// that each module's copy installs that module's code.
template <class Target>
__attribute__((visibility("hidden"))) FunctionID registerFunction(FunctionRegistrar& registrar,
                                                                  BasicString<char> const& name, Target target);
/// Binds a free function `R (*)(A...)` into `registrar` (registerfunction.h); hidden, as above.
template <class R, class... A>
__attribute__((visibility("hidden"))) FunctionID registerFreeFunction(FunctionRegistrar& registrar,
                                                                      BasicString<char> const& name,
                                                                      R (*function)(A...));

/// Binds declared functions to code and calls them by FunctionID. It holds a
/// FunctionDeclarationManager (its own, named "default", or one shared with other
/// registrars), a table of CFunctions indexed by FunctionID, and the list of functions its
/// user requires. Typed registration templates (registerFunction for the member functions
/// of value types, registerFreeFunction for free functions) register code through
/// internalRegister; registering a name and full signature finds or makes the declaration
/// and fills or replaces the entry under its ID:
///
///     FunctionRegistrar registrar(declarations, allocator);
///     ...                                          // typed registration of the functions
///     FunctionID id = registrar.getFunctionID("Distance", argumentTypes);   // once
///     registrar.callFunction(&result, id, object, arguments);               // each call
///
/// Registrars of one manager share the declarations, not the code: one FunctionID may be
/// bound to different code in each. The table grows to the highest registered ID plus one
/// and never shrinks; an ID beyond it, or a null entry, is only declared.
///
/// Memory: the registrar keeps a counted reference to `allocator`, from which its tables
/// and CFunctions come; a function's blobs come from the reflection layer's allocator
/// (ReflectionInterface::getMemoryAllocator) while a manager is stored, else from the
/// registrar's, and each CFunction frees them where they came from. The registrar owns its
/// CFunctions, and holds veskcommon (CommonLibraryHold), so that it may be destroyed after
/// the library's last close. Out of memory throws (Memory::OutOfMemoryException, std::bad_alloc from the
/// tables) and leaves the registrar as it was.
///
/// Threads: a SpinLock (spin count 4000) guards registering, the required list,
/// checkRegisteredFunctions and existsFunction. callFunction reads the table without it:
/// fill a registrar first, then call through it, from several threads at once if need be.
/// Copy, assignment and destruction take no lock and must not overlap other use.
///
/// Failures are assertions (the text is the condition, "\nError Message: " and the
/// message; where no condition is named it is empty), after which the call does nothing
/// more:
/// - internalRegister with a null function blob: "functionpointer is a zero pointer".
/// - callFunction with an ID at or beyond the table: condition "mCFunctions.size() >=
///   GetIDWrapperValue(id)", message "invalid functionID - internal error".
/// - callFunction of a declared function without code (or without the invoker that form
///   calls): "try to call not registered function" followed directly by its name.
/// - checkRegisteredFunctions: "the following functions are not registered:\n" and a line
///   per missing function, "Float (*Foo) (Integer32,Vec3f)\n", "void (*Foo) ()\n".
/// - the forwarding getters with an ID the manager does not hold: the manager's assertions.
class VESKCOMMON_API FunctionRegistrar {
public:
    typedef FunctionDeclarationManager::Signature Signature;

    /// A registrar with a declaration manager of its own, named "default"; the manager, the
    /// tables and the CFunctions come from `allocator`.
    explicit FunctionRegistrar(SharedPtr<Memory::Allocator> const& allocator);
    /// A registrar sharing `declarations`; its tables and CFunctions come from `allocator`.
    /// An empty `declarations` raises "!declarations.isNull()" with "a function registrar
    /// needs a declaration manager" and the registrar makes its own, as above.
    FunctionRegistrar(SharedPtr<FunctionDeclarationManager> const& declarations,
                      SharedPtr<Memory::Allocator> const& allocator);
    /// Shares `other`'s manager and allocator; holds copies of its CFunctions (each with
    /// private blobs) under the same IDs and of its required list; a lock of its own.
    FunctionRegistrar(FunctionRegistrar const& other);
    /// Shares `other`'s manager; its table becomes copies of `other`'s CFunctions, made from
    /// this registrar's allocator, and its required list a copy of `other`'s; its former
    /// CFunctions are destroyed. Keeps its allocator and lock. Assigning a registrar to
    /// itself changes nothing.
    FunctionRegistrar const& operator=(FunctionRegistrar const& other);
    /// Destroys every CFunction and releases the manager.
    ~FunctionRegistrar();

    /// Calls the function registered under `id` with `arguments` on `object` (the `this` of
    /// a member function; ignored by free functions) through its no-result invoker. No lock,
    /// no type check; an invoker that refuses the list (a wrong length) makes the call a
    /// silent no-op. The assertions above for an ID beyond the table or without code.
    void callFunction(FunctionID id, void* object, FunctionArgumentList const& arguments) {
        CFunction* entry = entryToCall(id, false);
        if (entry != nullptr) {
            entry->mInvoker(nullptr, entry, object, arguments);
        }
    }
    /// As above through the with-result invoker, which assigns the result to `*result` (out;
    /// a live value of the declared return type), left as it was when nothing is called.
    void callFunction(void* result, FunctionID id, void* object, FunctionArgumentList const& arguments) {
        CFunction* entry = entryToCall(id, true);
        if (entry != nullptr) {
            entry->mResultInvoker(result, entry, object, arguments);
        }
    }

    /// Declares `name` with `fullSignature` (no classifier, no argument names; an existing
    /// match is reused) and requires it; answers its ID.
    FunctionID addRequiredFunction(BasicString<char> const& name, Signature const& fullSignature);
    /// Requires the declared `id`. Each ID is listed once, in the order first required.
    void addRequiredFunction(FunctionID id);
    /// The required IDs in the order added.
    Container::Vector<FunctionID> const& getRequiredFunctions() const;
    /// Whether every required function has code here; false after the listing assertion.
    bool checkRegisteredFunctions();

    /// Whether `name` is declared with argument types matching `argumentSignature` (the
    /// manager's getFunctionID) and, unless `declarationIsEnough`, has code here.
    bool existsFunction(BasicString<char> const& name, Signature const& argumentSignature, bool declarationIsEnough);

    /// The manager's getFunctionID.
    FunctionID getFunctionID(BasicString<char> const& name, Signature const& argumentSignature);
    /// The manager's getFunctionIDWithFullSignature.
    FunctionID getFunctionIDWithFullSignature(BasicString<char> const& name, Signature const& fullSignature) const;
    /// The manager's getFunctionIDs.
    Container::Vector<FunctionID> const* getFunctionIDs(BasicString<char> const& name) const;
    /// The manager's getReturnValueType.
    Datatype::DatatypeID getReturnValueType(FunctionID id) const;
    /// The manager's getFunctionName.
    BasicString<char> getFunctionName(FunctionID id) const;
    /// The manager's getFullSignature.
    void getFullSignature(Signature& out, FunctionID id) const;
    /// The manager's getArgumentSignature.
    void getArgumentSignature(Signature& out, FunctionID id) const;
    /// The declaration manager.
    SharedPtr<FunctionDeclarationManager> const& getFunctionDeclarations() const;

protected:
    /// Registers code for `name` with `fullSignature` and answers its ID:
    /// 1. a null `functionBlob` raises "functionpointer is a zero pointer" and answers the
    ///    invalid ID;
    /// 2. the first declaration of `name` matching `fullSignature` by the full rule is
    ///    taken, or a new one is made (a different return type alone makes a new overload);
    /// 3. the function blob is a copy of `functionSize` bytes at `functionBlob`; with a
    ///    non-null `object` the object blob holds the pointer `object` (`objectSize`, the
    ///    size of a pointer);
    /// 4. the table grows to the ID plus one; an entry already there is destroyed and
    ///    replaced by a CFunction of `invoker` (no result) and `resultInvoker` (with result).
    FunctionID internalRegister(BasicString<char> const& name, CFunction::Invoker invoker,
                                CFunction::Invoker resultInvoker, void* object, unsigned int objectSize,
                                void const* functionBlob, unsigned int functionSize, Signature const& fullSignature);

private:
    friend class StandardDatatypes::Registration;  // binds a module's functions from its table
    template <class Target>
    friend FunctionID registerFunction(FunctionRegistrar& registrar, BasicString<char> const& name, Target target);
    template <class R, class... A>
    friend FunctionID registerFreeFunction(FunctionRegistrar& registrar, BasicString<char> const& name,
                                           R (*function)(A...));

    typedef Container::Vector<CFunction*> FunctionTable;

    /// The entry of `id` to call through the no-result or the with-result invoker; null
    /// after the assertions when there is none. Inline with the calls, so that a call costs
    /// the table lookup and the invoker only.
    CFunction* entryToCall(FunctionID id, bool withResult) {
        unsigned int index = GetIDWrapperValue(id);
        CFunction* entry = index < mCFunctions.size() ? mCFunctions[index] : nullptr;
        if (entry == nullptr || entry->mInvoker == nullptr || (withResult && entry->mResultInvoker == nullptr)) {
            reportNoEntry(id);
            return nullptr;
        }
        return entry;
    }
    /// The assertions of entryToCall for `id`; out of line, away from the calls' path.
    __attribute__((noinline, cold)) void reportNoEntry(FunctionID id) const;
    /// A table of copies of `source`'s entries made from this registrar's allocator.
    FunctionTable copyTable(FunctionTable const& source) const;
    /// Destroys every entry of `table` (made from this registrar's allocator).
    void destroyEntries(FunctionTable& table) const;

    /// First, so destroyed last: the entries and their names need the library's allocators.
    CommonLibraryHold mLibraryHold;
    SharedPtr<FunctionDeclarationManager> mDeclarations;
    FunctionTable mCFunctions;  ///< owned entries by FunctionID; null where only declared
    Container::Vector<FunctionID> mRequiredFunctions;
    SharedPtr<Memory::Allocator> mAllocator;
    Threading::SpinLock mLock;
};

}  // namespace Function
}  // namespace Reflection
}  // namespace Common
}  // namespace VESK

#endif

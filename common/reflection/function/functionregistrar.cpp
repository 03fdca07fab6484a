/*
 * Binds function IDs to callable entries. A declaration manager, which several registrars can
 * share, maps names and signatures to IDs, while each registrar owns a table with its CFunction
 * for an ID at the index of the ID's value, null where nothing is bound. Registration finds or
 * creates the declaration, copies the callable into an entry and stores that under the lock.
 * Required functions are kept as a separate list of IDs, which checkRegisteredFunctions compares
 * with the table to report those still unbound.
 */
#include <vesk/common/debug/assert.h>
#include <vesk/common/memory/checkednew.h>
#include <vesk/common/reflection/function/functionregistrar.h>
#include <vesk/common/reflection/reflectioninterface.h>

#include "reflection/function/signaturetext.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace VESK {
namespace Common {
namespace Reflection {
namespace Function {

using Threading::SpinLockGuard;

namespace {

// A registrar's CFunctions are plain structs in blocks of its allocator.
template <class... Args>
CFunction* makeEntry(SharedPtr<Memory::Allocator> const& allocator, Args&&... args) {
    void* memory = Memory::checkedAlloc(allocator, sizeof(CFunction));
    try {
        return new (memory) CFunction(std::forward<Args>(args)...);
    } catch (...) {
        // The constructor threw, so there is no object to destroy and only its memory goes back.
        allocator->free(memory);
        throw;
    }
}

// Undoes makeEntry, so the allocator must be the one the entry was made with. Null is accepted,
// which lets callers pass an empty table slot.
void destroyEntry(SharedPtr<Memory::Allocator> const& allocator, CFunction* entry) {
    if (entry != nullptr) {
        entry->~CFunction();
        allocator->free(entry);
    }
}

SharedPtr<FunctionDeclarationManager> makeDefaultDeclarations(SharedPtr<Memory::Allocator> const& allocator) {
    return SharedPtr<FunctionDeclarationManager>(
        Memory::checkedNew(new (allocator) FunctionDeclarationManager("default")));
}

// Falls back to a fresh default manager after the assertion, because the registrar's methods
// dereference mDeclarations without testing it.
SharedPtr<FunctionDeclarationManager> checkedDeclarations(SharedPtr<FunctionDeclarationManager> const& declarations,
                                                         SharedPtr<Memory::Allocator> const& allocator) {
    VESK_ASSERT(!declarations.isNull(), "a function registrar needs a declaration manager");
    return declarations.isNull() ? makeDefaultDeclarations(allocator) : declarations;
}

}  // namespace

FunctionRegistrar::FunctionRegistrar(SharedPtr<Memory::Allocator> const& allocator)
    : mDeclarations(makeDefaultDeclarations(allocator)),
      mCFunctions(allocator),
      mRequiredFunctions(allocator),
      mAllocator(allocator),
      mLock(4000) {}

FunctionRegistrar::FunctionRegistrar(SharedPtr<FunctionDeclarationManager> const& declarations,
                                     SharedPtr<Memory::Allocator> const& allocator)
    : mDeclarations(checkedDeclarations(declarations, allocator)),
      mCFunctions(allocator),
      mRequiredFunctions(allocator),
      mAllocator(allocator),
      mLock(4000) {}

FunctionRegistrar::FunctionRegistrar(FunctionRegistrar const& other)
    : mDeclarations(other.mDeclarations),
      mCFunctions(other.mAllocator),
      mRequiredFunctions(other.mAllocator),
      mAllocator(other.mAllocator),
      mLock(4000) {
    // The destructor does not run when a constructor throws, so the list is copied before the
    // entries: a failure here then has no entries to leak.
    mRequiredFunctions.assign(other.mRequiredFunctions.begin(), other.mRequiredFunctions.end());
    FunctionTable copies = copyTable(other.mCFunctions);
    mCFunctions.swap(copies);
}

FunctionRegistrar const& FunctionRegistrar::operator=(FunctionRegistrar const& other) {
    if (this == &other) {
        return *this;
    }
    // Everything that allocates happens on locals first, so an exception while copying leaves this
    // registrar as it was. The entries are made with this registrar's own allocator, which
    // assignment does not replace and which must later free them.
    Container::Vector<FunctionID> required(mAllocator);
    required.assign(other.mRequiredFunctions.begin(), other.mRequiredFunctions.end());
    FunctionTable entries = copyTable(other.mCFunctions);
    mDeclarations = other.mDeclarations;
    mRequiredFunctions.swap(required);
    mCFunctions.swap(entries);
    destroyEntries(entries);  // the former ones
    return *this;
}

FunctionRegistrar::~FunctionRegistrar() {
    destroyEntries(mCFunctions);
}

// Copies each entry to the same index, since the index is the ID's value. Empty slots stay null: a
// source with entries only at 0 and 3 gives four slots, with 1 and 2 null.
FunctionRegistrar::FunctionTable FunctionRegistrar::copyTable(FunctionTable const& source) const {
    FunctionTable copies(source.size(), nullptr, mAllocator);
    try {
        for (size_t i = 0; i < source.size(); ++i) {
            if (source[i] != nullptr) {
                copies[i] = makeEntry(mAllocator, *source[i]);
            }
        }
    } catch (...) {
        // The table holds raw pointers, so its own destruction would not free the entries copied
        // so far.
        destroyEntries(copies);
        throw;
    }
    return copies;
}

// Leaves the table at its size with null slots, so a second pass over it does nothing.
void FunctionRegistrar::destroyEntries(FunctionTable& table) const {
    for (CFunction*& entry : table) {
        destroyEntry(mAllocator, entry);
        entry = nullptr;
    }
}

// Binds a callable to the ID of its name and full signature and returns that ID. The callable's
// bytes are copied, so the caller's blob need not outlive the call. The size that follows the
// object pointer is ignored.
FunctionID FunctionRegistrar::internalRegister(BasicString<char> const& name, CFunction::Invoker invoker,
                                               CFunction::Invoker resultInvoker, void* object, unsigned int,
                                               void const* functionBlob, unsigned int functionSize,
                                               Signature const& fullSignature) {
    if (functionBlob == nullptr) {
        VESK_ASSERT_ALWAYS("functionpointer is a zero pointer");
        return FunctionID();
    }
    // An existing declaration is reused, so registering the same name and full signature again
    // reaches the same slot and replaces its entry.
    FunctionID id = mDeclarations->getFunctionIDWithFullSignature(name, fullSignature);
    if (id == FunctionID()) {
        id = mDeclarations->createFunctionDeclaration(name, fullSignature);
    }

    // Each function keeps its blobs' allocator: the datatype manager's destructor ends the
    // datatypes' registrars after the stored pointer went empty, so the reflection
    // allocator can no longer be looked up then.
    SharedPtr<Memory::Allocator> blobAllocator = ReflectionInterface::getMemoryAllocator();
    if (blobAllocator.isNull()) {
        blobAllocator = mAllocator;
    }
    void* function = Memory::checkedAlloc(blobAllocator, functionSize);
    std::memcpy(function, functionBlob, functionSize);
    void* objectBlob = nullptr;
    CFunction* entry = nullptr;
    try {
        if (object != nullptr) {
            // The blob holds the pointer's value, not the object, so the object itself is neither
            // copied nor owned here.
            objectBlob = Memory::checkedAlloc(blobAllocator, sizeof(object));
            std::memcpy(objectBlob, &object, sizeof(object));
        }
        entry = makeEntry(mAllocator, invoker, resultInvoker, function, functionSize, id, objectBlob,
                          static_cast<unsigned int>(sizeof(object)), mDeclarations, blobAllocator);
    } catch (...) {
        // No entry has taken the blobs over yet. They go back to blobAllocator, which may differ
        // from the registrar's own allocator.
        blobAllocator->free(function);
        if (objectBlob != nullptr) {
            blobAllocator->free(objectBlob);
        }
        throw;
    }

    // The entry is complete before the lock is taken, so only the change to the table happens
    // under it.
    SpinLockGuard guard(mLock);
    unsigned int index = GetIDWrapperValue(id);
    // The table grows just far enough for the ID: with 3 slots and an ID value of 5 it becomes 6
    // long, and slots 3 and 4 are null.
    if (index >= mCFunctions.size()) {
        try {
            mCFunctions.resize(static_cast<size_t>(index) + 1, nullptr);
        } catch (...) {
            // The entry is not in the table yet, so the destructor would never reach it.
            destroyEntry(mAllocator, entry);
            throw;
        }
    }
    destroyEntry(mAllocator, mCFunctions[index]);
    mCFunctions[index] = entry;
    return id;
}

// Tells apart an ID beyond the end of the table and one whose slot holds no entry.
void FunctionRegistrar::reportNoEntry(FunctionID id) const {
    if (GetIDWrapperValue(id) >= mCFunctions.size()) {
        VESK_ASSERT_COND(false, "mCFunctions.size() >= GetIDWrapperValue(id)", "invalid functionID - internal error");
    } else {
        VESK_ASSERT_ALWAYS("try to call not registered function" << mDeclarations->getFunctionName(id));
    }
}

FunctionID FunctionRegistrar::addRequiredFunction(BasicString<char> const& name, Signature const& fullSignature) {
    FunctionID id = mDeclarations->createFunctionDeclaration(name, fullSignature);
    addRequiredFunction(id);
    return id;
}

void FunctionRegistrar::addRequiredFunction(FunctionID id) {
    SpinLockGuard guard(mLock);
    // Keeps each ID once, so a missing function takes one line in the report however often it was
    // required.
    if (std::find(mRequiredFunctions.begin(), mRequiredFunctions.end(), id) == mRequiredFunctions.end()) {
        mRequiredFunctions.push_back(id);
    }
}

// Refers to the live list, so adding a required function can invalidate iterators a caller still
// holds.
Container::Vector<FunctionID> const& FunctionRegistrar::getRequiredFunctions() const {
    return mRequiredFunctions;
}

// True when every required function has an entry, and so also when none is required. Otherwise all
// missing ones are gathered into one report, a line each, such as "void (*move)
// (Integer32,Float)".
bool FunctionRegistrar::checkRegisteredFunctions() {
    SpinLockGuard guard(mLock);
    BasicString<char> lines;
    Signature signature(mAllocator);
    for (FunctionID id : mRequiredFunctions) {
        unsigned int index = GetIDWrapperValue(id);
        if (index < mCFunctions.size() && mCFunctions[index] != nullptr) {
            continue;
        }
        signature.clear();
        mDeclarations->getFullSignature(signature, id);
        lines += datatypeNameOf(returnTypeOf(signature));
        lines += " (*";
        lines += mDeclarations->getFunctionName(id);
        lines += ") ";
        appendArgumentTypes(lines, signature);
        lines += '\n';
    }
    if (lines.isEmpty()) {
        return true;
    }
    VESK_ASSERT_ALWAYS("the following functions are not registered:\n" << lines);
    return false;
}

// Matches on the argument types without the return type. Since declarations can be shared, an ID
// may be known and yet have no entry here; declarationIsEnough accepts that case.
bool FunctionRegistrar::existsFunction(BasicString<char> const& name, Signature const& argumentSignature,
                                       bool declarationIsEnough) {
    FunctionID id = mDeclarations->getFunctionID(name, argumentSignature);
    if (id == FunctionID()) {
        return false;
    }
    if (declarationIsEnough) {
        return true;
    }
    SpinLockGuard guard(mLock);
    unsigned int index = GetIDWrapperValue(id);
    return index < mCFunctions.size() && mCFunctions[index] != nullptr;
}

// This and the queries below ask only the declarations, so an ID they return need not be callable
// through this registrar.
FunctionID FunctionRegistrar::getFunctionID(BasicString<char> const& name, Signature const& argumentSignature) {
    return mDeclarations->getFunctionID(name, argumentSignature);
}

FunctionID FunctionRegistrar::getFunctionIDWithFullSignature(BasicString<char> const& name,
                                                             Signature const& fullSignature) const {
    return mDeclarations->getFunctionIDWithFullSignature(name, fullSignature);
}

Container::Vector<FunctionID> const* FunctionRegistrar::getFunctionIDs(BasicString<char> const& name) const {
    return mDeclarations->getFunctionIDs(name);
}

Datatype::DatatypeID FunctionRegistrar::getReturnValueType(FunctionID id) const {
    return mDeclarations->getReturnValueType(id);
}

BasicString<char> FunctionRegistrar::getFunctionName(FunctionID id) const {
    return mDeclarations->getFunctionName(id);
}

void FunctionRegistrar::getFullSignature(Signature& out, FunctionID id) const {
    mDeclarations->getFullSignature(out, id);
}

void FunctionRegistrar::getArgumentSignature(Signature& out, FunctionID id) const {
    mDeclarations->getArgumentSignature(out, id);
}

// Refers to the member itself, so a later assignment to the registrar changes what the caller
// sees.
SharedPtr<FunctionDeclarationManager> const& FunctionRegistrar::getFunctionDeclarations() const {
    return mDeclarations;
}

}  // namespace Function
}  // namespace Reflection
}  // namespace Common
}  // namespace VESK

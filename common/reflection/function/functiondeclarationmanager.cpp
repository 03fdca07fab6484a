/*
 * Registers function declarations and finds them again by name and signature. A table holds the
 * records, with each ID equal to its record's index, and a lookup maps each name to the IDs of its
 * overloads in order of declaration. Creating first searches for a compatible overload and returns
 * its ID, so repeated declarations do not pile up. The first element of a full signature is the
 * return type and the rest are the arguments. findOverload takes no lock itself and relies on its
 * callers holding mLock.
 */
#include <vesk/common/debug/assert.h>
#include <vesk/common/reflection/datatype/stringconversionfunctions.h>
#include <vesk/common/reflection/function/functiondeclarationmanager.h>
#include <vesk/common/reflection/reflectioninterface.h>

#include "reflection/function/signaturetext.h"
#include "utility/charclass.h"

#include <algorithm>
#include <utility>

namespace VESK {
namespace Common {
namespace Reflection {
namespace Function {

using Datatype::DatatypeID;
using Threading::SpinLockGuard;

typedef FunctionDeclarationManager::Signature Signature;
typedef FunctionDeclarationManager::FunctionDeclaration FunctionDeclaration;

namespace {

// The two IDs that lookups take for each other: those of "Integer32" and
// "UnsignedInteger32" in the stored datatype manager. Both invalid when there is no manager
// or it lacks either name: then only equal IDs match.
struct IntegerPair {
    // Built anew for each lookup of a known name, so the pair follows the datatype manager that is
    // stored at that moment.
    IntegerPair() {
        SharedPtr<Datatype::DatatypeManager> const& manager = ReflectionInterface::getDatatypeManager();
        if (manager.isNull()) {
            return;
        }
        DatatypeID signedID = manager->getDatatypeID("Integer32");
        DatatypeID unsignedID = manager->getDatatypeID("UnsignedInteger32");
        // Both members are set or neither, which lets compatible() test mSigned alone.
        if (signedID != DatatypeID() && unsignedID != DatatypeID()) {
            mSigned = signedID;
            mUnsigned = unsignedID;
        }
    }

    bool compatible(DatatypeID a, DatatypeID b) const {
        if (a == b) {
            return true;
        }
        // The exchange works in both directions: a function declared with Integer32 is found by a
        // query with UnsignedInteger32 and the other way round. It applies to this pair only;
        // other types have to be equal.
        return mSigned != DatatypeID() && ((a == mSigned && b == mUnsigned) || (a == mUnsigned && b == mSigned));
    }

    // Default-constructed and thus invalid until the constructor has found both names.
    DatatypeID mSigned;
    DatatypeID mUnsigned;
};

// The full rule compares every element; the argument rule compares `signature` (argument
// types only) with the declared signature behind its return type.
bool matches(Signature const& declared, Signature const& signature, bool withReturnType, IntegerPair const& pair) {
    // The shift into the declared signature. For a declared {R, A, B} and the argument query {A,
    // B} it is 1: the sizes agree as 3 = 2 + 1, and A is compared with element 1.
    size_t skipped = withReturnType ? 0 : 1;
    // The shift is added on the query's side, because subtracting it from an empty declared
    // signature would wrap around. Such a declaration is never matched by arguments alone.
    if (declared.size() != signature.size() + skipped) {
        return false;
    }
    for (size_t i = 0; i < signature.size(); ++i) {
        if (!pair.compatible(signature[i], declared[i + skipped])) {
            return false;
        }
    }
    return true;
}

FunctionDeclaration makeRecord(SharedPtr<Memory::Allocator> const& allocator, BasicString<char> const& classifier,
                               BasicString<char> const& name, FunctionID id, Signature const& fullSignature,
                               FunctionDeclarationManager::ArgumentNames const& argumentNames) {
    // The record's lists are created with the given allocator and then filled element by element,
    // so the new record has storage of its own.
    FunctionDeclaration record(allocator);
    record.mClassifier = classifier;
    record.mName = name;
    record.mID = id;
    record.mFullSignature.assign(fullSignature.begin(), fullSignature.end());
    record.mArgumentNames.assign(argumentNames.begin(), argumentNames.end());
    return record;
}

BasicString<char> trimmed(BasicString<char> const& text) {
    char const* chars = text.getCString();
    // The range [begin, end) shrinks from both sides. For blank text the first loop ends with
    // begin equal to end, the second does nothing, and the result is empty.
    unsigned int begin = 0;
    unsigned int end = text.getLength();
    while (begin < end && Text::isSpace(chars[begin])) {
        ++begin;
    }
    while (end > begin && Text::isSpace(chars[end - 1])) {
        --end;
    }
    return text.substr(begin, end - begin);
}

void appendSignatureText(BasicString<char>& text, BasicString<char> const& name, Signature const& fullSignature) {
    // Return type, blank, name, then the argument types, so that both signatures of an error
    // message have the same layout.
    text += datatypeNameOf(returnTypeOf(fullSignature));
    text += ' ';
    text += name;
    appendArgumentTypes(text, fullSignature);
}

}  // namespace

// --- FunctionIterator ------------------------------------------------------------------

BasicString<char> FunctionDeclarationManager::FunctionIterator::getFunctionName() const {
    // At the end there is no entry to read, so the getters answer with empty or invalid values
    // instead of dereferencing the end position.
    return reachedEnd() ? BasicString<char>() : mPosition->first;
}

FunctionID FunctionDeclarationManager::FunctionIterator::getFunctionID() const {
    return reachedEnd() ? FunctionID() : mPosition->second[mOverload];
}

void FunctionDeclarationManager::FunctionIterator::getFullSignature(Signature& out) const {
    // At the end out keeps its former content; a caller that reuses the vector must not take that
    // for a result.
    if (!reachedEnd()) {
        mManager->getFullSignature(out, getFunctionID());
    }
}

bool FunctionDeclarationManager::FunctionIterator::getNext() {
    if (reachedEnd()) {
        return false;
    }
    // Goes through the overloads of one name before the next name. If f has the IDs 0 and 2, g has
    // 1 and f comes first, the order is 0, 2, 1. Starting again at overload 0 is valid because a
    // name without overloads is not kept in the lookup.
    if (++mOverload >= mPosition->second.size()) {
        ++mPosition;
        mOverload = 0;
    }
    // False means that this step reached the end, so a loop reads the first function before it
    // calls getNext().
    return !reachedEnd();
}

FunctionDeclarationManager::FunctionIterator& FunctionDeclarationManager::FunctionIterator::operator++() {
    getNext();
    return *this;
}

bool FunctionDeclarationManager::FunctionIterator::reachedEnd() const {
    return mPosition == mEnd;
}

// --- FunctionDeclarationManager ----------------------------------------------------------

// A declaration table of this many records needs no growth while the standard functions and
// a small FSM set are declared.
constexpr unsigned int RESERVED_DECLARATIONS = 10;

FunctionDeclarationManager::FunctionDeclarationManager(BasicString<char> const& name)
    : mName(name),
      mNameLookUp(getAllocatorOrTemp()),
      mFunctionDeclarations(getAllocatorOrTemp()),
      mLock(4000),
      mNoArgumentNames(getAllocatorOrTemp()) {
    // Only capacity is set aside; the size stays 0, and the first declaration gets ID 0.
    mFunctionDeclarations.reserve(RESERVED_DECLARATIONS);
}

FunctionDeclarationManager::FunctionDeclarationManager(FunctionDeclarationManager const& other)
    : MemoryManaged(other),
      mName(other.mName),
      mNameLookUp(getAllocatorOrTemp()),
      mFunctionDeclarations(getAllocatorOrTemp()),
      mLock(4000),
      mNoArgumentNames(getAllocatorOrTemp()) {
    SharedPtr<Memory::Allocator> allocator = getAllocatorOrTemp();
    // Room for all records at once, so the table does not grow and move them during the loop.
    mFunctionDeclarations.reserve(std::max<size_t>(RESERVED_DECLARATIONS, other.mFunctionDeclarations.size()));
    for (FunctionDeclaration const& record : other.mFunctionDeclarations) {
        // Appending in the source's order keeps each record at the index its copied ID names.
        mFunctionDeclarations.push_back(makeRecord(allocator, record.mClassifier, record.mName, record.mID,
                                                   record.mFullSignature, record.mArgumentNames));
    }
    for (NameLookUp::value_type const& entry : other.mNameLookUp) {
        // A fresh list in this manager's allocator, so the copied lookup shares no storage with
        // the source.
        Container::Vector<FunctionID> overloads(allocator);
        overloads.assign(entry.second.begin(), entry.second.end());
        mNameLookUp.emplace_hint(mNameLookUp.end(), entry.first, std::move(overloads));
    }
}

FunctionDeclarationManager::~FunctionDeclarationManager() {}

FunctionID FunctionDeclarationManager::findOverload(BasicString<char> const& name, Signature const& signature,
                                                    bool withReturnType) const {
    // A name that was never declared ends the search before the datatype manager is consulted for
    // the integer pair.
    NameLookUp::const_iterator entry = mNameLookUp.find(name);
    if (entry == mNameLookUp.end()) {
        return FunctionID();
    }
    IntegerPair pair;
    // The earliest declared match wins. When overloads differ only in their return type, a search
    // by arguments returns the first one.
    for (FunctionID id : entry->second) {
        // No range check is needed, as the lookup holds only IDs whose records are in the table.
        if (matches(mFunctionDeclarations[GetIDWrapperValue(id)].mFullSignature, signature, withReturnType, pair)) {
            return id;
        }
    }
    return FunctionID();
}

bool FunctionDeclarationManager::existsFunctionDeclaration(BasicString<char> const& name,
                                                           Signature const& fullSignature) {
    SpinLockGuard guard(mLock);
    return findOverload(name, fullSignature, true) != FunctionID();
}

FunctionID FunctionDeclarationManager::createFunctionDeclaration(BasicString<char> const& name,
                                                                 Signature const& fullSignature) {
    // Declares without classifier and argument names; the lock is left to the overload that does
    // the work.
    return createFunctionDeclaration(name, fullSignature, BasicString<char>(), mNoArgumentNames);
}

FunctionID FunctionDeclarationManager::createFunctionDeclaration(BasicString<char> const& name,
                                                                 Signature const& fullSignature,
                                                                 BasicString<char> const& classifier,
                                                                 ArgumentNames const& argumentNames) {
    SpinLockGuard guard(mLock);
    // Search and insertion happen under one hold of the lock, so two threads cannot both find
    // nothing and declare the same function twice.
    FunctionID existing = findOverload(name, fullSignature, true);
    if (existing != FunctionID()) {
        // A known function may gain argument names later but does not lose or change them:
        // declared first without names, it takes those of the next call and ignores later ones.
        // Its classifier stays as first given.
        ArgumentNames& names = mFunctionDeclarations[GetIDWrapperValue(existing)].mArgumentNames;
        if (names.empty()) {
            names.assign(argumentNames.begin(), argumentNames.end());
        }
        return existing;
    }

    SharedPtr<Memory::Allocator> allocator = getAllocatorOrTemp();
    // Taken before the append, so the ID is exactly the index the new record will get.
    FunctionID id(static_cast<unsigned int>(mFunctionDeclarations.size()));
    // The record is complete before the lookup is touched; if building it throws, there is nothing
    // to undo.
    FunctionDeclaration record = makeRecord(allocator, classifier, name, id, fullSignature, argumentNames);
    NameLookUp::iterator entry = mNameLookUp.find(name);
    bool newName = entry == mNameLookUp.end();
    if (newName) {
        entry = mNameLookUp.emplace(name, Container::Vector<FunctionID>(allocator)).first;
    }
    // Two containers must change together, and either append can throw.
    try {
        entry->second.push_back(id);
        mFunctionDeclarations.push_back(std::move(record));
    } catch (...) {
        // Out of memory: no trace of the declaration stays, so the lookup and the table
        // still agree.
        if (!entry->second.empty() && entry->second.back() == id) {
            // The ID is at the back only if the first append succeeded, so older overloads of the
            // name are not removed by mistake.
            entry->second.pop_back();
        }
        // A name added by this call has no overload left. Keeping it would make getFunctionIDs()
        // return an empty list instead of null and give the iterator an entry without a first ID.
        if (newName) {
            mNameLookUp.erase(entry);
        }
        throw;
    }
    return id;
}

FunctionID FunctionDeclarationManager::createFunctionDeclaration(BasicString<char> const& name,
                                                                 Signature const& fullSignature,
                                                                 BasicString<char> const& classifier,
                                                                 BasicString<char> const& argumentNames) {
    SharedPtr<Memory::Allocator> allocator = getAllocatorOrTemp();
    ArgumentNames pieces(allocator);
    // Empty pieces vanish: "a,,b" gives two names. A piece of blanks survives the cut and becomes
    // an empty name, so "a, ,b" keeps three positions.
    Datatype::splitString(pieces, argumentNames, ',');
    ArgumentNames names(allocator);
    names.reserve(pieces.size());
    for (BasicString<char> const& piece : pieces) {
        // Removes the blanks around each comma, so "a, b" and "a,b" give the same names.
        names.push_back(trimmed(piece));
    }
    return createFunctionDeclaration(name, fullSignature, classifier, names);
}

FunctionID FunctionDeclarationManager::getFunctionID(BasicString<char> const& name,
                                                     Signature const& argumentSignature) {
    SpinLockGuard guard(mLock);
    // The signature holds the arguments only; a return type in it would be compared as the first
    // argument.
    return findOverload(name, argumentSignature, false);
}

FunctionID FunctionDeclarationManager::getFunctionIDWithFullSignature(BasicString<char> const& name,
                                                                      Signature const& fullSignature) {
    SpinLockGuard guard(mLock);
    return findOverload(name, fullSignature, true);
}

Container::Vector<FunctionID> const* FunctionDeclarationManager::getFunctionIDs(BasicString<char> const& name) {
    SpinLockGuard guard(mLock);
    NameLookUp::const_iterator entry = mNameLookUp.find(name);
    // Points at the list inside the lookup, not at a copy, so overloads declared later appear in
    // the same list. Null means that the name is unknown.
    return entry == mNameLookUp.end() ? nullptr : &entry->second;
}

bool FunctionDeclarationManager::checkSignatureQuery(FunctionID functionID) const {
    // IDs run from 0 to size - 1: with three records, 0, 1 and 2 are known and 3 is reported.
    bool known = GetIDWrapperValue(functionID) < mFunctionDeclarations.size();
    if (!known) {
        VESK_ASSERT_ALWAYS("invalid functionID: " << GetIDWrapperValue(functionID));
    }
    return known;
}

bool FunctionDeclarationManager::checkRecordQuery(FunctionID functionID) const {
    bool known = GetIDWrapperValue(functionID) < mFunctionDeclarations.size();
    VESK_ASSERT_COND(known, "mFunctionDeclarations.size() > GetIDWrapperValue(functionID)", "invalid functionID");
    return known;
}

DatatypeID FunctionDeclarationManager::getReturnValueType(FunctionID functionID) {
    SpinLockGuard guard(mLock);
    if (!checkSignatureQuery(functionID)) {
        return DatatypeID();
    }
    return returnTypeOf(mFunctionDeclarations[GetIDWrapperValue(functionID)].mFullSignature);
}

void FunctionDeclarationManager::getArgumentSignature(Signature& out, FunctionID functionID) {
    SpinLockGuard guard(mLock);
    // For an unknown ID out is left as it was, not emptied.
    if (!checkSignatureQuery(functionID)) {
        return;
    }
    Signature const& full = mFunctionDeclarations[GetIDWrapperValue(functionID)].mFullSignature;
    // Cleared before the size test, so a function without arguments gives an empty list instead of
    // the caller's old content.
    out.clear();
    // Beyond the return type there must be something to copy; the test also keeps size() - 1 from
    // wrapping around for an empty signature.
    if (full.size() > 1) {
        out.resize(full.size() - 1);
        std::copy(full.begin() + 1, full.end(), out.begin());
    }
}

void FunctionDeclarationManager::getFullSignature(Signature& out, FunctionID functionID) {
    SpinLockGuard guard(mLock);
    if (!checkSignatureQuery(functionID)) {
        return;
    }
    Signature const& full = mFunctionDeclarations[GetIDWrapperValue(functionID)].mFullSignature;
    out.assign(full.begin(), full.end());
}

BasicString<char> FunctionDeclarationManager::getFunctionName(FunctionID functionID) {
    SpinLockGuard guard(mLock);
    if (!checkRecordQuery(functionID)) {
        return BasicString<char>();
    }
    // Returned by value and copied while the lock is held, so the result does not depend on the
    // table afterwards.
    return mFunctionDeclarations[GetIDWrapperValue(functionID)].mName;
}

BasicString<char> FunctionDeclarationManager::getName() const {
    return mName;
}

FunctionDeclarationManager::ArgumentNames const& FunctionDeclarationManager::getSignatureNames(
    FunctionID functionID) const {
    if (!checkRecordQuery(functionID)) {
        // The function returns a reference, so an unknown ID needs a lasting empty list to refer
        // to; a temporary would be gone on return.
        return mNoArgumentNames;
    }
    // Refers into the record itself. Copy the names if they are needed beyond the next
    // declaration, since a growing table may move its records.
    return mFunctionDeclarations[GetIDWrapperValue(functionID)].mArgumentNames;
}

BasicString<char> const& FunctionDeclarationManager::getClassifier(FunctionID functionID) const {
    if (!checkRecordQuery(functionID)) {
        // An empty member text serves unknown IDs, for the same reason as the empty list of names.
        return mNoText;
    }
    return mFunctionDeclarations[GetIDWrapperValue(functionID)].mClassifier;
}

BasicString<char> FunctionDeclarationManager::createSignatureErrorMsg(BasicString<char> const& prefix,
                                                                      BasicString<char> const& name,
                                                                      Signature const& first,
                                                                      Signature const& second) {
    // The order of the two signatures matters: the first is printed as the existing one and the
    // second as the expected one, both under the same name.
    BasicString<char> text(prefix);
    text += "\n existing signature: ";
    appendSignatureText(text, name, first);
    text += "\n expected signature: ";
    appendSignatureText(text, name, second);
    return text;
}

FunctionDeclarationManager::FunctionIterator FunctionDeclarationManager::getFunctionIterator() {
    // The iterator keeps positions in the name lookup and a pointer to this manager, so it must
    // not outlive the manager.
    return FunctionIterator(this, mNameLookUp.begin(), mNameLookUp.end());
}

}  // namespace Function
}  // namespace Reflection
}  // namespace Common
}  // namespace VESK

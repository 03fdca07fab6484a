#ifndef VESK_COMMON_REFLECTION_FUNCTION_FUNCTIONDECLARATIONMANAGER_H
#define VESK_COMMON_REFLECTION_FUNCTION_FUNCTIONDECLARATIONMANAGER_H

#include <vesk/common/api.h>
#include <vesk/common/container/stringlookup.h>
#include <vesk/common/container/vector.h>
#include <vesk/common/library.h>
#include <vesk/common/memory/allocator.h>
#include <vesk/common/memory/memorymanaged.h>
#include <vesk/common/memory/sharedptr.h>
#include <vesk/common/reflection/datatype/datatypeid.h>
#include <vesk/common/reflection/function/functionid.h>
#include <vesk/common/threading/spinlock.h>
#include <vesk/common/utility/basicstring.h>

namespace VESK {
namespace Common {
namespace Reflection {
namespace Function {

/// The directory of the functions that formulas, FSM commands and remote callers may name.
/// A declaration says that a function of a name and a full signature exists; the code that
/// runs is bound later, per FunctionRegistrar, under the declaration's FunctionID:
///
///     SharedPtr<FunctionDeclarationManager> declarations(
///         new (allocator) FunctionDeclarationManager("functions"));
///     FunctionID id = declarations->createFunctionDeclaration("Distance", signature);
///     ...
///     FunctionID found = declarations->getFunctionID("Distance", argumentTypes);
///
/// A full signature is a list of DatatypeIDs: the return type (VOID_DATATYPE_ID for a
/// function without result), then the argument types in order; an argument signature is
/// the same list without the return type. One name may carry several declarations
/// (overloads) with different signatures. IDs count from 0 in declaration order and are
/// never reused; nothing is ever removed.
///
/// Signatures match element by element, with one relaxation: the IDs of "Integer32" and
/// "UnsignedInteger32" in the datatype manager that ReflectionInterface stores stand for
/// each other (without a stored manager only equal IDs match); "void" and the invalid ID
/// match only themselves. The argument rule compares the argument types only, the full
/// rule the return type too. A lookup walks the name's overloads in declaration order and
/// answers the first that matches.
///
/// The manager takes its tables from the allocator it was made from (the library's
/// temporary allocator for one not made by `new`); it is shared through SharedPtr by
/// registrars and callable functions and dies with the last of them, which may come after
/// the library's last close (the manager holds veskcommon: CommonLibraryHold).
///
/// Threads: a SpinLock (spin count 4000) guards declaring and the lookups by name and ID,
/// so two threads declaring the same new signature get one ID. getName, getSignatureNames,
/// getClassifier and FunctionIterator read without it: declare while loading, then read.
///
/// Failures are assertions, after which the call answers as described (the text is the
/// condition, "\nError Message: " and the message):
/// - getReturnValueType, getArgumentSignature, getFullSignature with an ID outside the
///   table: no condition, "invalid functionID: " and the ID in decimal.
/// - getFunctionName, getSignatureNames, getClassifier with such an ID: condition
///   "mFunctionDeclarations.size() > GetIDWrapperValue(functionID)", message "invalid
///   functionID".
/// A name without declarations is no error. Out of memory throws (std::bad_alloc from the
/// tables) and leaves the manager as it was.
class VESKCOMMON_API FunctionDeclarationManager : public Memory::MemoryManaged {
public:
    typedef Container::Vector<Datatype::DatatypeID> Signature;
    typedef Container::Vector<BasicString<char>> ArgumentNames;

    /// One declaration; its ID is its index in the table.
    struct FunctionDeclaration {
        /// An empty record whose lists live on `allocator`.
        explicit FunctionDeclaration(SharedPtr<Memory::Allocator> const& allocator)
            : mFullSignature(allocator), mArgumentNames(allocator) {}

        BasicString<char> mClassifier;  ///< free text given at declaration, empty by default
        BasicString<char> mName;
        FunctionID mID;
        Signature mFullSignature;      ///< return type, then the argument types
        ArgumentNames mArgumentNames;  ///< empty, or one per argument (not checked)
    };

    /// A cursor over every declaration: names in byte order (strcmp order), each name's
    /// overloads in declaration order. A plain copyable value over the manager's lookup,
    /// read without the lock; it stays valid while no declaration is added.
    ///
    ///     for (FunctionIterator it = declarations->getFunctionIterator(); !it.reachedEnd(); ++it) {
    ///         use(it.getFunctionName(), it.getFunctionID());
    ///     }
    class VESKCOMMON_API FunctionIterator {
    public:
        /// The current name; empty past the end.
        BasicString<char> getFunctionName() const;
        /// The current overload's ID; the invalid ID past the end.
        FunctionID getFunctionID() const;
        /// Fills `out` (out) with the current overload's full signature, as the manager's
        /// getFullSignature does; past the end `out` is left untouched.
        void getFullSignature(Signature& out) const;
        /// Moves to the next declaration; answers whether the cursor stands on one. Past the
        /// end nothing moves and the answer is false.
        bool getNext();
        /// getNext, answering the iterator.
        FunctionIterator& operator++();
        /// Whether the cursor is past the last declaration.
        bool reachedEnd() const;

    private:
        friend class FunctionDeclarationManager;
        typedef Container::StringLookUp<Container::Vector<FunctionID>>::const_iterator Position;

        FunctionIterator(FunctionDeclarationManager* manager, Position position, Position end)
            : mManager(manager), mPosition(position), mEnd(end), mOverload(0) {}

        FunctionDeclarationManager* mManager;
        Position mPosition;
        Position mEnd;
        unsigned int mOverload;  ///< index in the current name's overload list
    };

    /// An empty manager called `name` ("default" for the one a registrar makes itself).
    explicit FunctionDeclarationManager(BasicString<char> const& name);
    /// A deep copy: the name, every declaration under its ID, the lookup; the copy's tables
    /// live on the copy's allocator and it has a lock of its own. Takes no lock: the source
    /// must not change meanwhile.
    FunctionDeclarationManager(FunctionDeclarationManager const& other);
    ~FunctionDeclarationManager() override;

    FunctionDeclarationManager& operator=(FunctionDeclarationManager const&) = delete;

    /// Whether a declaration of `name` matches `fullSignature` by the full rule.
    bool existsFunctionDeclaration(BasicString<char> const& name, Signature const& fullSignature);

    /// Declares `name` with `fullSignature`, an empty classifier and no argument names; see
    /// the full form.
    FunctionID createFunctionDeclaration(BasicString<char> const& name, Signature const& fullSignature);
    /// Declares `name` with `fullSignature` and answers its ID. When a declaration of the
    /// name already matches by the full rule (its Integer32 where this one has
    /// UnsignedInteger32, say), that first match's ID is answered instead, and its argument
    /// names become `argumentNames` only if it has none; its classifier and signature stay.
    /// The test and the insertion are one step under the lock.
    FunctionID createFunctionDeclaration(BasicString<char> const& name, Signature const& fullSignature,
                                         BasicString<char> const& classifier, ArgumentNames const& argumentNames);
    /// As above with the argument names as one text: cut at each "," (runs of commas and
    /// commas at either end give no name), blanks (the C locale's isspace) trimmed from both
    /// ends of each piece; a piece of blanks alone gives an empty name. ", x ,,y," gives x
    /// and y.
    FunctionID createFunctionDeclaration(BasicString<char> const& name, Signature const& fullSignature,
                                         BasicString<char> const& classifier,
                                         BasicString<char> const& argumentNames);

    /// The first overload of `name` whose argument types match `argumentSignature` (the
    /// argument rule); the invalid ID when there is none.
    FunctionID getFunctionID(BasicString<char> const& name, Signature const& argumentSignature);
    /// The first overload of `name` matching `fullSignature` by the full rule; the invalid
    /// ID when there is none.
    FunctionID getFunctionIDWithFullSignature(BasicString<char> const& name, Signature const& fullSignature);
    /// The IDs of `name`'s overloads in declaration order, valid as long as the manager; null
    /// for a name without declarations.
    Container::Vector<FunctionID> const* getFunctionIDs(BasicString<char> const& name);

    /// The return type of `functionID`; the invalid DatatypeID after the assertion for an ID
    /// outside the table.
    Datatype::DatatypeID getReturnValueType(FunctionID functionID);
    /// Replaces the content of `out` (out) with the argument types of `functionID`; an ID
    /// outside the table leaves `out` untouched after the assertion.
    void getArgumentSignature(Signature& out, FunctionID functionID);
    /// Replaces the content of `out` (out) with the full signature of `functionID`; an ID
    /// outside the table leaves `out` untouched after the assertion.
    void getFullSignature(Signature& out, FunctionID functionID);
    /// A copy of the name of `functionID`; empty after the assertion for an ID outside the
    /// table.
    BasicString<char> getFunctionName(FunctionID functionID);

    /// A copy of the manager's name.
    BasicString<char> getName() const;
    /// The argument names of `functionID` (valid until the next declaration); an empty list
    /// after the assertion for an ID outside the table.
    ArgumentNames const& getSignatureNames(FunctionID functionID) const;
    /// The classifier of `functionID` (valid until the next declaration); an empty text after
    /// the assertion for an ID outside the table.
    BasicString<char> const& getClassifier(FunctionID functionID) const;

    /// The text of a signature mismatch: `prefix`, "\n existing signature: ", the text of
    /// `first`, "\n expected signature: ", the text of `second`. The text of a full signature
    /// is its return type's name, " ", `name`, "(", the argument types' names separated by
    /// ",", ")": "Float f(UnsignedInteger32,Vec3f)", "void f()". Names are the stored
    /// datatype manager's ("void" for VOID_DATATYPE_ID, empty for an ID it does not hold).
    BasicString<char> createSignatureErrorMsg(BasicString<char> const& prefix, BasicString<char> const& name,
                                              Signature const& first, Signature const& second);

    /// A cursor at the first declaration (at its end at once for an empty manager).
    FunctionIterator getFunctionIterator();

private:
    typedef Container::StringLookUp<Container::Vector<FunctionID>> NameLookUp;

    /// The first overload of `name` matching `signature` by the full rule (`withReturnType`)
    /// or the argument rule; the invalid ID when none. Called under the lock.
    FunctionID findOverload(BasicString<char> const& name, Signature const& signature, bool withReturnType) const;
    /// Whether `functionID` indexes a record; otherwise raises the assertion of the
    /// signature queries ("invalid functionID: <id>").
    bool checkSignatureQuery(FunctionID functionID) const;
    /// Whether `functionID` indexes a record; otherwise raises the assertion of the name,
    /// argument-name and classifier queries.
    bool checkRecordQuery(FunctionID functionID) const;

    /// First, so destroyed last: the names and tables need the library's allocators.
    CommonLibraryHold mLibraryHold;
    BasicString<char> mName;
    NameLookUp mNameLookUp;  ///< name -> IDs of its overloads in declaration order
    Container::Vector<FunctionDeclaration> mFunctionDeclarations;  ///< indexed by FunctionID
    Threading::SpinLock mLock;
    ArgumentNames const mNoArgumentNames;  ///< the answer for an ID outside the table
    BasicString<char> const mNoText;
};

}  // namespace Function
}  // namespace Reflection
}  // namespace Common
}  // namespace VESK

#endif

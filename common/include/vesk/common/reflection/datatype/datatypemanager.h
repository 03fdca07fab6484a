#ifndef VESK_COMMON_REFLECTION_DATATYPE_DATATYPEMANAGER_H
#define VESK_COMMON_REFLECTION_DATATYPE_DATATYPEMANAGER_H

#include <vesk/common/api.h>
#include <vesk/common/container/stringlookup.h>
#include <vesk/common/container/vector.h>
#include <vesk/common/library.h>
#include <vesk/common/memory/allocator.h>
#include <vesk/common/memory/memorymanaged.h>
#include <vesk/common/memory/sharedptr.h>
#include <vesk/common/reflection/datatype/datatype.h>
#include <vesk/common/reflection/datatype/datatypeid.h>
#include <vesk/common/reflection/datatype/nfdatatype.h>
#include <vesk/common/reflection/datatype/typeddatatype.h>
#include <vesk/common/utility/basicstring.h>

#include <type_traits>
#include <typeinfo>

namespace VESK {
namespace Common {
namespace Reflection {
namespace Datatype {

class DatatypeBase;

/// The datatype class of the value type T: Datatype<T> for the basic (arithmetic) types,
/// NFDatatype<T>, which adds the operators, for the others.
template <class T>
using DatatypeClassOf = typename std::conditional<std::is_arithmetic<T>::value, Datatype<T>, NFDatatype<T>>::type;

/// What one module binds when it registers the value type T: the address of its own pointer
/// for T (TypedDatatype<T>::getInstance of that module) and its own operator functions. A
/// module's registration hands its binding to DatatypeManager::bindDatatype, so that the code
/// that registers can live in another module (veskcommon) and still bind the caller.
template <class T>
struct ModuleBinding {
    TypedDatatype<T>** pointer;          ///< the module's pointer for T
    NFOperatorFunctions<T> operators;    ///< the module's operators (all null for a basic T)

    /// The calling module's binding: compiled into each module, hidden, so that it names that
    /// module's pointer and code even when another module exports the same template.
    __attribute__((visibility("hidden"))) static constexpr ModuleBinding thisModule() {
        return ModuleBinding{&TypedDatatype<T>::mInstance, NFOperatorFunctions<T>::thisModule()};
    }
};

/// The registry of the kit's value types. Each datatype is registered under three keys at
/// once: its datatype name ("Integer32", "Container[Vec3f]"), the type name of its C++ value
/// type (`typeid(T).name()`), and its DatatypeID, the index of its object in the table. The
/// kit shares one manager (ReflectionInterface::getDatatypeManager); every module (library,
/// host) that handles datatypes registers its value types into it, which creates each
/// type's object once and binds every later module to it:
///
///     NFDatatype<Math::Vec3<float>>* vec3f =
///         manager->registerDatatype<Math::Vec3<float>>("Vec3f", defaultValue, &stringToVec3f);
///
/// registerStandardDatatypes (registerstandarddatatypes.h) registers the 42 built-in types
/// that way. Datatypes of other classes are entered with the same steps by hand:
///
///     if (manager->checkExistance(name, typeName)) {
///         DatatypeBase* existing = manager->getDatatype(manager->getDatatypeID(name));
///         ...                                          // bind to the existing object
///     } else {
///         DatatypeID id = manager->getNextDatatypeID();
///         DatatypeBase* made = ...;                    // an object answering `id`
///         manager->appendDatatype(made, name, typeName);
///     }
///
/// IDs are handed out from 0 in registration order and never reused; nothing is ever
/// unregistered. The manager owns the datatype objects and deletes them, in ascending ID
/// order, when it is destroyed. Its lookups and table take their memory from the allocator
/// the manager was made from (the library's temporary allocator for a manager not made by
/// `new`), which getMemoryAllocator answers and from which datatype objects are made. It
/// holds veskcommon (CommonLibraryHold), so a host may release it before or after the
/// library's last close.
///
/// No lock: registration belongs to start-up on one thread; afterwards the lookups may run
/// on any thread while nothing registers.
///
/// Assertions (the text is the condition, "\nError Message: " and the message; nothing is
/// thrown):
/// - checkExistance, the type name held under another datatype name: condition
///   "typeIDIter == mTypeIDNameMapping.end()", message "datatype: <type name> already
///   registered with the name: <name held for the type name>".
/// - checkExistance, the datatype name held for another or no type name: condition
///   "nameIter->second == typeIDIter->second", message "datatype: <type name> already
///   registered with the name: <name held for the type name, or nothing> instead of:
///   <name>".
/// - getDatatypeName, an ID of the table without a name: no condition, "cannot find
///   datatypename - internal error - please report".
/// - finishInitialization, empty table entries: no condition, "the following datatypes are
///   not registered and will cause errors:/n" and each missing name followed by "\n".
class VESKCOMMON_API DatatypeManager : public Memory::MemoryManaged {
public:
    /// Empty lookups and table.
    DatatypeManager();
    /// Deletes every datatype object in ascending ID order, empties the table, then clears
    /// the type-name lookup, frees the table and clears the name lookup.
    ~DatatypeManager() override;

    DatatypeManager(DatatypeManager const&) = delete;
    DatatypeManager& operator=(DatatypeManager const&) = delete;

    /// Whether the datatype `name` is registered for the value type `typeName`:
    /// - neither is held: false (a new datatype);
    /// - only the type name is held, under another name: false, after the first assertion
    ///   of the class comment (registering it then gives the type a second datatype, and the
    ///   type name goes over to the new one);
    /// - both are held with one ID: true;
    /// - the name is held for another or no type name: true, after the second assertion.
    bool checkExistance(BasicString<char> const& name, BasicString<char> const& typeName) const;

    /// The ID registered for `name`, compared exactly. When none is: VOID_DATATYPE_ID for
    /// "void" in any case of its letters, else the invalid ID; no report.
    DatatypeID getDatatypeID(BasicString<char> const& name) const;

    /// "void" for VOID_DATATYPE_ID; the empty name, without report, for an ID at or beyond
    /// the table (the invalid one included); else the first datatype name, in byte order,
    /// registered for `id` (the empty name after an assertion when there is none).
    BasicString<char> getDatatypeName(DatatypeID id) const;

    /// The object of `id`; null for an ID at or beyond the table (VOID_DATATYPE_ID and the
    /// invalid ID included) and for an entry appended empty.
    DatatypeBase* getDatatype(DatatypeID id) const {
        unsigned int index = GetIDWrapperValue(id);
        return index < mDatatypes.size() ? mDatatypes[index] : nullptr;
    }

    /// The ID the next appended datatype gets: the size of the table.
    DatatypeID getNextDatatypeID() const;

    /// Enters a new datatype: appends `datatype` to the table and enters `name` and
    /// `typeName` with its ID (getNextDatatypeID at the call) in the lookups; answers the
    /// ID. Call it only when checkExistance answered false for the two names. `datatype`
    /// (owned by the manager from now on) must answer that ID from getDatatypeID; null keeps
    /// the ID and the names for an object that could not be made (getDatatype answers null
    /// for it, finishInitialization reports it). An object answering another ID raises
    /// "datatype->getDatatypeID() == getNextDatatypeID()" with "a datatype has to answer the
    /// ID it is appended under" and is refused (still the caller's); the answer is then the
    /// invalid ID. Out of memory throws std::bad_alloc and leaves the manager, and the
    /// object's ownership, unchanged.
    DatatypeID appendDatatype(DatatypeBase* datatype, BasicString<char> const& name,
                              BasicString<char> const& typeName);

    /// Reports every empty entry of the table, by its name, in one assertion.
    void finishInitialization();

    /// Registers the value type T under the datatype `name` for the calling module and
    /// answers its object (a Datatype<T> for the basic types, an NFDatatype<T> otherwise):
    /// 1. When the calling module already holds an object of T: the assertion (no condition)
    ///    "try to register DataType \"<name>\" but exists already with name \"<held name>\" !",
    ///    and the held object; nothing else changes, whichever manager is called.
    /// 2. When the manager holds `name` for T (typeid(T).name(), the same text in every
    ///    module): the module is bound to that object, its parse and operator functions
    ///    installed (`parseFunction` only when not null); no ID is added.
    /// 3. When `name` is held for another (or no) value type: checkExistance's assertion B,
    ///    then null, and nothing is bound (values of another type would be misread).
    /// 4. Otherwise a new object of T, made from the manager's allocator with a copy of
    ///    `defaultValue` and `parseFunction` (may be null), is entered under the next ID; the
    ///    type name then maps to it (after checkExistance's assertion A when another name held
    ///    it). When the allocator has no memory for it: condition "datatype != NULL" with
    ///    "cannot allocate the datatype object of: <name>", null, and nothing entered.
    /// Out of memory in the lookups throws (std::bad_alloc) with nothing entered or bound.
    /// Start-up only: not while another registration or a lookup runs.
    ///
    /// Hidden in every module, although the class is exported: each module's copy must hand
    /// over that module's own binding, and an exported copy could be interposed by another
    /// module's. The work is bindDatatype's.
    template <class T>
    __attribute__((visibility("hidden"))) DatatypeClassOf<T>* registerDatatype(BasicString<char> const& name,
                                                                               T const& defaultValue,
                                                                               ValueParseFunction<T> parseFunction) {
        return bindDatatype<T>(name, defaultValue, parseFunction, ModuleBinding<T>::thisModule());
    }

    /// registerDatatype for the module whose binding is `module` (in: its pointer for T,
    /// which it sets, and its operator functions); the same steps, answers and reports, with
    /// "the calling module" read as that module. Compiled once in veskcommon for the 42
    /// built-in value types.
    template <class T>
    DatatypeClassOf<T>* bindDatatype(BasicString<char> const& name, T const& defaultValue,
                                     ValueParseFunction<T> parseFunction, ModuleBinding<T> const& module);

    /// The allocator the manager takes its memory from.
    SharedPtr<Memory::Allocator> const& getMemoryAllocator() const { return mMemoryAllocator; }

private:
    /// First, so destroyed last: the names and the datatype objects need the library's allocators.
    CommonLibraryHold mLibraryHold;
    SharedPtr<Memory::Allocator> mMemoryAllocator;  ///< counted copy of the base's allocator
    Container::StringLookUp<DatatypeID> mNameIDMapping;
    Container::StringLookUp<DatatypeID> mTypeIDNameMapping;
    Container::Vector<DatatypeBase*> mDatatypes;  ///< owned objects by ID
};

template <class T>
DatatypeClassOf<T>* DatatypeManager::bindDatatype(BasicString<char> const& name, T const& defaultValue,
                                                  ValueParseFunction<T> parseFunction, ModuleBinding<T> const& module) {
    typedef DatatypeClassOf<T> Class;
    TypedDatatype<T>* held = *module.pointer;
    if (held != nullptr) {
        VESK_ASSERT_ALWAYS("try to register DataType \"" << name << "\" but exists already with name \""
                                                          << held->getName() << "\" !");
        return static_cast<Class*>(held);
    }
    BasicString<char> typeName(typeid(T).name());
    if (checkExistance(name, typeName)) {
        DatatypeID id = getDatatypeID(name);
        Container::StringLookUp<DatatypeID>::const_iterator typeIter = mTypeIDNameMapping.find(typeName);
        if (typeIter == mTypeIDNameMapping.end() || typeIter->second != id) {
            return nullptr;  // the name belongs to another value type
        }
        TypedDatatype<T>* existing = static_cast<TypedDatatype<T>*>(getDatatype(id));
        if (existing == nullptr) {
            return nullptr;
        }
        existing->bindModule(module.pointer);
        if constexpr (std::is_arithmetic<T>::value) {
            return Class::attachInstance(existing, parseFunction);
        } else {
            return Class::attachInstance(existing, parseFunction, module.operators);
        }
    }
    Class* made = nullptr;
    if constexpr (std::is_arithmetic<T>::value) {
        made = Class::createInstance(name, getNextDatatypeID(), defaultValue, parseFunction, mMemoryAllocator);
    } else {
        made = Class::createInstance(name, getNextDatatypeID(), defaultValue, parseFunction, module.operators,
                                     mMemoryAllocator);
    }
    VESK_ASSERT_COND(made != nullptr, "datatype != NULL", "cannot allocate the datatype object of: " << name);
    if (made == nullptr) {
        return nullptr;
    }
    try {
        made->bindModule(module.pointer);
        appendDatatype(made, name, typeName);
    } catch (...) {
        delete made;  // clears the module's pointer again
        throw;
    }
    return made;
}

// The registration of the built-in value types, compiled in veskcommon. The declarations name
// no member of the datatype classes, so that they do not instantiate them here.
#define VESK_BIND_DATATYPE_EXTERN(E)                                                                        \
    extern template VESKCOMMON_API DatatypeClassOf<E>* DatatypeManager::bindDatatype<E>(                  \
        BasicString<char> const&, E const&, ValueParseFunction<E>, ModuleBinding<E> const&);              \
    extern template VESKCOMMON_API DatatypeClassOf<Container::Vector<E>>*                                  \
    DatatypeManager::bindDatatype<Container::Vector<E>>(BasicString<char> const&, Container::Vector<E> const&, \
                                                        ValueParseFunction<Container::Vector<E>>,             \
                                                        ModuleBinding<Container::Vector<E>> const&);
VESK_DATATYPE_SERIALIZER_ELEMENTS(VESK_BIND_DATATYPE_EXTERN)
#undef VESK_BIND_DATATYPE_EXTERN

}  // namespace Datatype
}  // namespace Reflection
}  // namespace Common
}  // namespace VESK

#endif

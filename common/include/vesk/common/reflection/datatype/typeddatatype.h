#ifndef VESK_COMMON_REFLECTION_DATATYPE_TYPEDDATATYPE_H
#define VESK_COMMON_REFLECTION_DATATYPE_TYPEDDATATYPE_H

#include <vesk/common/container/vector.h>
#include <vesk/common/debug/assert.h>
#include <vesk/common/reflection/datatype/datatypebase.h>
#include <vesk/common/reflection/datatype/datatypeid.h>

#include <typeinfo>

namespace VESK {
namespace Common {
namespace Reflection {
namespace Datatype {

/// The datatype object of the value type T, as far as it is shared between modules. The
/// process has one such object per T (a Datatype<T> or NFDatatype<T>, made by the first
/// module that registers T, owned by the DatatypeManager); every module that compiles this
/// template (veskcommon, veskcontrol, a host, a test executable) keeps a pointer of its own
/// to it, set when that module registers T (DatatypeManager::registerDatatype, which hands the
/// address of that module's pointer to the registration: ModuleBinding). The object records
/// the address of each module's pointer and, as it dies, writes null through all of them, so
/// that no module keeps a pointer to a freed object:
///
///     if (TypedDatatype<float>::exists()) {
///         DatatypeID id = GET_DATATYPE_ID(float);   // this module's pointer, one virtual call
///     }
///
/// The template carries no export mark on purpose: with the kit's hidden visibility each
/// module's pointer stays its own; an exported one would be merged into one per process by
/// the dynamic linker, and a second module could never attach.
///
/// A module that attached must stay loaded until the objects are destroyed (nothing removes
/// its address). The pointers are written only while datatypes are registered or destroyed
/// (start-up and shut-down on one thread) and read freely otherwise.
template <class T>
struct ModuleBinding;

template <class T>
class TypedDatatype : public DatatypeBase {
public:
    /// Writes null through every recorded module pointer, in recording order, then frees
    /// the list.
    ~TypedDatatype() override {
        for (TypedDatatype** pointer : mInstancePointers) {
            *pointer = nullptr;
        }
    }

    /// Whether this module's pointer for T is set (this module registered T and the object
    /// still lives).
    static bool exists() { return mInstance != nullptr; }
    /// This module's object for T; null when exists() is false.
    static TypedDatatype* getInstance() { return mInstance; }

    /// Binds a module to the object: records `modulePointer` (in-out, the address of that
    /// module's pointer for T, which stays valid while the module is loaded), then sets the
    /// pointer to this object. Registration only (DatatypeManager::bindDatatype), the creating
    /// module first. Out of memory throws as the kit's containers do, with nothing recorded
    /// or set.
    void bindModule(TypedDatatype** modulePointer) {
        mInstancePointers.push_back(modulePointer);
        *modulePointer = this;
    }

protected:
    /// No module bound yet; the list of module pointers lives on the object's allocator.
    TypedDatatype() : mInstancePointers(getAllocatorOrTemp()) {}

    static TypedDatatype* mInstance;  ///< this module's pointer; null at load

private:
    friend struct ModuleBinding<T>;

    /// Every module's pointer to this object, the creating module's first.
    Container::Vector<TypedDatatype**> mInstancePointers;
};

template <class T>
TypedDatatype<T>* TypedDatatype<T>::mInstance = nullptr;

/// The DatatypeID of the datatype registered for T in this module: one pointer read and one
/// virtual call, no lock, no lookup (the manager is not consulted). When this module has not
/// registered T, or the object is gone, it raises condition
/// "TypedDatatype<T_DATATYPE>::exists()" with "requested DataType: \"<type name>\" is not
/// registered" (the type name as typeid(T).name() gives it) and answers the invalid ID.
template <class T_DATATYPE>
DatatypeID getDatatypeID() {
    TypedDatatype<T_DATATYPE>* instance = TypedDatatype<T_DATATYPE>::getInstance();
    VESK_ASSERT_COND(instance != nullptr, "TypedDatatype<T_DATATYPE>::exists()",
                     "requested DataType: \"" << typeid(T_DATATYPE).name() << "\" is not registered");
    return instance != nullptr ? instance->getDatatypeID() : DatatypeID();
}

/// "void", the result type of functions without result: VOID_DATATYPE_ID (0xFFFFFFFE).
template <>
inline DatatypeID getDatatypeID<void>() {
    return VOID_DATATYPE_ID;
}

}  // namespace Datatype
}  // namespace Reflection
}  // namespace Common
}  // namespace VESK

/// The DatatypeID of the value type T in the calling module (getDatatypeID<T>);
/// GET_DATATYPE_ID(void) is 0xFFFFFFFE.
#define GET_DATATYPE_ID(T) ::VESK::Common::Reflection::Datatype::getDatatypeID<T>()

#endif

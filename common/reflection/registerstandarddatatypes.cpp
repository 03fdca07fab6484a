#include <vesk/common/debug/assert.h>
#include <vesk/common/reflection/datatype/stringconversionfunctions.h>
#include <vesk/common/reflection/reflectioninterface.h>
#include <vesk/common/reflection/registerstandarddatatypes.h>

#include <cfloat>
#include <climits>
#include <typeinfo>

namespace VESK {
namespace Common {
namespace Reflection {
namespace StandardDatatypes {

namespace {

using Datatype::DatatypeID;

// A module's DatatypeID of T, read through its binding as getDatatypeID<T> reads it in that
// module, with the same report when the module holds no object of T.
template <class T>
DatatypeID moduleDatatypeID(void const* binding) {
    Datatype::TypedDatatype<T>* instance = *static_cast<Datatype::ModuleBinding<T> const*>(binding)->pointer;
    VESK_ASSERT_COND(instance != nullptr, "TypedDatatype<T_DATATYPE>::exists()",
                     "requested DataType: \"" << typeid(T).name() << "\" is not registered");
    return instance != nullptr ? instance->getDatatypeID() : DatatypeID();
}

typedef DatatypeID (*ModuleDatatypeIDFunction)(void const* binding);

#define VESK_MODULE_ID_ELEMENT(E) &moduleDatatypeID<E>,
#define VESK_MODULE_ID_CONTAINER(E) &moduleDatatypeID<Container::Vector<E>>,
// In ID order, as StandardTypes.
ModuleDatatypeIDFunction const MODULE_DATATYPE_ID[DATATYPE_COUNT] = {
    VESK_DATATYPE_SERIALIZER_ELEMENTS(VESK_MODULE_ID_ELEMENT)
        VESK_DATATYPE_SERIALIZER_ELEMENTS(VESK_MODULE_ID_CONTAINER)};
#undef VESK_MODULE_ID_CONTAINER
#undef VESK_MODULE_ID_ELEMENT

}  // namespace

/// One run of the standard registration into one manager for one module. A datatype object
/// the allocator cannot make stops the run (every later type would take a wrong ID); a name
/// held for another type only skips that type, and its functions are not bound.
class Registration {
public:
    /// The number of container datatypes.
    static constexpr unsigned int CONTAINER_COUNT = 21;

    Registration(Datatype::DatatypeManager& manager, SharedPtr<Memory::Allocator> const& containerAllocator,
                 ModuleTable const& module)
        : mManager(manager),
          mContainerAllocator(containerAllocator),
          mModule(module),
          mStopped(false),
          mContainerCount(0) {}

    /// Registers T under `name` for the module; answers its object, null when skipped or
    /// stopped.
    template <class T>
    Datatype::DatatypeClassOf<T>* add(char const* name, T const& defaultValue,
                                      typename Datatype::DatatypeClassOf<T>::ParseFunction parseFunction) {
        if (mStopped) {
            return nullptr;
        }
        BasicString<char> datatypeName(name);
        Datatype::DatatypeClassOf<T>* datatype =
            mManager.bindDatatype<T>(datatypeName, defaultValue, parseFunction, binding<T>());
        mStopped = datatype == nullptr && mManager.getDatatypeID(datatypeName) == DatatypeID();
        return datatype;
    }

    /// add, then binds the module's vector or string functions (`count` of them) to the
    /// datatype.
    template <class T>
    void addWithFunctions(char const* name, T const& defaultValue,
                          typename Datatype::DatatypeClassOf<T>::ParseFunction parseFunction,
                          char const* const* functionNames, unsigned int count) {
        Datatype::DatatypeClassOf<T>* datatype = add<T>(name, defaultValue, parseFunction);
        if (datatype != nullptr) {
            for (unsigned int which = 0; which < count; ++which) {
                bindFunction(datatype->getFunctionRegistrar(), typeIndex<T>(), which, functionNames[which]);
            }
        }
    }

    /// Registers "Container[<elementName>]": a Container::Vector<E>, empty by default. Its
    /// functions are bound later, by bindContainerFunctions.
    template <class E>
    void addContainer(char const* elementName,
                      typename Datatype::NFDatatype<Container::Vector<E>>::ParseFunction parseFunction) {
        BasicString<char> name("Container[");
        name += elementName;
        name += "]";
        Datatype::NFDatatype<Container::Vector<E>>* datatype =
            add<Container::Vector<E>>(name.getCString(), Container::Vector<E>(mContainerAllocator), parseFunction);
        if (datatype != nullptr && mContainerCount < CONTAINER_COUNT) {
            mContainers[mContainerCount++] = {&datatype->getFunctionRegistrar(), typeIndex<Container::Vector<E>>()};
        }
    }

    /// Binds the container functions in passes, "Clear" to "RemoveElement", each over the
    /// containers registered in ID order.
    void bindContainerFunctions() {
        for (unsigned int which = 0; which < BoundFunctions::CONTAINER_FUNCTION_COUNT; ++which) {
            for (unsigned int i = 0; i < mContainerCount; ++i) {
                bindFunction(*mContainers[i].registrar, mContainers[i].type, which, CONTAINER_FUNCTION_NAMES[which]);
            }
        }
    }

private:
    /// A registered container and its place among the types.
    struct ContainerBinding {
        Function::FunctionRegistrar* registrar;
        unsigned int type;
    };

    template <class T>
    Datatype::ModuleBinding<T> const& binding() const {
        return *static_cast<Datatype::ModuleBinding<T> const*>(mModule.bindings[typeIndex<T>()]);
    }

    /// Binds the module's function `which` of the type at `type` into `registrar` under `name`,
    /// as registerFunction binds it in that module: the signature in the module's DatatypeIDs
    /// (nothing bound, after the reports, when the module holds no object of one of them),
    /// the module's invokers and a copy of its target.
    void bindFunction(Function::FunctionRegistrar& registrar, unsigned int type, unsigned int which,
                      char const* name) {
        ModuleFunction const& function = mModule.functions[type][which];
        Function::FunctionRegistrar::Signature signature(registrar.mAllocator);
        signature.reserve(function.signatureLength);
        for (unsigned int i = 0; i < function.signatureLength; ++i) {
            unsigned char entry = function.signature[i];
            signature.push_back(entry == VOID_TYPE ? Datatype::VOID_DATATYPE_ID
                                                   : MODULE_DATATYPE_ID[entry](mModule.bindings[entry]));
        }
        if (Function::Binding::hasUnregisteredType(signature)) {
            return;
        }
        registrar.internalRegister(name, function.invoker, function.resultInvoker, nullptr, 0, function.target,
                                   function.targetSize, signature);
    }

    Datatype::DatatypeManager& mManager;
    SharedPtr<Memory::Allocator> mContainerAllocator;
    ModuleTable const& mModule;
    bool mStopped;
    ContainerBinding mContainers[CONTAINER_COUNT];
    unsigned int mContainerCount;
};

void registerForModule(SharedPtr<Datatype::DatatypeManager> const& manager, ModuleTable const& module) {
    using Container::Vector;
    using Math::Vec2;
    using Math::Vec3;
    using namespace Datatype;

    if (*static_cast<ModuleBinding<bool> const*>(module.bindings[typeIndex<bool>()])->pointer != nullptr) {
        return;
    }
    VESK_ASSERT(!manager.isNull(), "registerStandardDatatypes needs a datatype manager");
    if (manager.isNull()) {
        return;
    }
    SharedPtr<Memory::Allocator> containerAllocator = ReflectionInterface::getMemoryAllocator();
    if (containerAllocator.isNull()) {
        containerAllocator = manager->getMemoryAllocator();
    }
    Registration registration(*manager, containerAllocator, module);

    registration.add<bool>("Boolean", false, &stringToBool);
    registration.add<char>("Integer08", 0, &stringToInt08);
    registration.add<short>("Integer16", 0, &stringToInt16);
    registration.add<int>("Integer32", 0, &stringToInt32);
    registration.add<int64_t>("Integer64", 0, &stringToInt64);
    registration.add<unsigned char>("UnsignedInteger08", 0, &stringToUInt08);
    registration.add<unsigned short>("UnsignedInteger16", 0, &stringToUInt16);
    registration.add<unsigned int>("UnsignedInteger32", 0, &stringToUInt32);
    registration.add<uint64_t>("UnsignedInteger64", 0, &stringToUInt64);
    registration.add<float>("Float", 0.0f, &stringToFloat32);
    registration.add<double>("Double", 0.0, &stringToFloat64);

    char const* const* vector = VECTOR_FUNCTION_NAMES;
    unsigned int const VECTOR = VECTOR_FUNCTION_COUNT;
    registration.addWithFunctions<Vec2<float>>("Vec2f", Vec2<float>(-FLT_MAX, -FLT_MAX), &stringToVec2f, vector,
                                               VECTOR);
    registration.addWithFunctions<Vec2<double>>("Vec2d", Vec2<double>(-DBL_MAX, -DBL_MAX), &stringToVec2d, vector,
                                                VECTOR);
    registration.addWithFunctions<Vec2<int>>("Vec2i32", Vec2<int>(INT_MIN, INT_MIN), &stringToVec2i32, vector,
                                             VECTOR);
    registration.addWithFunctions<Vec2<unsigned int>>("Vec2u32", Vec2<unsigned int>(0, 0), &stringToVec2u32, vector,
                                                      VECTOR);
    registration.addWithFunctions<Vec3<float>>("Vec3f", Vec3<float>(-FLT_MAX, -FLT_MAX, -FLT_MAX), &stringToVec3f,
                                               vector, VECTOR);
    registration.addWithFunctions<Vec3<double>>("Vec3d", Vec3<double>(-DBL_MAX, -DBL_MAX, -DBL_MAX), &stringToVec3d,
                                                vector, VECTOR);
    registration.addWithFunctions<Vec3<int>>("Vec3i32", Vec3<int>(INT_MIN, INT_MIN, INT_MIN), &stringToVec3i32,
                                             vector, VECTOR);
    registration.addWithFunctions<Vec3<unsigned int>>("Vec3u32", Vec3<unsigned int>(0, 0, 0), &stringToVec3u32,
                                                      vector, VECTOR);

    registration.addWithFunctions<BasicString<char>>("String", BasicString<char>(), &stringToString,
                                                     STRING_FUNCTION_NAMES, STRING_FUNCTION_COUNT);
    registration.addWithFunctions<BasicString<wchar_t>>("WString", BasicString<wchar_t>(), &stringToWString,
                                                        STRING_FUNCTION_NAMES, STRING_FUNCTION_COUNT);

    registration.addContainer<bool>("Boolean", &stringToVectorBool);
    registration.addContainer<char>("Integer08", &stringToVectorInt08);
    registration.addContainer<short>("Integer16", &stringToVectorInt16);
    registration.addContainer<int>("Integer32", &stringToVectorInt32);
    registration.addContainer<int64_t>("Integer64", &stringToVectorInt64);
    registration.addContainer<unsigned char>("UnsignedInteger08", &stringToVectorUInt08);
    registration.addContainer<unsigned short>("UnsignedInteger16", &stringToVectorUInt16);
    registration.addContainer<unsigned int>("UnsignedInteger32", &stringToVectorUInt32);
    registration.addContainer<uint64_t>("UnsignedInteger64", &stringToVectorUInt64);
    registration.addContainer<float>("Float", &stringToVectorFloat32);
    registration.addContainer<double>("Double", &stringToVectorFloat64);
    registration.addContainer<Vec2<float>>("Vec2f", &stringToVectorVec2f);
    registration.addContainer<Vec2<double>>("Vec2d", &stringToVectorVec2d);
    registration.addContainer<Vec2<int>>("Vec2i32", &stringToVectorVec2i32);
    registration.addContainer<Vec2<unsigned int>>("Vec2u32", &stringToVectorVec2u32);
    registration.addContainer<Vec3<float>>("Vec3f", &stringToVectorVec3f);
    registration.addContainer<Vec3<double>>("Vec3d", &stringToVectorVec3d);
    registration.addContainer<Vec3<int>>("Vec3i32", &stringToVectorVec3i32);
    registration.addContainer<Vec3<unsigned int>>("Vec3u32", &stringToVectorVec3u32);
    registration.addContainer<BasicString<char>>("String", &stringToVectorString);
    registration.addContainer<BasicString<wchar_t>>("WString", nullptr);

    registration.bindContainerFunctions();
}

}  // namespace StandardDatatypes
}  // namespace Reflection
}  // namespace Common
}  // namespace VESK

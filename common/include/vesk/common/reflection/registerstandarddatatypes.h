#ifndef VESK_COMMON_REFLECTION_REGISTERSTANDARDDATATYPES_H
#define VESK_COMMON_REFLECTION_REGISTERSTANDARDDATATYPES_H

#include <vesk/common/container/vector.h>
#include <vesk/common/debug/assert.h>
#include <vesk/common/math/vec2.h>
#include <vesk/common/math/vec3.h>
#include <vesk/common/memory/allocator.h>
#include <vesk/common/memory/sharedptr.h>
#include <vesk/common/reflection/datatype/boundfunctions.h>
#include <vesk/common/reflection/datatype/datatypeid.h>
#include <vesk/common/reflection/datatype/datatypemanager.h>
#include <vesk/common/reflection/datatype/stringconversionfunctions.h>
#include <vesk/common/reflection/datatype/typeddatatype.h>
#include <vesk/common/reflection/function/functionid.h>
#include <vesk/common/reflection/function/functionregistrar.h>
#include <vesk/common/reflection/reflectioninterface.h>
#include <vesk/common/utility/basicstring.h>

#include <cfloat>
#include <climits>
#include <cstdint>
#include <type_traits>

namespace VESK {
namespace Common {
namespace Reflection {

namespace StandardDatatypes {

static_assert(std::is_signed<char>::value, "Integer08 is char, which must be signed");

/// One run of the standard registration into one manager. A datatype object the allocator
/// cannot make stops the run (every later type would take a wrong ID); a name held for
/// another type only skips that type, and its functions are not bound.
class Registration {
public:
    /// The number of container datatypes.
    static constexpr unsigned int CONTAINER_COUNT = 21;

    Registration(Datatype::DatatypeManager& manager, SharedPtr<Memory::Allocator> const& containerAllocator)
        : mManager(manager), mContainerAllocator(containerAllocator), mStopped(false), mContainerCount(0) {}

    /// Registers T under `name`; answers its object, null when skipped or stopped.
    template <class T>
    Datatype::DatatypeClassOf<T>* add(char const* name, T const& defaultValue,
                                      typename Datatype::DatatypeClassOf<T>::ParseFunction parseFunction) {
        if (mStopped) {
            return nullptr;
        }
        BasicString<char> datatypeName(name);
        Datatype::DatatypeClassOf<T>* datatype =
            mManager.registerDatatype<T>(datatypeName, defaultValue, parseFunction);
        mStopped = datatype == nullptr && mManager.getDatatypeID(datatypeName) == Datatype::DatatypeID();
        return datatype;
    }

    /// Registers "Container[<elementName>]": a Container::Vector<E>, empty by default. Its
    /// functions are bound later, by bindContainerFunctions.
    template <class E>
    Datatype::NFDatatype<Container::Vector<E>>* addContainer(
        char const* elementName, typename Datatype::NFDatatype<Container::Vector<E>>::ParseFunction parseFunction) {
        BasicString<char> name("Container[");
        name += elementName;
        name += "]";
        Datatype::NFDatatype<Container::Vector<E>>* datatype =
            add<Container::Vector<E>>(name.getCString(), Container::Vector<E>(mContainerAllocator), parseFunction);
        if (datatype != nullptr && mContainerCount < CONTAINER_COUNT) {
            mContainers[mContainerCount++] = {&datatype->getFunctionRegistrar(),
                                              &BoundFunctions::bindContainerFunction<E>};
        }
        return datatype;
    }

    /// Binds the container functions in passes, "Clear" to "RemoveElement", each over the
    /// containers registered in ID order.
    void bindContainerFunctions() {
        for (int function = 0; function < BoundFunctions::CONTAINER_FUNCTION_COUNT; ++function) {
            for (unsigned int i = 0; i < mContainerCount; ++i) {
                ContainerBinding const& container = mContainers[i];
                container.bind(*container.registrar, static_cast<BoundFunctions::ContainerFunction>(function));
            }
        }
    }

private:
    /// A registered container and the binding of its element type.
    struct ContainerBinding {
        Function::FunctionRegistrar* registrar;
        Function::FunctionID (*bind)(Function::FunctionRegistrar& registrar, BoundFunctions::ContainerFunction which);
    };

    Datatype::DatatypeManager& mManager;
    SharedPtr<Memory::Allocator> mContainerAllocator;
    bool mStopped;
    ContainerBinding mContainers[CONTAINER_COUNT];
    unsigned int mContainerCount;
};

}  // namespace StandardDatatypes

/// Registers the 42 built-in datatypes into `manager` for the calling module, in ID order:
/// a fresh manager numbers them 0 to 41 (one that holds k other datatypes k to k + 41); in a
/// manager that another module filled, every type is bound to the existing object. Binds the
/// member functions of the vectors, strings and containers (boundfunctions.h) into each
/// datatype's registrar: the vector and string functions right after their datatype, the
/// container functions after the last container, one function over all 21 at a time. In a
/// manager that another module filled every binding keeps its FunctionID and installs this
/// module's code.
///
/// | IDs    | datatypes                                   | value types                              |
/// |--------|---------------------------------------------|------------------------------------------|
/// | 0      | "Boolean"                                   | bool                                     |
/// | 1-4    | "Integer08", "Integer16", ... "Integer64"   | char, short, int, int64_t                |
/// | 5-8    | "UnsignedInteger08" ... "UnsignedInteger64" | unsigned char/short/int, uint64_t        |
/// | 9, 10  | "Float", "Double"                           | float, double                            |
/// | 11-14  | "Vec2f", "Vec2d", "Vec2i32", "Vec2u32"      | Math::Vec2 of float, double, int, uint   |
/// | 15-18  | "Vec3f", "Vec3d", "Vec3i32", "Vec3u32"      | Math::Vec3 of the same                   |
/// | 19, 20 | "String", "WString"                         | BasicString<char>, BasicString<wchar_t>  |
/// | 21-41  | "Container[Boolean]" ... "Container[WString]" | Container::Vector of the types 0-20    |
///
/// Defaults: zero, false and empty; vectors of float -FLT_MAX, of double -DBL_MAX, of int
/// INT_MIN, of unsigned int 0, each with fourth Vec3 component 0; empty containers on the
/// allocator of ReflectionInterface's stored manager (of `manager` when none is stored).
/// Parse functions: the stringTo... functions (Container[WString] has none).
///
/// Compiled into each caller (it is inline), so that it binds the caller's own module
/// pointers: ReflectionInterface::init runs veskcommon's copy; every other module that asks
/// GET_DATATYPE_ID (veskcontrol, a host) calls it once after ReflectionInterface::init, with
/// the stored manager. It returns at once, reporting nothing, when the module already holds
/// the Boolean datatype. The registration's own reports are DatatypeManager::registerDatatype's;
/// a datatype object that cannot be allocated ends the run there. An empty `manager` raises
/// "!manager.isNull()" with "registerStandardDatatypes needs a datatype manager".
///
/// Start-up only, on the thread that starts the reflection layer.
inline void registerStandardDatatypes(SharedPtr<Datatype::DatatypeManager> const& manager) {
    using Container::Vector;
    using Math::Vec2;
    using Math::Vec3;
    using namespace Datatype;

    if (TypedDatatype<bool>::exists()) {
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
    StandardDatatypes::Registration registration(*manager, containerAllocator);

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

    using BoundFunctions::bindStringFunctions;
    using BoundFunctions::bindVectorFunctions;
    bindVectorFunctions(registration.add<Vec2<float>>("Vec2f", Vec2<float>(-FLT_MAX, -FLT_MAX), &stringToVec2f));
    bindVectorFunctions(registration.add<Vec2<double>>("Vec2d", Vec2<double>(-DBL_MAX, -DBL_MAX), &stringToVec2d));
    bindVectorFunctions(registration.add<Vec2<int>>("Vec2i32", Vec2<int>(INT_MIN, INT_MIN), &stringToVec2i32));
    bindVectorFunctions(registration.add<Vec2<unsigned int>>("Vec2u32", Vec2<unsigned int>(0, 0), &stringToVec2u32));
    bindVectorFunctions(
        registration.add<Vec3<float>>("Vec3f", Vec3<float>(-FLT_MAX, -FLT_MAX, -FLT_MAX), &stringToVec3f));
    bindVectorFunctions(
        registration.add<Vec3<double>>("Vec3d", Vec3<double>(-DBL_MAX, -DBL_MAX, -DBL_MAX), &stringToVec3d));
    bindVectorFunctions(registration.add<Vec3<int>>("Vec3i32", Vec3<int>(INT_MIN, INT_MIN, INT_MIN), &stringToVec3i32));
    bindVectorFunctions(
        registration.add<Vec3<unsigned int>>("Vec3u32", Vec3<unsigned int>(0, 0, 0), &stringToVec3u32));

    bindStringFunctions(registration.add<BasicString<char>>("String", BasicString<char>(), &stringToString));
    bindStringFunctions(registration.add<BasicString<wchar_t>>("WString", BasicString<wchar_t>(), &stringToWString));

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

}  // namespace Reflection
}  // namespace Common
}  // namespace VESK

#endif

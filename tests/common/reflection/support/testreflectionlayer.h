#ifndef VESK_TESTS_COMMON_REFLECTION_SUPPORT_TESTREFLECTIONLAYER_H
#define VESK_TESTS_COMMON_REFLECTION_SUPPORT_TESTREFLECTIONLAYER_H

// The reflection layer started, for as long as the object lives, with a manager on a counting
// allocator that holds the 42 built-in datatypes (veskcommon's standard registration):
//
//     VeskTest::TestReflectionLayer layer;     // Boolean 0, Integer32 3, UnsignedInteger32 7,
//                                              // Float 9, Vec3d 16, String 19, ...
//     Signature full = layer.signature({"Float", "Integer32", "Vec3d"});
//
// signature() turns datatype names into IDs ("void" into VOID_DATATYPE_ID) in a vector on the
// library's temporary allocator.

#include "support/countingallocator.h"

#include <vesk/common/container/vector.h>
#include <vesk/common/library.h>
#include <vesk/common/reflection/datatype/datatypemanager.h>
#include <vesk/common/reflection/reflectioninterface.h>
#include <vesk/common/utility/basicstring.h>

#include <initializer_list>

namespace VeskTest {

struct TestReflectionLayer {
    typedef VESK::Common::Reflection::Datatype::DatatypeID DatatypeID;
    typedef VESK::Common::Container::Vector<DatatypeID> Signature;

    TestReflectionLayer()
        : counting(new CountingAllocator()),
          allocator(counting),
          manager(new (allocator) VESK::Common::Reflection::Datatype::DatatypeManager()) {
        VESK::Common::Reflection::ReflectionInterface::init(manager);
    }
    ~TestReflectionLayer() { VESK::Common::Reflection::ReflectionInterface::close(); }

    TestReflectionLayer(TestReflectionLayer const&) = delete;
    TestReflectionLayer& operator=(TestReflectionLayer const&) = delete;

    DatatypeID id(char const* name) const { return manager->getDatatypeID(name); }

    Signature signature(std::initializer_list<char const*> names) const {
        Signature ids(VESK::Common::Library::getTempAlloc());
        for (char const* name : names) {
            ids.push_back(id(name));
        }
        return ids;
    }

    CountingAllocator* counting;  ///< the manager's allocator, which the reflection layer hands out
    VESK::Common::SharedPtr<VESK::Common::Memory::Allocator> allocator;
    VESK::Common::SharedPtr<VESK::Common::Reflection::Datatype::DatatypeManager> manager;
};

}  // namespace VeskTest

#endif

#ifndef VESK_TESTS_COMMON_REFLECTION_SECONDMODULE_SECONDMODULE_H
#define VESK_TESTS_COMMON_REFLECTION_SECONDMODULE_SECONDMODULE_H

// A second module beside veskcommon, standing in for veskcontrol: a shared library built with
// hidden visibility, as the kit's libraries are, that runs its own copy of the standard
// registration. Its source is secondmodule.cc (not a .cpp, so that the test executable's
// glob leaves it to the library).

#include <vesk/common/memory/sharedptr.h>
#include <vesk/common/reflection/datatype/datatypemanager.h>

#define VESK_TEST_SECOND_MODULE_API __attribute__((visibility("default")))

namespace VeskTestSecondModule {

/// Runs this library's registerStandardDatatypes on `manager`.
VESK_TEST_SECOND_MODULE_API void registerStandardDatatypes(
    VESK::Common::SharedPtr<VESK::Common::Reflection::Datatype::DatatypeManager> const& manager);

/// Whether this library's pointer to the Boolean datatype is set: its registration ran and
/// the datatype objects live.
VESK_TEST_SECOND_MODULE_API bool holdsStandardDatatypes();

}  // namespace VeskTestSecondModule

#endif

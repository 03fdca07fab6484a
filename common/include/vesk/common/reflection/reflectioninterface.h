#ifndef VESK_COMMON_REFLECTION_REFLECTIONINTERFACE_H
#define VESK_COMMON_REFLECTION_REFLECTIONINTERFACE_H

#include <vesk/common/api.h>
#include <vesk/common/memory/allocator.h>
#include <vesk/common/memory/sharedptr.h>
#include <vesk/common/reflection/datatype/datatypemanager.h>

namespace VESK {
namespace Common {
namespace Reflection {

/// Holder of the one DatatypeManager the whole kit shares, started and stopped with a count
/// under the name "ReflectionInterface". The control library and the remote debugger start
/// it; the first start stores the manager and registers the built-in datatypes into it for
/// veskcommon. Every other module that uses the datatypes by C++ type (GET_DATATYPE_ID) binds
/// its own pointers afterwards (registerstandarddatatypes.h):
///
///     SharedPtr<Datatype::DatatypeManager> manager = ReflectionInterface::getDatatypeManager();
///     if (manager.isNull()) {
///         manager = new (Interface::getGlobalAllocator()) Datatype::DatatypeManager();
///     }
///     ReflectionInterface::init(manager);
///     registerStandardDatatypes(ReflectionInterface::getDatatypeManager());   // this module's
///     ...                                   // use the datatypes
///     ReflectionInterface::close();         // once per init
///
/// The close that brings the count back to 0 releases the stored reference; the manager,
/// and with it every datatype object, dies then unless the host holds another reference,
/// which it may release later, also after the common library's last close.
/// While the manager's destructor runs, getDatatypeManager is already empty.
///
/// Needs the started common library. Not locked: start and close on one thread while no
/// other thread uses the reflection layer; the getters may then be called from any thread.
///
/// Failures are assertions, after which the call goes on as described: "!manager.isNull()"
/// with "ReflectionInterface::init needs a datatype manager", and the counter's "mInitCount
/// > 0" with "Deinit is called to often for: ReflectionInterface".
class VESKCOMMON_API ReflectionInterface {
public:
    /// Counts a start. When no manager is stored, stores `manager` (shared) and then
    /// registers the built-in datatypes into it, so that their default values can take the
    /// stored manager's allocator; otherwise `manager` is ignored. An empty `manager` while
    /// none is stored raises the assertion above and stores nothing (the start still counts;
    /// a later init may then store one).
    static void init(SharedPtr<Datatype::DatatypeManager> const& manager);
    /// Counts a stop; the one that reaches 0 releases the stored manager. A close without a
    /// start outstanding raises the counter's assertion and changes nothing.
    static void close();

    /// The stored manager; empty before the first init and after the last close.
    static SharedPtr<Datatype::DatatypeManager> const& getDatatypeManager();
    /// The stored manager's allocator; empty while no manager is stored.
    static SharedPtr<Memory::Allocator> const& getMemoryAllocator();

private:
    /// Drops the stored reference and leaves the pointer empty before the manager can die.
    static void releaseDatatypeManager();
};

}  // namespace Reflection
}  // namespace Common
}  // namespace VESK

#endif

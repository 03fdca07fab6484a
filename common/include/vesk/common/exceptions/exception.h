#ifndef VESK_COMMON_EXCEPTIONS_EXCEPTION_H
#define VESK_COMMON_EXCEPTIONS_EXCEPTION_H

#include <vesk/common/api.h>
#include <vesk/common/container/list.h>
#include <vesk/common/container/pair.h>
#include <vesk/common/debug/callstack.h>
#include <vesk/common/utility/basicstring.h>

#include <cstddef>

namespace VESK {
namespace Common {
namespace Exceptions {

/// Root of the kit's exception family. Run-time failures that a caller must handle are
/// thrown as pointers:
///
///     throw new Exceptions::InvalidStateException("...");
///     ...
///     catch (Exceptions::Exception* e) { ...; delete e; }
///
/// The object comes from the library's exception allocator (through the class's own
/// operator new) and keeps it alive; the final handler deletes it through the virtual
/// destructor, or a wrapping exception takes it over with setInnerException. Delete
/// exceptions before the host's last Interface::closeLibrary.
///
/// Every constructor captures the constructing thread's call stack (costly); listing it in
/// the report is on request. Members are public: handlers read them directly.
class VESKCOMMON_API Exception {
public:
    typedef Container::List<Container::Pair<BasicString<char>, BasicString<char>>> ParameterList;

    /// Selects the call-stack listing of showException (see Debug::CallStackListingOption).
    enum CallStackListingOption {
        CSLO_NONE = Debug::CSLO_NONE,
        CSLO_FUNCTION = Debug::CSLO_FUNCTION,
        CSLO_FILELINE = Debug::CSLO_FILELINE,
        CSLO_MODULE = Debug::CSLO_MODULE
    };

    explicit Exception(BasicString<char> const& message);
    /// Deletes the inner exception (and so its whole chain).
    virtual ~Exception();

    Exception(Exception const&) = delete;
    Exception& operator=(Exception const&) = delete;

    /// The class's name text ("Exception", "ArgumentNullException", ...).
    virtual BasicString<char> getExceptionName() const;
    /// Shows the report in a message box without icon, titled with getExceptionName:
    /// "Error: " and the message; "\nInner Exceptions:" and "\n   " + name for each
    /// exception of the inner chain (names only); "\nParameters:" and "\n   " + name + ": "
    /// + value for each parameter; and, for a non-zero `option` (CallStackListingOption
    /// bits, combined freely), "\nCallStack:\n   " and the listing of formatCallStack.
    /// Blocks until the box is closed.
    virtual void showException(unsigned int option) const;

    /// Deletes the current inner exception and takes ownership of `inner` (may be null, which
    /// only deletes the current one). Handing over the current inner exception again keeps it.
    void setInnerException(Exception* inner);
    Exception* getInnerException() const { return mInnerException; }

    /// The report text that showException shows.
    BasicString<char> buildReport(unsigned int option) const;
    /// The class's (name, value) pairs, in order.
    ParameterList getParameters() const;

    /// Memory from Library::getExceptionAlloc (std::bad_alloc when the library is not
    /// started); the allocator is recorded and held until the memory went back to it.
    static void* operator new(std::size_t size);
    static void operator delete(void* object, std::size_t size);

protected:
    /// Appends the class's own (name, value) pairs; the root appends nothing.
    virtual void getExceptionParameter(ParameterList& params) const;

    Memory::Allocator* mAllocator;  ///< counted; the allocator holding this object

public:
    Debug::CallStack mCallStack;
    BasicString<char> mMessage;
    Exception* mInnerException;  ///< owned; null when absent
};

}  // namespace Exceptions
}  // namespace Common
}  // namespace VESK

#endif

/*
 * Implements the base exception, with its memory handling and report text, and the concrete
 * exception classes built on it. operator new takes the block from the library's exception
 * allocator and passes that allocator to the constructor through OwnerHandoff; the destructor
 * passes it back the same way to operator delete, which returns the block to it. Derived classes
 * mostly supply a name and, where they hold extra fields, add them in getExceptionParameter.
 * buildReport combines these with the message, the inner exceptions and the call stack.
 */
#include <vesk/common/debug/messageboxhelper.h>
#include <vesk/common/exceptions/argumentexception.h>
#include <vesk/common/exceptions/stateexceptions.h>
#include <vesk/common/io/ioexception.h>
#include <vesk/common/library.h>
#include <vesk/common/memory/outofmemoryexception.h>
#include <vesk/common/serialize/serializeexception.h>

#include "memory/ownerhandoff.h"

#include <new>

namespace VESK {
namespace Common {

namespace Exceptions {

using Memory::OwnerHandoff::OWNER_ALLOCATOR;

// mAllocator starts as null and may stay so when no owner was handed over; the destructor and
// getParameters both allow for that.
Exception::Exception(BasicString<char> const& message)
    : mAllocator(nullptr), mCallStack(Library::getDebugAlloc()), mMessage(message), mInnerException(nullptr) {
    Debug::captureCallStack(mCallStack);
    // Taken last: should copying the message or capturing the stack throw, no destructor
    // runs, and operator delete still finds the owner where operator new left it.
    mAllocator = static_cast<Memory::Allocator*>(Memory::OwnerHandoff::takeForConstruction(this, OWNER_ALLOCATOR));
}

// Deletes the inner exception, whose own destructor deletes the next one, so the whole chain goes
// with the outermost object.
Exception::~Exception() {
    delete mInnerException;
    mInnerException = nullptr;
    if (mAllocator != nullptr) {
        // operator delete runs after the members are destroyed and cannot read mAllocator any
        // more, so the owner is left for it here.
        Memory::OwnerHandoff::offerForRelease(this, OWNER_ALLOCATOR, mAllocator);
    }
}

// A missing allocator and a failed allocation both end in std::bad_alloc, a standard exception,
// because throwing a kit exception would need this same operator.
void* Exception::operator new(std::size_t size) {
    SharedPtr<Memory::Allocator> const& allocator = Library::getExceptionAlloc();
    void* memory = allocator.isNull() ? nullptr : allocator->alloc(static_cast<unsigned int>(size));
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    // The owner travels as a raw pointer, so the block takes a counted reference by hand. It keeps
    // the allocator alive until operator delete releases it, even if the library's own pointer is
    // gone by then.
    Memory::Allocator::addReferenceTo(allocator.get());
    Memory::OwnerHandoff::offerForConstruction(memory, size, OWNER_ALLOCATOR, allocator.get());
    return memory;
}

void Exception::operator delete(void* object, std::size_t size) {
    if (object == nullptr) {
        return;
    }
    // Finds the owner left by the destructor or, if the constructor threw, the one operator new
    // left. The same OWNER_ALLOCATOR key has to be used at all four handoff calls.
    Memory::Allocator* owner =
        static_cast<Memory::Allocator*>(Memory::OwnerHandoff::takeForRelease(object, size, OWNER_ALLOCATOR));
    if (owner != nullptr) {
        // The block goes back before the reference is released: that reference may be the last
        // one, and the allocator could not be used after it.
        owner->free(object);
        Memory::Allocator::releaseReferenceTo(owner);
    }
}

// Virtual dispatch picks the name, so reports and takeException show the concrete class even
// through an Exception pointer.
BasicString<char> Exception::getExceptionName() const { return "Exception"; }

void Exception::getExceptionParameter(ParameterList&) const {}

// Takes ownership of `inner` and deletes the one held before; null just clears it. The chain must
// end in null and never lead back to this object, because buildReport walks it to the end and the
// destructor deletes along it.
void Exception::setInnerException(Exception* inner) {
    // Setting the same pointer again must do nothing, or the delete below would leave
    // mInnerException pointing at a destroyed object.
    if (inner == mInnerException) {
        return;
    }
    delete mInnerException;
    mInnerException = inner;
}

Exception::ParameterList Exception::getParameters() const {
    // Prefers the allocator that owns this exception and falls back to the library's when there is
    // none. ADD_REFERENCE gives the SharedPtr a count of its own; otherwise its destruction would
    // use up the reference the exception's block holds.
    SharedPtr<Memory::Allocator> allocator(mAllocator != nullptr ? mAllocator : Library::getExceptionAlloc().get(),
                                           ADD_REFERENCE);
    ParameterList params(allocator);
    getExceptionParameter(params);
    return params;
}

// Sections without content are left out. A FileNotFoundException with message "missing", filename
// "a.txt" and full filename "/d/a.txt", no inner exception and option 0 gives the lines "Error:
// missing", "Parameters:", "   Filename: a.txt" and "   FullFilename: /d/a.txt".
BasicString<char> Exception::buildReport(unsigned int option) const {
    BasicString<char> text = BasicString<char>("Error: ") + mMessage;
    if (mInnerException != nullptr) {
        text += "\nInner Exceptions:";
        // Lists names only, from the nearest inner exception to the innermost; their messages and
        // parameters do not appear in the report.
        for (Exception const* inner = mInnerException; inner != nullptr; inner = inner->mInnerException) {
            text += "\n   ";
            text += inner->getExceptionName();
        }
    }
    ParameterList params = getParameters();
    if (!params.empty()) {
        text += "\nParameters:";
        for (ParameterList::const_iterator it = params.begin(); it != params.end(); ++it) {
            text += "\n   ";
            text += it->first;
            text += ": ";
            text += it->second;
        }
    }
    // `option` is both switch and setting: 0 drops the section, other values go on to
    // formatCallStack. The stack is the one captured in the constructor, so it shows where the
    // exception was created, not where it is reported.
    if (option != 0) {
        text += "\nCallStack:\n   ";
        text += Debug::formatCallStack(option, mCallStack);
    }
    return text;
}

void Exception::showException(unsigned int option) const {
    Debug::MessageBoxHelper(getExceptionName(), buildReport(option), Debug::MBT_NONE);
}

ArgumentException::ArgumentException(BasicString<char> const& argumentName, BasicString<char> const& message)
    : Exception(message), mArgumentName(argumentName) {}
BasicString<char> ArgumentException::getExceptionName() const { return "ArgumentException"; }
// The parameter name becomes the label in the report. An override replaces the base version, so a
// derived class with further fields has to call this one or add "ArgumentName" itself.
void ArgumentException::getExceptionParameter(ParameterList& params) const {
    params.push_back(ParameterList::value_type("ArgumentName", mArgumentName));
}

// Hands the argument name to ArgumentException, which stores it and lists it among the parameters.
ArgumentOutOfRangeException::ArgumentOutOfRangeException(BasicString<char> const& argumentName,
                                                         BasicString<char> const& message)
    : ArgumentException(argumentName, message) {}
BasicString<char> ArgumentOutOfRangeException::getExceptionName() const { return "ArgumentOutOfRangeException"; }

ArgumentNullException::ArgumentNullException(BasicString<char> const& argumentName, BasicString<char> const& message)
    : ArgumentException(argumentName, message) {}
BasicString<char> ArgumentNullException::getExceptionName() const { return "ArgumentNullException"; }

NotSupportedException::NotSupportedException(BasicString<char> const& message) : Exception(message) {}
BasicString<char> NotSupportedException::getExceptionName() const { return "NotSupportedException"; }

InvalidStateException::InvalidStateException(BasicString<char> const& message) : Exception(message) {}
BasicString<char> InvalidStateException::getExceptionName() const { return "InvalidStateException"; }

UnAuthorizedAccessException::UnAuthorizedAccessException(BasicString<char> const& message) : Exception(message) {}
BasicString<char> UnAuthorizedAccessException::getExceptionName() const { return "UnAuthorizedAccessException"; }

}  // namespace Exceptions

namespace IO {

IOException::IOException(BasicString<char> const& message) : Exception(message) {}
BasicString<char> IOException::getExceptionName() const { return "IOException"; }

OutOfSpaceException::OutOfSpaceException(BasicString<char> const& message) : IOException(message) {}
BasicString<char> OutOfSpaceException::getExceptionName() const { return "OutOfSpaceException"; }

DirectoryException::DirectoryException(BasicString<char> const& directory, BasicString<char> const& message)
    : IOException(message), mDirectory(directory) {}
BasicString<char> DirectoryException::getExceptionName() const { return "DirectoryException"; }
void DirectoryException::getExceptionParameter(ParameterList& params) const {
    params.push_back(ParameterList::value_type("Directory", mDirectory));
}

// The directory is kept by DirectoryException, so this class and the two after it add only a name
// of their own.
DirectoryExistsException::DirectoryExistsException(BasicString<char> const& directory,
                                                   BasicString<char> const& message)
    : DirectoryException(directory, message) {}
BasicString<char> DirectoryExistsException::getExceptionName() const { return "DirectoryExistsException"; }

DirectoryNotEmptyException::DirectoryNotEmptyException(BasicString<char> const& directory,
                                                       BasicString<char> const& message)
    : DirectoryException(directory, message) {}
BasicString<char> DirectoryNotEmptyException::getExceptionName() const { return "DirectoryNotEmptyException"; }

DirectoryNotFoundException::DirectoryNotFoundException(BasicString<char> const& directory,
                                                       BasicString<char> const& message)
    : DirectoryException(directory, message) {}
BasicString<char> DirectoryNotFoundException::getExceptionName() const { return "DirectoryNotFoundException"; }

FileException::FileException(BasicString<char> const& filename, BasicString<char> const& fullFilename,
                             BasicString<char> const& message)
    : IOException(message), mFilename(filename), mFullFilename(fullFilename) {}
BasicString<char> FileException::getExceptionName() const { return "FileException"; }
// The order of the push_back calls is the order of the lines in the report.
void FileException::getExceptionParameter(ParameterList& params) const {
    params.push_back(ParameterList::value_type("Filename", mFilename));
    params.push_back(ParameterList::value_type("FullFilename", mFullFilename));
}

FileNotFoundException::FileNotFoundException(BasicString<char> const& filename, BasicString<char> const& fullFilename,
                                             BasicString<char> const& message)
    : FileException(filename, fullFilename, message) {}
BasicString<char> FileNotFoundException::getExceptionName() const { return "FileNotFoundException"; }

FileExistException::FileExistException(BasicString<char> const& filename, BasicString<char> const& fullFilename,
                                       BasicString<char> const& message)
    : FileException(filename, fullFilename, message) {}
BasicString<char> FileExistException::getExceptionName() const { return "FileExistException"; }

}  // namespace IO

namespace Memory {

MemoryException::MemoryException(BasicString<char> const& message) : Exception(message) {}

// takeException looks for this class with dynamic_cast to set its outOfMemory flag, so a memory
// failure reported through another class would not be marked as one.
OutOfMemoryException::OutOfMemoryException(BasicString<char> const& message) : MemoryException(message) {}
BasicString<char> OutOfMemoryException::getExceptionName() const { return "OutOfMemoryException"; }

}  // namespace Memory

namespace Serialize {

SerializeException::SerializeException(BasicString<char> const& message) : Exception(message) {}
BasicString<char> SerializeException::getExceptionName() const { return "SerializeException"; }

TypeMismatchException::TypeMismatchException(BasicString<char> const& message, BasicString<char> const& expectedType,
                                             BasicString<char> const& foundType)
    : SerializeException(message), mExpectedType(expectedType), mFoundType(foundType) {}
BasicString<char> TypeMismatchException::getExceptionName() const { return "TypeMismatchException"; }
void TypeMismatchException::getExceptionParameter(ParameterList& params) const {
    // The found type is listed first, although the constructor takes the expected type first; both
    // are strings, so swapped arguments would compile.
    params.push_back(ParameterList::value_type("FoundType", mFoundType));
    params.push_back(ParameterList::value_type("ExpectedType", mExpectedType));
}

}  // namespace Serialize

}  // namespace Common
}  // namespace VESK

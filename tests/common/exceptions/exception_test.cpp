/*
 * Checks what the library's exceptions say, what they hold and what they free. The text is read by
 * putting a recording function in place of the message box, so a report passes from showException
 * through the recorder into a global and back to the test. Exceptions made with new are owned by
 * pointer: deleting the outermost one frees its inner chain and returns the allocator references.
 * One test restarts the library on its own memory callback and has to leave it running for the
 * tests after it.
 */
#include "support/testsupport.h"

#include <vesk/common/debug/messageboxhelper.h>
#include <vesk/common/exceptions/argumentexception.h>
#include <vesk/common/exceptions/stateexceptions.h>
#include <vesk/common/interface.h>
#include <vesk/common/io/ioexception.h>
#include <vesk/common/library.h>
#include <vesk/common/memory/outofmemoryexception.h>
#include <vesk/common/parser/parserexception.h>
#include <vesk/common/serialize/serializeexception.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <typeinfo>

using namespace VESK::Common;
using Exceptions::Exception;

namespace {

// The starting type and count match no shown box: report expects type 0 and a count of 1, so a box
// that never came is noticed.
struct ShownBox {
    std::string caption;
    std::string text;
    int type = -1;
    int count = 0;
};
ShownBox gShown;

Debug::MessageBoxAnswer recordBox(char const* caption, char const* text, int type) {
    // Copied into strings, so the texts can be read after the showing call has ended.
    gShown.caption = caption;
    gShown.text = text;
    gShown.type = type;
    ++gShown.count;
    return Debug::ANSWER_OK;
}

// Shows `e` through the recording shower and answers the report text.
std::string report(Exception const& e, unsigned int option) {
    gShown = ShownBox();
    Debug::setMessageBoxShower(&recordBox);
    e.showException(option);
    Debug::setMessageBoxShower(nullptr);
    // EXPECT and not ASSERT, which cannot be used in a function that returns a value.
    EXPECT_EQ(1, gShown.count);
    EXPECT_EQ(0, gShown.type);
    EXPECT_EQ(std::string(e.getExceptionName().getCString()), gShown.caption);
    return gShown.text;
}

// Counts its destructions, so a test can see that a chain is freed exactly once.
class CountingException : public Exception {
public:
    // Neither the name nor the counter is copied: both must outlive the exception, whose
    // destructor writes to the counter.
    CountingException(char const* name, int* destroyed) : Exception("counting"), mName(name), mDestroyed(destroyed) {}
    ~CountingException() override { ++*mDestroyed; }
    BasicString<char> getExceptionName() const override { return mName; }

private:
    char const* mName;
    int* mDestroyed;
};

}  // namespace

TEST(Exception, EveryClassHasItsNameParametersAndReport) {
    struct Case {
        // A factory per row, so that each exception is built inside the loop, reached through the
        // root class and deleted before the next.
        std::function<Exception*()> make;
        char const* name;
        std::string report;
    };
    std::string const m = "Error: M";
    // TypeMismatchException takes the expected type before the found one, while the report lists
    // the found one first. The row number 4000000000 is above 2147483647, so it would print as
    // negative if it were handled as a signed 32-bit value. A class without parameters has no
    // Parameters section.
    Case const cases[] = {
        {[] { return new Exception(""); }, "Exception", "Error: "},
        {[] { return new IO::IOException("M"); }, "IOException", m},
        {[] { return new IO::DirectoryException("D", "M"); }, "DirectoryException", m + "\nParameters:\n   Directory: D"},
        {[] { return new IO::DirectoryExistsException("D", "M"); }, "DirectoryExistsException",
         m + "\nParameters:\n   Directory: D"},
        {[] { return new IO::DirectoryNotEmptyException("D", "M"); }, "DirectoryNotEmptyException",
         m + "\nParameters:\n   Directory: D"},
        {[] { return new IO::DirectoryNotFoundException("D", "M"); }, "DirectoryNotFoundException",
         m + "\nParameters:\n   Directory: D"},
        {[] { return new IO::FileException("N", "F", "M"); }, "FileException",
         m + "\nParameters:\n   Filename: N\n   FullFilename: F"},
        {[] { return new IO::FileNotFoundException("N", "F", "M"); }, "FileNotFoundException",
         m + "\nParameters:\n   Filename: N\n   FullFilename: F"},
        {[] { return new IO::FileExistException("N", "F", "M"); }, "FileExistException",
         m + "\nParameters:\n   Filename: N\n   FullFilename: F"},
        {[] { return new IO::OutOfSpaceException("M"); }, "OutOfSpaceException", m},
        {[] { return new Exceptions::ArgumentException("A", "M"); }, "ArgumentException",
         m + "\nParameters:\n   ArgumentName: A"},
        {[] { return new Exceptions::ArgumentOutOfRangeException("A", "M"); }, "ArgumentOutOfRangeException",
         m + "\nParameters:\n   ArgumentName: A"},
        {[] { return new Exceptions::ArgumentNullException("A", "M"); }, "ArgumentNullException",
         m + "\nParameters:\n   ArgumentName: A"},
        {[] { return new Exceptions::NotSupportedException("M"); }, "NotSupportedException", m},
        {[] { return new Exceptions::InvalidStateException("M"); }, "InvalidStateException", m},
        {[] { return new Exceptions::UnAuthorizedAccessException("M"); }, "UnAuthorizedAccessException", m},
        {[] { return new Memory::OutOfMemoryException("No Memory available"); }, "OutOfMemoryException",
         "Error: No Memory available"},
        {[] { return new Serialize::SerializeException("M"); }, "SerializeException", m},
        {[] { return new Serialize::TypeMismatchException("M", "float32", "int32"); }, "TypeMismatchException",
         m + "\nParameters:\n   FoundType: int32\n   ExpectedType: float32"},
        {[] { return new Parser::ParserException("M", 3, 4000000000u); }, "ParserException",
         m + "\nParameters:\n   Line: 3\n   Row: 4000000000"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Exception* e = c.make();
        EXPECT_EQ(std::string(c.name), e->getExceptionName().getCString());
        EXPECT_EQ(c.report, report(*e, Exception::CSLO_NONE));
        delete e;
    }
}

TEST(Exception, HoldsTheExceptionAllocatorWhileItLives) {
    Memory::Allocator* allocator = Library::getExceptionAlloc().get();
    // Compared as a difference, so references held elsewhere do not matter.
    int32_t const before = allocator->getReferenceCount();
    Exception* e = new IO::IOException("M");
    // One reference for the object's memory, one for its call-stack list (the debug
    // allocator is the same object).
    EXPECT_EQ(before + 2, allocator->getReferenceCount());
    delete e;
    EXPECT_EQ(before, allocator->getReferenceCount());
}

namespace {

// Host memory that refuses blocks above a limit, and knows which of its blocks are out.
class LimitedHostMemory : public Callback::MemoryCallback {
public:
    void* allocate(unsigned int size) override {
        if (size > limit) {
            return nullptr;
        }
        // malloc(0) may return null, which would look like a refusal; asking for one byte avoids
        // that.
        void* block = std::malloc(size == 0 ? 1 : size);
        live.insert(block);
        return block;
    }
    void free(void* block) override {
        live.erase(block);
        std::free(block);
    }
    // The highest unsigned value: no size is greater, so nothing is refused until a test lowers
    // it.
    unsigned int limit = ~0u;
    std::set<void*> live;
};

}  // namespace

TEST(Exception, ConstructorThatRunsOutOfMemoryGivesEverythingBack) {
    Interface::closeLibrary();  // the test main's start; restarted below
    LimitedHostMemory* host = new LimitedHostMemory();
    // Keeps the host alive past closeLibrary, so that its live set can still be looked at
    // afterwards.
    SharedPtr<Callback::MemoryCallback> hostPtr(host);
    Interface::initLibrary(hostPtr);
    {
        // Built while the limit is still open, since it needs more than 50000 bytes itself. The
        // inner scope gives it back before the library closes; otherwise its block would still be
        // in live.
        BasicString<char> longMessage(std::string(100000, 'x').c_str());
        Memory::Allocator* allocator = Library::getExceptionAlloc().get();
        int32_t const before = allocator->getReferenceCount();
        host->limit = 50000;  // the object fits, the copy of the message does not
        // The failure comes in the middle of construction, so there is no object to delete. The
        // memory and the references taken so far must be given back during unwinding, which the
        // count below shows.
        EXPECT_THROW(new IO::IOException(longMessage), std::bad_alloc);
        host->limit = ~0u;
        EXPECT_EQ(before, allocator->getReferenceCount());
    }
    Interface::closeLibrary();
    EXPECT_TRUE(host->live.empty());
    // Started again without the callback, since the tests that follow need a running library.
    Interface::initLibrary();
}

TEST(Exception, IsCaughtAsTheRootPointerWithTheLibrarysTypeInfo) {
    try {
        // A pointer is thrown, so a handler for the root pointer catches it by pointer conversion;
        // a handler for Exception& would not.
        throw new IO::FileNotFoundException("a.txt", "/data/a.txt", "missing");
    } catch (Exception* e) {
        // One typeinfo per class, the library's: the object's dynamic type and the type
        // named here are the same typeinfo object, not equal copies.
        EXPECT_EQ(&typeid(IO::FileNotFoundException), &typeid(*e));
        IO::FileException* file = dynamic_cast<IO::FileException*>(e);
        ASSERT_NE(nullptr, file);
        EXPECT_TRUE(file->mFullFilename == "/data/a.txt");
        EXPECT_TRUE(e->mMessage == "missing");
        // The throw copied only the pointer, so the handler has to free the object.
        delete e;
    }
}

TEST(Exception, InnerChainIsListedByNameAndFreedExactlyOnce) {
    int destroyed = 0;
    Exception* a = new CountingException("A", &destroyed);
    Exception* b = new Exceptions::ArgumentNullException("arg", "hidden");
    Exception* c = new CountingException("C", &destroyed);
    // Each call hands over ownership: a holds b and b holds c, so deleting a is enough.
    b->setInnerException(c);
    a->setInnerException(b);
    // Only the names of inner exceptions appear; B's parameters and message do not.
    EXPECT_EQ("Error: counting\nInner Exceptions:\n   ArgumentNullException\n   C", report(*a, Exception::CSLO_NONE));
    delete a;
    // A and C count themselves; b is a library class and does not, so two of three.
    EXPECT_EQ(2, destroyed);

    Exception* outer = new Exceptions::InvalidStateException("outer");
    Exception* first = new CountingException("first", &destroyed);
    destroyed = 0;
    outer->setInnerException(first);
    outer->setInnerException(first);  // the same one again: kept, not freed
    EXPECT_EQ(0, destroyed);
    // Replacing, clearing and deleting the outer one each free the exception held at that moment,
    // taking the count to 1, 2 and 3.
    outer->setInnerException(new CountingException("second", &destroyed));
    EXPECT_EQ(1, destroyed);
    outer->setInnerException(nullptr);
    EXPECT_EQ(2, destroyed);
    EXPECT_EQ(nullptr, outer->mInnerException);
    outer->setInnerException(new CountingException("third", &destroyed));
    delete outer;
    EXPECT_EQ(3, destroyed);
}

TEST(Exception, CallStackSectionHasOneLinePerCapturedFrame) {
    Exceptions::InvalidStateException e("M");  // on the stack: no allocator of its own
    ASSERT_FALSE(e.mCallStack.empty());
    std::string lines;
    // With option 4 a frame has no text of its own, leaving a newline and an indent each. The
    // section also opens with one indent, so two frames give three indents in all.
    for (size_t i = 0; i < e.mCallStack.size(); ++i) {
        lines += "\n   ";
    }
    EXPECT_EQ("Error: M\nCallStack:\n   " + lines, report(e, 4));

    std::string listed = report(e, Exception::CSLO_FUNCTION | Exception::CSLO_MODULE);
    EXPECT_EQ(0u, listed.find("Error: M\nCallStack:\n   libveskcommon.so.1: VESK::Common::Exceptions::Exception::Exception("))
        << listed;
    // gtest builds this class name from the suite and test names, so renaming the test changes the
    // text to look for.
    EXPECT_NE(std::string::npos, listed.find("Exception_CallStackSectionHasOneLinePerCapturedFrame_Test::TestBody()"))
        << listed;
}

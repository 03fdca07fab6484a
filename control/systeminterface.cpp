/*
 * Keeps the host's allocator and callbacks in static references and serves streams, whole-file
 * writes and random numbers through them. setCallbacks has to run before the other functions are
 * of use, and releaseCallbacks returns to the empty state. The two public stream functions differ
 * only in the mode they hand to openStream. A missing file callback ends in an exception, while a
 * missing math callback still gives a number.
 */
#include "systeminterface.h"

#include <vesk/common/io/replacingfilewrite.h>
#include <vesk/common/callback/callbackfilestream.h>
#include <vesk/common/debug/assert.h>
#include <vesk/common/exceptions/argumentexception.h>
#include <vesk/common/memory/checkednew.h>

namespace VESK {
namespace Control {

using Common::BasicString;
using Common::SharedPtr;

SharedPtr<Common::Memory::Allocator> SystemInterface::mAllocator;
SharedPtr<Common::Callback::FileIOCallback> SystemInterface::mFileIOCallback;
SharedPtr<Common::Callback::MathCallback> SystemInterface::mMathCallback;
SharedPtr<Callback::DebugCallback> SystemInterface::mDebugCallback;

namespace {

// The report of a draw without a math callback: which callback is missing, why the draw was
// needed, and what to pass.
char const MISSING_MATH_CALLBACK[] =
    "mathcallback is not initialized correctly: VESK::Control::Interface::initLibrary got no MathCallback, and "
    "choosing among the transitions of a collection (two or more, or a probability below 1) needs a random "
    "number; pass SharedPtr<MathCallback>(new MathCallback()) for the kit's generator. This draw answers 0";

// Replacing a reference with itself would release and count the same object again.
template <class P>
void store(P& stored, P const& given) {
    // The objects' addresses are compared, so two empty references also count as equal.
    if (stored.get() != given.get()) {
        stored = given;
    }
}

}  // namespace

void SystemInterface::setCallbacks(SharedPtr<Common::Memory::Allocator> const& allocator,
                                   SharedPtr<Common::Callback::FileIOCallback> const& fileIO,
                                   SharedPtr<Common::Callback::MathCallback> const& math,
                                   SharedPtr<Callback::DebugCallback> const& debug) {
    store(mAllocator, allocator);
    store(mFileIOCallback, fileIO);
    store(mMathCallback, math);
    store(mDebugCallback, debug);
}

void SystemInterface::releaseCallbacks() {
    mAllocator.reset();
    mFileIOCallback.reset();
    mMathCallback.reset();
    mDebugCallback.reset();
}

SharedPtr<Common::IO::Stream> SystemInterface::openStream(BasicString<char> const& fileName, int mode) {
    VESK_ASSERT_COND(!mFileIOCallback.isNull(), "mFileIOCallback != NULL",
                     "no FileIOCallback available. did you initalize the interface correctly");
    // An assertion callback may let execution go on, as one that merely counts does, so the null
    // case is tested again before the callback is used.
    if (mFileIOCallback.isNull()) {
        // Exceptions are thrown by pointer: whoever catches one has to delete it.
        throw new Common::Exceptions::ArgumentNullException("mFileIOCallback", "no FileIOCallback available");
    }
    // The stream comes from the host's allocator and does its input and output through the file
    // callback passed here.
    Common::Callback::CallbackFileStream* stream =
        Common::Memory::checkedNew(new (mAllocator) Common::Callback::CallbackFileStream(mFileIOCallback));
    // The shared pointer owns the stream from here on, so a failed open frees it.
    SharedPtr<Common::IO::Stream> result(stream);
    // A failed open leaves by exception, so no result is checked and a returned stream is an open
    // one.
    stream->open(fileName, mode);
    return result;
}

void SystemInterface::writeFile(BasicString<char> const& fileName,
                                std::function<void(Common::IO::Stream*)> const& writer) {
    VESK_ASSERT_COND(!mFileIOCallback.isNull(), "mFileIOCallback != NULL",
                     "no FileIOCallback available. did you initalize the interface correctly");
    if (mFileIOCallback.isNull()) {
        throw new Common::Exceptions::ArgumentNullException("mFileIOCallback", "no FileIOCallback available");
    }
    // This does not go through openWriteStream, whose create mode empties an existing file at
    // once; here the old content has to last until the writer is done.
    Common::IO::ReplacingFileWrite::write(mFileIOCallback, fileName, writer);
}

SharedPtr<Common::IO::Stream> SystemInterface::openReadStream(BasicString<char> const& fileName) {
    return openStream(fileName, Common::Callback::FileIOCallback::OPEN_READ);
}

SharedPtr<Common::IO::Stream> SystemInterface::openWriteStream(BasicString<char> const& fileName) {
    return openStream(fileName, Common::Callback::FileIOCallback::OPEN_CREATE);
}

unsigned int SystemInterface::getRandomNumber() {
    VESK_ASSERT_COND(!mMathCallback.isNull(), "mMathCallback != NULL", MISSING_MATH_CALLBACK);
    // The answer of 0 lets a caller carry on after the report, but it is then the same for every
    // draw.
    if (mMathCallback.isNull()) {
        return 0;
    }
    // The number is passed on unscaled, so its range is the callback's own: one that masks with
    // 0x7FFF gives 0 to 32767.
    return mMathCallback->getRandomNumber();
}

}  // namespace Control
}  // namespace VESK

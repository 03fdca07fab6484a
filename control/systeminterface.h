#ifndef VESK_CONTROL_SYSTEMINTERFACE_H
#define VESK_CONTROL_SYSTEMINTERFACE_H

#include <vesk/common/callback/fileiocallback.h>
#include <vesk/common/callback/mathcallback.h>
#include <vesk/common/io/stream.h>
#include <vesk/common/memory/allocator.h>
#include <vesk/common/memory/sharedptr.h>
#include <vesk/common/utility/basicstring.h>
#include <vesk/control/api.h>
#include <vesk/control/callback/debugcallback.h>

#include <functional>

namespace VESK {
namespace Control {

/// The library's hold on the host: the allocator and the three callbacks that start-up
/// stores, read without a lock by the rest of the library (set and cleared only while the
/// library starts and stops).
///
/// A missing file callback makes the stream functions raise "mFileIOCallback != NULL" with
/// "no FileIOCallback available. did you initalize the interface correctly" and then throw
/// ArgumentNullException ("mFileIOCallback"); a missing math callback makes getRandomNumber
/// raise "mMathCallback != NULL" with "mathcallback is not initialized correctly: ..." (the
/// text goes on to name Interface::initLibrary's MathCallback, the choice that needed it and
/// what to pass) and answer 0.
class VESKCONTROL_API SystemInterface {
public:
    /// Stores the four references; each one given again is left as it is (its count does
    /// not change), any other replaces the stored one. Empty arguments empty the store.
    static void setCallbacks(Common::SharedPtr<Common::Memory::Allocator> const& allocator,
                             Common::SharedPtr<Common::Callback::FileIOCallback> const& fileIO,
                             Common::SharedPtr<Common::Callback::MathCallback> const& math,
                             Common::SharedPtr<Callback::DebugCallback> const& debug);
    /// Releases the allocator, file, math and debug references, in this order.
    static void releaseCallbacks();

    /// A new stream on `fileName` opened for reading (mode 1). Throws the stream's open
    /// exceptions (file not found, access denied, other IO errors) and ArgumentNullException
    /// without a file callback.
    static Common::SharedPtr<Common::IO::Stream> openReadStream(Common::BasicString<char> const& fileName);
    /// As openReadStream, opened for writing (mode 3: created, or emptied when it exists).
    static Common::SharedPtr<Common::IO::Stream> openWriteStream(Common::BasicString<char> const& fileName);
    /// Writes file `fileName` through the file callback with `writer`, replacing the old
    /// file only once the new content is complete (Common::IO::ReplacingFileWrite, whose
    /// exceptions pass). Without a file callback: as openReadStream.
    static void writeFile(Common::BasicString<char> const& fileName,
                          std::function<void(Common::IO::Stream*)> const& writer);
    /// The host's next random number; 0 without a math callback.
    static unsigned int getRandomNumber();

    static Common::SharedPtr<Common::Memory::Allocator> mAllocator;
    static Common::SharedPtr<Common::Callback::FileIOCallback> mFileIOCallback;
    static Common::SharedPtr<Common::Callback::MathCallback> mMathCallback;
    static Common::SharedPtr<Callback::DebugCallback> mDebugCallback;

private:
    static Common::SharedPtr<Common::IO::Stream> openStream(Common::BasicString<char> const& fileName, int mode);
};

}  // namespace Control
}  // namespace VESK

#endif

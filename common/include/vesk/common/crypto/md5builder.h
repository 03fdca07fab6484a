#ifndef VESK_COMMON_CRYPTO_MD5BUILDER_H
#define VESK_COMMON_CRYPTO_MD5BUILDER_H

#include <vesk/common/api.h>
#include <vesk/common/crypto/md5sum.h>
#include <vesk/common/memory/allocator.h>
#include <vesk/common/memory/sharedptr.h>

#include <cstdint>

namespace VESK {
namespace Common {

namespace IO {
class Stream;
}

namespace Crypto {

/// Computes the MD5 digest (RFC 1321) of all bytes fed since construction or the last
/// reset, from memory blocks and streams in any pieces. The map library identifies sectors
/// and build inputs by these digests, so feeding is fast and allocates nothing (only
/// addStream borrows a read buffer).
///
/// A value object: copies go on independently from the state they were copied at. One
/// thread at a time per builder; separate builders may run on separate threads.
class VESKCOMMON_API MD5Builder {
public:
    /// Chunk size of addStream's reads.
    static constexpr unsigned int STREAM_BUFFER_SIZE = 0xFFFF;

    /// A builder at the start of a digest. `allocator` (kept alive by the builder) lends
    /// addStream its read buffer.
    explicit MD5Builder(SharedPtr<Memory::Allocator> const& allocator);
    /// Shares `other`'s allocator and continues from `other`'s state.
    MD5Builder(MD5Builder const& other) = default;
    MD5Builder& operator=(MD5Builder const& other) = default;
    ~MD5Builder();

    /// Starts a new digest.
    void reset();
    /// Feeds `length` bytes from `data` (which may be null when length is 0).
    void add(void const* data, unsigned int length);
    /// Feeds the bytes of `stream` from its current position: all of them up to its end
    /// when `length` is negative, else at most `length`, read in chunks of
    /// STREAM_BUFFER_SIZE bytes through a buffer from the builder's allocator. True when
    /// `length` is negative or exactly `length` bytes were fed; false when the stream
    /// ended first (all bytes it had are fed). The stream's exceptions pass through; the
    /// allocator having no buffer throws Memory::OutOfMemoryException. A null stream
    /// raises an assertion and gives false.
    bool addStream(IO::Stream* stream, int64_t length);
    /// The digest of the bytes fed so far. The builder is left as it was: more bytes may
    /// follow (the next sum covers them too); reset starts a new digest.
    MD5Sum computeSum() const;

private:
    SharedPtr<Memory::Allocator> mAllocator;
    uint32_t mState[4];       ///< the running digest words A, B, C, D
    uint64_t mLength;         ///< bytes fed so far
    uint8_t mPending[64];     ///< the bytes of the block not yet complete
};

}  // namespace Crypto
}  // namespace Common
}  // namespace VESK

#endif

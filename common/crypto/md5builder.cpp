/*
 * Computes MD5 digests incrementally. Input arrives through add, directly or in pieces read by
 * addStream; whole 64-byte blocks are compressed into mState at once, and the remainder waits in
 * mPending. mLength counts the bytes since reset, and its value modulo 64 is also the number of
 * waiting bytes, so these three fields must change together. computeSum pads and finishes a copy,
 * which allows an intermediate digest in the middle of a message; call reset before starting an
 * unrelated one.
 */
#include <vesk/common/crypto/md5builder.h>
#include <vesk/common/debug/assert.h>
#include <vesk/common/io/stream.h>
#include <vesk/common/memory/outofmemoryexception.h>

#include <cstring>

namespace VESK {
namespace Common {
namespace Crypto {

namespace {

constexpr size_t BLOCK_SIZE = 64;

// bits must be between 1 and 31, because shifting a 32-bit value by its full width is undefined.
// The steps below use 4 to 23.
inline uint32_t rotateLeft(uint32_t value, int bits) {
    return (value << bits) | (value >> (32 - bits));
}

// The four rounds' mixing functions in forms that need fewer dependent operations than
// the textbook ones (same results).
inline uint32_t mixF(uint32_t b, uint32_t c, uint32_t d) { return d ^ (b & (c ^ d)); }
// The two terms never have a bit in common, so the sum has no carries and equals an OR. With b =
// 1100, c = 1010 and d = 0110 they are 0100 and 1000, giving 1100.
inline uint32_t mixG(uint32_t b, uint32_t c, uint32_t d) { return (b & d) + (c & ~d); }
inline uint32_t mixH(uint32_t b, uint32_t c, uint32_t d) { return b ^ c ^ d; }
inline uint32_t mixI(uint32_t b, uint32_t c, uint32_t d) { return c ^ (b | ~d); }

// Expands to two statements that name their arguments repeatedly, so use it only as a full
// statement with plain variables. The calls rotate the roles, so that the word just computed
// serves as b in the next step.
#define VESK_MD5_STEP(mix, a, b, c, d, word, constant, shift) \
    a += mix(b, c, d) + (word) + (constant);                   \
    a = rotateLeft(a, shift) + b

// Runs the compression function over `count` whole 64-byte blocks.
void processBlocks(uint32_t state[4], uint8_t const* data, size_t count) {
    uint32_t a = state[0];
    uint32_t b = state[1];
    uint32_t c = state[2];
    uint32_t d = state[3];
    for (; count > 0; --count, data += BLOCK_SIZE) {
        uint32_t x[16];
        // Copying also allows input at any alignment, since add passes the caller's pointer
        // straight through.
        std::memcpy(x, data, BLOCK_SIZE);  // the words are little-endian, as this machine
        uint32_t const a0 = a, b0 = b, c0 = c, d0 = d;

        VESK_MD5_STEP(mixF, a, b, c, d, x[0], 0xd76aa478u, 7);
        VESK_MD5_STEP(mixF, d, a, b, c, x[1], 0xe8c7b756u, 12);
        VESK_MD5_STEP(mixF, c, d, a, b, x[2], 0x242070dbu, 17);
        VESK_MD5_STEP(mixF, b, c, d, a, x[3], 0xc1bdceeeu, 22);
        VESK_MD5_STEP(mixF, a, b, c, d, x[4], 0xf57c0fafu, 7);
        VESK_MD5_STEP(mixF, d, a, b, c, x[5], 0x4787c62au, 12);
        VESK_MD5_STEP(mixF, c, d, a, b, x[6], 0xa8304613u, 17);
        VESK_MD5_STEP(mixF, b, c, d, a, x[7], 0xfd469501u, 22);
        VESK_MD5_STEP(mixF, a, b, c, d, x[8], 0x698098d8u, 7);
        VESK_MD5_STEP(mixF, d, a, b, c, x[9], 0x8b44f7afu, 12);
        VESK_MD5_STEP(mixF, c, d, a, b, x[10], 0xffff5bb1u, 17);
        VESK_MD5_STEP(mixF, b, c, d, a, x[11], 0x895cd7beu, 22);
        VESK_MD5_STEP(mixF, a, b, c, d, x[12], 0x6b901122u, 7);
        VESK_MD5_STEP(mixF, d, a, b, c, x[13], 0xfd987193u, 12);
        VESK_MD5_STEP(mixF, c, d, a, b, x[14], 0xa679438eu, 17);
        VESK_MD5_STEP(mixF, b, c, d, a, x[15], 0x49b40821u, 22);

        // The second round takes the words in steps of five from word 1, modulo 16: 1, 6, 11, 0
        // and so on.
        VESK_MD5_STEP(mixG, a, b, c, d, x[1], 0xf61e2562u, 5);
        VESK_MD5_STEP(mixG, d, a, b, c, x[6], 0xc040b340u, 9);
        VESK_MD5_STEP(mixG, c, d, a, b, x[11], 0x265e5a51u, 14);
        VESK_MD5_STEP(mixG, b, c, d, a, x[0], 0xe9b6c7aau, 20);
        VESK_MD5_STEP(mixG, a, b, c, d, x[5], 0xd62f105du, 5);
        VESK_MD5_STEP(mixG, d, a, b, c, x[10], 0x02441453u, 9);
        VESK_MD5_STEP(mixG, c, d, a, b, x[15], 0xd8a1e681u, 14);
        VESK_MD5_STEP(mixG, b, c, d, a, x[4], 0xe7d3fbc8u, 20);
        VESK_MD5_STEP(mixG, a, b, c, d, x[9], 0x21e1cde6u, 5);
        VESK_MD5_STEP(mixG, d, a, b, c, x[14], 0xc33707d6u, 9);
        VESK_MD5_STEP(mixG, c, d, a, b, x[3], 0xf4d50d87u, 14);
        VESK_MD5_STEP(mixG, b, c, d, a, x[8], 0x455a14edu, 20);
        VESK_MD5_STEP(mixG, a, b, c, d, x[13], 0xa9e3e905u, 5);
        VESK_MD5_STEP(mixG, d, a, b, c, x[2], 0xfcefa3f8u, 9);
        VESK_MD5_STEP(mixG, c, d, a, b, x[7], 0x676f02d9u, 14);
        VESK_MD5_STEP(mixG, b, c, d, a, x[12], 0x8d2a4c8au, 20);

        // The third round goes in steps of three from word 5: 5, 8, 11, 14, 1.
        VESK_MD5_STEP(mixH, a, b, c, d, x[5], 0xfffa3942u, 4);
        VESK_MD5_STEP(mixH, d, a, b, c, x[8], 0x8771f681u, 11);
        VESK_MD5_STEP(mixH, c, d, a, b, x[11], 0x6d9d6122u, 16);
        VESK_MD5_STEP(mixH, b, c, d, a, x[14], 0xfde5380cu, 23);
        VESK_MD5_STEP(mixH, a, b, c, d, x[1], 0xa4beea44u, 4);
        VESK_MD5_STEP(mixH, d, a, b, c, x[4], 0x4bdecfa9u, 11);
        VESK_MD5_STEP(mixH, c, d, a, b, x[7], 0xf6bb4b60u, 16);
        VESK_MD5_STEP(mixH, b, c, d, a, x[10], 0xbebfbc70u, 23);
        VESK_MD5_STEP(mixH, a, b, c, d, x[13], 0x289b7ec6u, 4);
        VESK_MD5_STEP(mixH, d, a, b, c, x[0], 0xeaa127fau, 11);
        VESK_MD5_STEP(mixH, c, d, a, b, x[3], 0xd4ef3085u, 16);
        VESK_MD5_STEP(mixH, b, c, d, a, x[6], 0x04881d05u, 23);
        VESK_MD5_STEP(mixH, a, b, c, d, x[9], 0xd9d4d039u, 4);
        VESK_MD5_STEP(mixH, d, a, b, c, x[12], 0xe6db99e5u, 11);
        VESK_MD5_STEP(mixH, c, d, a, b, x[15], 0x1fa27cf8u, 16);
        VESK_MD5_STEP(mixH, b, c, d, a, x[2], 0xc4ac5665u, 23);

        // The fourth round goes in steps of seven from word 0: 0, 7, 14, 5.
        VESK_MD5_STEP(mixI, a, b, c, d, x[0], 0xf4292244u, 6);
        VESK_MD5_STEP(mixI, d, a, b, c, x[7], 0x432aff97u, 10);
        VESK_MD5_STEP(mixI, c, d, a, b, x[14], 0xab9423a7u, 15);
        VESK_MD5_STEP(mixI, b, c, d, a, x[5], 0xfc93a039u, 21);
        VESK_MD5_STEP(mixI, a, b, c, d, x[12], 0x655b59c3u, 6);
        VESK_MD5_STEP(mixI, d, a, b, c, x[3], 0x8f0ccc92u, 10);
        VESK_MD5_STEP(mixI, c, d, a, b, x[10], 0xffeff47du, 15);
        VESK_MD5_STEP(mixI, b, c, d, a, x[1], 0x85845dd1u, 21);
        VESK_MD5_STEP(mixI, a, b, c, d, x[8], 0x6fa87e4fu, 6);
        VESK_MD5_STEP(mixI, d, a, b, c, x[15], 0xfe2ce6e0u, 10);
        VESK_MD5_STEP(mixI, c, d, a, b, x[6], 0xa3014314u, 15);
        VESK_MD5_STEP(mixI, b, c, d, a, x[13], 0x4e0811a1u, 21);
        VESK_MD5_STEP(mixI, a, b, c, d, x[4], 0xf7537e82u, 6);
        VESK_MD5_STEP(mixI, d, a, b, c, x[11], 0xbd3af235u, 10);
        VESK_MD5_STEP(mixI, c, d, a, b, x[2], 0x2ad7d2bbu, 15);
        VESK_MD5_STEP(mixI, b, c, d, a, x[9], 0xeb86d391u, 21);

        // Each block's result is added to the values it started from, wrapping modulo 2^32, and
        // the sums are the input of the next block. Blocks must therefore be processed in message
        // order.
        a += a0;
        b += b0;
        c += c0;
        d += d0;
    }
    state[0] = a;
    state[1] = b;
    state[2] = c;
    state[3] = d;
}

#undef VESK_MD5_STEP

// Returns a block borrowed from an allocator on every way out.
class BorrowedBuffer {
public:
    // The allocation may yield null, which the user of get has to check.
    BorrowedBuffer(Memory::Allocator* allocator, unsigned int size)
        : mAllocator(allocator), mBlock(allocator->alloc(size)) {}
    ~BorrowedBuffer() {
        if (mBlock != nullptr) {
            mAllocator->free(mBlock);
        }
    }
    // A copy would free the same block twice.
    BorrowedBuffer(BorrowedBuffer const&) = delete;
    BorrowedBuffer& operator=(BorrowedBuffer const&) = delete;
    void* get() const { return mBlock; }

private:
    // Not an owning reference: the allocator must outlive this object. In addStream the builder's
    // mAllocator keeps it alive.
    Memory::Allocator* mAllocator;
    void* mBlock;
};

}  // namespace

// The allocator is used only by addStream, so a builder fed through add alone works with a null
// one.
MD5Builder::MD5Builder(SharedPtr<Memory::Allocator> const& allocator) : mAllocator(allocator), mPending{} {
    reset();
}

MD5Builder::~MD5Builder() {}

void MD5Builder::reset() {
    mState[0] = 0x67452301u;
    mState[1] = 0xefcdab89u;
    mState[2] = 0x98badcfeu;
    mState[3] = 0x10325476u;
    // mPending needs no clearing, because a length of 0 means that none of its bytes count.
    mLength = 0;
}

// A zero length returns before data is looked at, so data may then be null.
void MD5Builder::add(void const* data, unsigned int length) {
    if (length == 0) {
        return;
    }
    uint8_t const* bytes = static_cast<uint8_t const*>(data);
    size_t remaining = length;
    // Must be taken before mLength advances. With 60 bytes so far and 10 new ones, used is 60 and
    // fill is 4: four bytes complete the waiting block, and the other six start the next one.
    size_t const used = static_cast<size_t>(mLength % BLOCK_SIZE);
    mLength += length;
    if (used != 0) {
        size_t const fill = BLOCK_SIZE - used;
        // An exact fit goes on to be compressed, so mPending never keeps a full block between
        // calls.
        if (remaining < fill) {
            std::memcpy(mPending + used, bytes, remaining);
            return;
        }
        std::memcpy(mPending + used, bytes, fill);
        processBlocks(mState, mPending, 1);
        bytes += fill;
        remaining -= fill;
    }
    size_t const whole = remaining / BLOCK_SIZE;
    if (whole != 0) {
        processBlocks(mState, bytes, whole);  // straight from the caller's memory
        bytes += whole * BLOCK_SIZE;
        remaining -= whole * BLOCK_SIZE;
    }
    if (remaining != 0) {
        std::memcpy(mPending, bytes, remaining);
    }
}

// Adds length bytes from the stream's current position, or everything up to its end when length is
// negative. Returns false if the stream ends early; the bytes read until then remain part of the
// digest. A length of 0 reads nothing and returns true.
bool MD5Builder::addStream(IO::Stream* stream, int64_t length) {
    VESK_ASSERT(stream != nullptr, "no stream to digest");
    VESK_ASSERT(!mAllocator.isNull(), "the builder has no allocator for its read buffer");
    if (stream == nullptr || mAllocator.isNull()) {
        return false;
    }
    BorrowedBuffer buffer(mAllocator.get(), STREAM_BUFFER_SIZE);
    if (buffer.get() == nullptr) {
        throw new Memory::OutOfMemoryException("No Memory available");
    }
    uint64_t total = 0;
    for (;;) {
        uint64_t request = STREAM_BUFFER_SIZE;
        if (length >= 0) {
            // Cannot wrap below zero, because each request, and the count accepted for it, is
            // limited to what was still missing.
            uint64_t const remaining = static_cast<uint64_t>(length) - total;
            if (remaining == 0) {
                break;
            }
            request = remaining < request ? remaining : request;
        }
        uint64_t got = stream->read(buffer.get(), request);
        // Only a count of 0 ends the input; a short read merely leads to another request.
        if (got == 0) {
            break;
        }
        got = got < request ? got : request;  // never trust more than the buffer holds
        add(buffer.get(), static_cast<unsigned int>(got));
        total += got;
    }
    return length < 0 || total == static_cast<uint64_t>(length);
}

MD5Sum MD5Builder::computeSum() const {
    // Finish a copy, so the running state stays usable.
    uint32_t state[4] = {mState[0], mState[1], mState[2], mState[3]};
    size_t const used = static_cast<size_t>(mLength % BLOCK_SIZE);
    uint8_t tail[2 * BLOCK_SIZE] = {};
    // Bytes beyond used are leftovers of earlier blocks and must not enter the padding, which has
    // to be zero.
    std::memcpy(tail, mPending, used);
    // The marker byte and the eight length bytes must fit behind the waiting bytes. With used = 55
    // they fill one block exactly, 55 + 1 + 8 = 64; with 56 a second block is needed.
    tail[used] = 0x80;
    // The bit count, least significant byte first, ends the last block.
    size_t const tailSize = used < BLOCK_SIZE - 8 ? BLOCK_SIZE : 2 * BLOCK_SIZE;
    uint64_t const bits = mLength * 8;
    // A message of 3 bytes has 24 bits, so the first of the eight bytes is 0x18 and the others are
    // 0.
    for (int i = 0; i < 8; ++i) {
        tail[tailSize - 8 + i] = static_cast<uint8_t>(bits >> (8 * i));
    }
    processBlocks(state, tail, tailSize / BLOCK_SIZE);

    MD5Sum sum;
    // Each word is written with its lowest byte first: 0x67452301 would become 01 23 45 67.
    for (int word = 0; word < 4; ++word) {
        for (int i = 0; i < 4; ++i) {
            sum.mDigest[word * 4 + i] = static_cast<uint8_t>(state[word] >> (8 * i));
        }
    }
    return sum;
}

}  // namespace Crypto
}  // namespace Common
}  // namespace VESK

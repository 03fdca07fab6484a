/*
 * A growing in-memory stream that stores its bytes in a list of equally sized blocks. The position
 * is a block index plus an offset in that block, and reads, writes and seeks all move this one
 * position. Only the last block may be partly filled, and mLastBlockUsed says how far. An empty
 * block list means the stream is closed; open() discards the content and starts again with one
 * block.
 */
#include <vesk/common/debug/assert.h>
#include <vesk/common/exceptions/argumentexception.h>
#include <vesk/common/exceptions/stateexceptions.h>
#include <vesk/common/memory/memorystream.h>
#include <vesk/common/memory/outofmemoryexception.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace VESK {
namespace Common {
namespace Memory {

MemoryStream::MemoryStream(BasicString<char> const& name, uint32_t blockSize)
    : mBlockAllocator(getBufferAllocator()),
      mBlocks(mBlockAllocator),
      mBlockSize(blockSize),
      mCurrentBlock(0),
      mBlockOffset(0),
      mLastBlockUsed(0),
      mName(name) {
    VESK_ASSERT(blockSize > 0, "Blocksize must be greater 0");
    // The block size is a divisor in seek, so 0 must not survive where the assertion does not stop
    // the program.
    if (mBlockSize == 0) {
        mBlockSize = DEFAULT_BLOCK_SIZE;
    }
    open();
}

MemoryStream::~MemoryStream() { close(); }

void MemoryStream::open() {
    close();
    appendBlock();
}

void MemoryStream::close() {
    for (unsigned char* block : mBlocks) {
        mBlockAllocator->free(block);
    }
    mBlocks.clear();
    mCurrentBlock = 0;
    mBlockOffset = 0;
    mLastBlockUsed = 0;
}

bool MemoryStream::isClosed() const { return mBlocks.empty(); }

bool MemoryStream::canRead() const { return true; }
bool MemoryStream::canWrite() const { return true; }
bool MemoryStream::canSeek() const { return true; }

uint64_t MemoryStream::getLength() const {
    throwIfClosed("Try to get length of a closed MemoryStream");
    // Blocks before the last count as full: with 100-byte blocks, three of them and 20 bytes used
    // in the last, the length is 2 * 100 + 20 = 220.
    return static_cast<uint64_t>(lastBlock()) * mBlockSize + mLastBlockUsed;
}

uint64_t MemoryStream::getPosition() const {
    throwIfClosed("Try to get position of a closed MemoryStream");
    return static_cast<uint64_t>(mCurrentBlock) * mBlockSize + mBlockOffset;
}

BasicString<char> const& MemoryStream::getName() const { return mName; }

uint64_t MemoryStream::read(void* buffer, uint64_t numBytes) {
    throwIfClosed("Try to read from a closed MemoryStream");
    if (numBytes == 0) {
        return 0;
    }
    unsigned char* to = bytesToFill(buffer);
    uint64_t done = 0;
    for (;;) {
        uint32_t blockEnd = mCurrentBlock == lastBlock() ? mLastBlockUsed : mBlockSize;
        uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(blockEnd - mBlockOffset, numBytes - done));
        std::memcpy(to + done, mBlocks[mCurrentBlock] + mBlockOffset, count);
        mBlockOffset += count;
        done += count;
        // At the end of the data the position stays at the end of the last block and the count may
        // be short. With a length of 220 and a position of 90, a request for 200 bytes copies 10,
        // 100 and 20 and returns 130.
        if (done == numBytes || mCurrentBlock == lastBlock()) {
            return done;
        }
        ++mCurrentBlock;
        mBlockOffset = 0;
    }
}

void MemoryStream::write(void const* buffer, uint64_t numBytes) {
    throwIfClosed("Try to write to a closed MemoryStream");
    if (numBytes == 0) {
        return;
    }
    unsigned char const* from = bytesToTake(buffer);
    uint64_t done = 0;
    for (;;) {
        uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(mBlockSize - mBlockOffset, numBytes - done));
        std::memcpy(mBlocks[mCurrentBlock] + mBlockOffset, from + done, count);
        mBlockOffset += count;
        done += count;
        if (mCurrentBlock == lastBlock()) {
            // The maximum keeps the length when bytes inside the last block are overwritten.
            mLastBlockUsed = std::max(mLastBlockUsed, mBlockOffset);
        }
        // Tested before a block is appended, so a write that exactly fills the last block adds no
        // empty one. The next write then copies 0 bytes in its first round and moves on.
        if (done == numBytes) {
            return;
        }
        // The current block is full here, so it may stop being the last one.
        if (mCurrentBlock == lastBlock()) {
            appendBlock();
        }
        ++mCurrentBlock;
        mBlockOffset = 0;
    }
}

uint64_t MemoryStream::seek(int64_t offset, SeekOrigin origin) {
    throwIfClosed("Try to seek in a closed MemoryStream");
    uint64_t length = getLength();
    uint64_t base;
    switch (origin) {
        case SORIGIN_CURRENT:
            base = getPosition();
            break;
        case SORIGIN_END:
            base = length;
            break;
        case SORIGIN_BEGIN:
            base = 0;
            break;
        default:
            VESK_ASSERT_ALWAYS("Invalid SeekOrigin in origin specified");
            // An unknown origin leaves the position unchanged.
            return 0;
    }
    // base + offset with the offset's sign, without leaving the unsigned range.
    uint64_t magnitude = offset < 0 ? 0 - static_cast<uint64_t>(offset) : static_cast<uint64_t>(offset);
    // Targets from 0 up to and including the length are allowed. The position does not pass the
    // length, so length - base cannot wrap.
    bool inRange = offset < 0 ? magnitude <= base : magnitude <= length - base;
    if (!inRange) {
        throw new Exceptions::ArgumentOutOfRangeException("offset", "Offset leads out of range of the stream");
    }
    uint64_t target = offset < 0 ? base - magnitude : base + magnitude;
    uint64_t block = target / mBlockSize;
    if (block > lastBlock()) {
        // The end of a stream whose last block is full: the end of that block.
        block = lastBlock();
    }
    // With 100-byte blocks and a length of 200, target 150 gives block 1 and offset 50, while
    // target 200 gives block 2, which is cut back to block 1 and offset 100.
    mCurrentBlock = static_cast<uint32_t>(block);
    mBlockOffset = static_cast<uint32_t>(target - block * mBlockSize);
    return target;
}

void MemoryStream::flush() {}

void MemoryStream::appendBlock() {
    // The list grows before the block is allocated, so a failure to grow cannot leave a block that
    // nothing frees.
    try {
        mBlocks.push_back(nullptr);
    } catch (std::bad_alloc const&) {
        throw new OutOfMemoryException("No Memory available");
    }
    unsigned char* block = static_cast<unsigned char*>(mBlockAllocator->alloc(mBlockSize));
    if (block == nullptr) {
        mBlocks.pop_back();
        throw new OutOfMemoryException("No Memory available");
    }
    mBlocks.back() = block;
    mLastBlockUsed = 0;
}

void MemoryStream::throwIfClosed(char const* message) const {
    if (mBlocks.empty()) {
        throw new Exceptions::InvalidStateException(message);
    }
}

}  // namespace Memory
}  // namespace Common
}  // namespace VESK

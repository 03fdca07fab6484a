/*
 * Keeps the held bytes in a ring: they start at mHead, run for mSize bytes and may wrap past the
 * end of mBuffer to its start. write() drops the bytes that no longer fit, has reserveLocked()
 * grow the ring, then copies in behind the held bytes; read() copies out from mHead. A copy is
 * therefore split in two, with the second piece empty when nothing wraps.
 */
#include "platform/memorystream.h"

#include <algorithm>
#include <cstring>

namespace VESK {
namespace VoiceClient {

namespace {

/// First allocation, so that small writes do not grow the ring byte by byte.
constexpr std::size_t MIN_BUFFER = 4096;

}  // namespace

MemoryStream::MemoryStream(std::size_t capacity) : mCapacity(capacity) {}

std::size_t MemoryStream::write(void const* data, std::size_t length) {
    if (length == 0 || data == nullptr) {
        return 0;
    }
    unsigned char const* bytes = static_cast<unsigned char const*>(data);
    std::lock_guard<std::mutex> guard(mLock);
    // With capacity 8 and 10 bytes given, the first 2 are skipped and the other 8 replace
    // everything held.
    if (length >= mCapacity) {
        bytes += length - mCapacity;
        length = mCapacity;
        mHead = 0;
        mSize = 0;
    } else if (mSize + length > mCapacity) {
        // With capacity 10, 7 held and 5 to write, the 2 oldest go. Something is held whenever
        // this branch runs, so the modulo below never divides by zero.
        std::size_t const dropped = mSize + length - mCapacity;
        mHead = (mHead + dropped) % mBuffer.size();
        mSize -= dropped;
    }
    // Reached with 0 only when the capacity is 0; mBuffer is then empty and has no tail.
    if (length == 0) {
        return 0;
    }
    // Must come before the tail is computed, as growing changes the ring's size and resets mHead.
    reserveLocked(mSize + length);
    std::size_t const tail = (mHead + mSize) % mBuffer.size();
    std::size_t const first = std::min(length, mBuffer.size() - tail);
    std::memcpy(&mBuffer[tail], bytes, first);
    std::memcpy(&mBuffer[0], bytes + first, length - first);
    mSize += length;
    return length;
}

std::size_t MemoryStream::read(void* data, std::size_t length) {
    std::lock_guard<std::mutex> guard(mLock);
    length = std::min(length, mSize);
    if (length == 0) {
        return 0;
    }
    unsigned char* out = static_cast<unsigned char*>(data);
    std::size_t const first = std::min(length, mBuffer.size() - mHead);
    std::memcpy(out, &mBuffer[mHead], first);
    std::memcpy(out + first, &mBuffer[0], length - first);
    mHead = (mHead + length) % mBuffer.size();
    mSize -= length;
    return length;
}

std::size_t MemoryStream::available() {
    std::lock_guard<std::mutex> guard(mLock);
    return mSize;
}

void MemoryStream::clear() {
    std::lock_guard<std::mutex> guard(mLock);
    mHead = 0;
    mSize = 0;
}

void MemoryStream::reserveLocked(std::size_t bytes) {
    if (bytes <= mBuffer.size()) {
        return;
    }
    // Doubling keeps regrowth rare: a capacity of 10000 is reached through 4096 and 8192. write()
    // never asks for more than mCapacity, so the cap cannot cut below `bytes`.
    std::size_t const grown = std::min(mCapacity, std::max({bytes, mBuffer.size() * 2, MIN_BUFFER}));
    std::vector<unsigned char> larger(grown);
    if (mSize > 0) {
        std::size_t const first = std::min(mSize, mBuffer.size() - mHead);
        std::memcpy(&larger[0], &mBuffer[mHead], first);
        std::memcpy(&larger[first], &mBuffer[0], mSize - first);
    }
    mBuffer.swap(larger);
    mHead = 0;
}

}  // namespace VoiceClient
}  // namespace VESK

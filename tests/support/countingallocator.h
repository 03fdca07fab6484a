#ifndef VESK_TESTS_SUPPORT_COUNTINGALLOCATOR_H
#define VESK_TESTS_SUPPORT_COUNTINGALLOCATOR_H

#include <vesk/common/memory/allocator.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace VeskTest {

/// An allocator over malloc that records every request, so tests can see who asks for
/// what and that everything comes back. Thread-safe.
class CountingAllocator : public VESK::Common::Memory::Allocator {
public:
    explicit CountingAllocator(std::atomic<int>* destroyed = nullptr)
        : Allocator("Counting"), mDestroyed(destroyed) {}
    ~CountingAllocator() override {
        if (mDestroyed != nullptr) {
            ++*mDestroyed;
        }
    }

    void* alloc(unsigned int size) override {
        std::lock_guard<std::mutex> guard(mLock);
        if (mFailNext || mFailAfter == 0) {
            mFailNext = false;
            mFailAfter = -1;
            return nullptr;
        }
        if (mFailAfter > 0) {
            --mFailAfter;
        }
        void* block = std::aligned_alloc(16, (size + 15) / 16 * 16 + 16);
        mAllocSizes.push_back(size);
        mLive.push_back(block);
        mLiveSizes.push_back(size);
        mLiveBytes += size;
        if (mLiveBytes > mPeakLiveBytes) {
            mPeakLiveBytes = mLiveBytes;
        }
        return block;
    }
    void free(void* block) override {
        std::lock_guard<std::mutex> guard(mLock);
        mFreed.push_back(block);
        if (block == nullptr) {
            return;
        }
        for (size_t i = 0; i < mLive.size(); ++i) {
            if (mLive[i] == block) {
                mLive.erase(mLive.begin() + static_cast<long>(i));
                mLiveBytes -= mLiveSizes[i];
                mLiveSizes.erase(mLiveSizes.begin() + static_cast<long>(i));
                std::free(block);
                return;
            }
        }
        mForeignFrees.push_back(block);
    }

    size_t liveBlocks() {
        std::lock_guard<std::mutex> guard(mLock);
        return mLive.size();
    }
    /// The bytes asked for by the blocks not given back yet.
    uint64_t liveBytes() {
        std::lock_guard<std::mutex> guard(mLock);
        return mLiveBytes;
    }
    /// The most bytes that were live at once.
    uint64_t peakLiveBytes() {
        std::lock_guard<std::mutex> guard(mLock);
        return mPeakLiveBytes;
    }

    std::mutex mLock;
    std::vector<unsigned int> mAllocSizes;
    std::vector<void*> mLive;
    std::vector<unsigned int> mLiveSizes;  ///< the size of each block of mLive, in its order
    uint64_t mLiveBytes = 0;
    uint64_t mPeakLiveBytes = 0;
    std::vector<void*> mFreed;
    std::vector<void*> mForeignFrees;
    bool mFailNext = false;
    int mFailAfter = -1;  ///< when not negative: that many more requests succeed, the next one fails
    std::atomic<int>* mDestroyed;
};

}  // namespace VeskTest

#endif

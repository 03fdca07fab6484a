#include <vesk/common/memory/allocator.h>
#include <vesk/common/memory/defaultallocator.h>
#include <vesk/common/memory/threadsafeallocwrapper.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <mutex>

using namespace VESK::Common;

namespace {

/// A heap whose release waits until another thread has allocated: a wrapper that held its
/// lock through the release would keep that allocation, and so the release, waiting.
class WaitingHeap : public Memory::Allocator {
public:
    static constexpr bool RELEASE_LOCKS_ITSELF = true;

    WaitingHeap() : Memory::Allocator("Waiting") {}

    void* alloc(unsigned int size) override {
        void* block = std::malloc(size);
        std::lock_guard<std::mutex> lock(mMutex);
        mAllocated = true;
        mChanged.notify_all();
        return block;
    }
    void free(void* block) override { std::free(block); }
    uint64_t releaseUnusedMemory() override {
        std::unique_lock<std::mutex> lock(mMutex);
        mReleasing = true;
        mChanged.notify_all();
        return mChanged.wait_for(lock, std::chrono::seconds(120), [this] { return mAllocated; }) ? 1 : 0;
    }

    void waitUntilReleasing() {
        std::unique_lock<std::mutex> lock(mMutex);
        mChanged.wait(lock, [this] { return mReleasing; });
    }

private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    bool mReleasing = false;
    bool mAllocated = false;
};

}  // namespace

TEST(ThreadSafeAllocWrapper, AHeapThatLocksItselfIsReleasedWithoutHoldingOffOtherThreadsAllocations) {
    static_assert(Memory::DefaultAllocator::RELEASE_LOCKS_ITSELF, "the run-time heap releases under its own lock");
    Memory::ThreadSafeAllocWrapper<WaitingHeap, 4000> heap;
    std::future<uint64_t> released = std::async(std::launch::async, [&] { return heap.releaseUnusedMemory(); });
    heap.waitUntilReleasing();
    void* block = heap.alloc(16);  // would wait for the release if the wrapper held its lock
    heap.free(block);
    EXPECT_EQ(1u, released.get()) << "the allocation was held off until the release gave up";
}
